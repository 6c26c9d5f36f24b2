#include "platform/serialport.h"

#include "common/programfolder.h"

#include <QFileInfo>

namespace orvi {

QString devicePathForPort(int number) {
    if (number < 1)
        return QString();
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(number);
#else
    const QString link = programFile(QStringLiteral("COM%1").arg(number));
    const QFileInfo info(link);
    if (info.exists() || info.isSymLink())
        return info.isSymLink() ? info.symLinkTarget() : link;
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
#endif
}

SerialSettings parseSettings(const QString& settings) {
    SerialSettings s;
    const QStringList parts = settings.split(QLatin1Char(','));
    if (parts.size() != 4)
        return s;
    bool ok1 = false, ok2 = false, ok3 = false;
    s.baud = parts[0].trimmed().toInt(&ok1);
    const QString p = parts[1].trimmed().toUpper();
    s.dataBits = parts[2].trimmed().toInt(&ok2);
    s.stopBits = parts[3].trimmed().toInt(&ok3);
    if (!ok1 || !ok2 || !ok3 || p.size() != 1 || s.baud <= 0)
        return s;
    s.parity = p.at(0).toLatin1();
    if (QByteArrayLiteral("NOEMS").indexOf(s.parity) < 0)
        return s;
    if (s.dataBits < 5 || s.dataBits > 8)
        return s;
    if (s.stopBits < 0 || s.stopBits > 2)
        return s;
    s.valid = true;
    return s;
}

} // namespace orvi
