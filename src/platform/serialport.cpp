/*
 * Turns a port number into a device path and checks the four line settings, returning a
 * SerialSettings whose fault names the first unusable field; both parse entry points share
 * parseSettingsFields.
 */
#include "platform/serialport.h"

#include "common/programfolder.h"

#include <QFileInfo>

namespace orvi {

QString devicePathForPort(int number) {
    // Port numbers start at 1, so 0 and negatives give no device.
    if (number < 1)
        return QString();
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(number);
#else
    const QString link = programFile(QStringLiteral("COM%1").arg(number));
    const QFileInfo info(link);
    // isSymLink also catches a link whose target is missing, which exists() reports false; the
    // link is then resolved to its target path.
    if (info.exists() || info.isSymLink())
        return info.isSymLink() ? info.symLinkTarget() : link;
    // Port 1 maps to /dev/ttyS0.
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
#endif
}

namespace {
QString shown(const QString& text) {
    return text.isEmpty() ? QStringLiteral("(empty)") : text;
}
SerialSettings fault(SerialSettings s, const char* what, const QString& text) {
    s.valid = false;
    s.fault = QStringLiteral("Invalid %1: %2").arg(QLatin1String(what), shown(text));
    return s;
}
} // namespace

SerialSettings parseSettingsFields(const QString& baud, const QString& parity, const QString& dataBits,
                                   const QString& stopBits) {
    SerialSettings s;
    bool ok = false;
    s.baud = baud.trimmed().toInt(&ok);
    if (!ok || s.baud <= 0) return fault(s, "baud rate", baud);
    // Only the first letter counts, so "Even" and "e" both give E.
    const QString p = parity.trimmed().left(1).toUpper();
    if (p.size() != 1 || QByteArrayLiteral("NOEMS").indexOf(p.at(0).toLatin1()) < 0)
        return fault(s, "parity", parity);
    s.parity = p.at(0).toLatin1();
    s.dataBits = dataBits.trimmed().toInt(&ok);
    if (!ok || s.dataBits < 5 || s.dataBits > 8) return fault(s, "data bits", dataBits);
    // No line runs without a stop bit; the list offers "0" all the same.
    s.stopBits = stopBits.trimmed().toInt(&ok);
    if (!ok || (s.stopBits != 1 && s.stopBits != 2)) return fault(s, "stop bits", stopBits);
    s.valid = true;
    return s;
}

SerialSettings parseSettings(const QString& settings) {
    // Each part is trimmed later, so "9600, N, 8, 1" parses; an empty string is one part and
    // fails.
    const QStringList parts = settings.split(QLatin1Char(','));
    if (parts.size() != 4) {
        SerialSettings s;
        s.fault = QStringLiteral("Invalid settings: %1").arg(shown(settings));
        return s;
    }
    return parseSettingsFields(parts[0], parts[1], parts[2], parts[3]);
}

} // namespace orvi
