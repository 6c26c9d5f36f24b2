#include "report/reportfiles.h"

#include "common/programfolder.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <memory>

namespace orvi {

namespace {
std::function<bool(const QString&)>& interruption() {
    static std::function<bool(const QString&)> hook;
    return hook;
}
} // namespace

QString reportDateText(const QDate& date, const QString& separator) {
    const QLocale locale;
    QString month = locale.toString(date, QStringLiteral("MMM"));
    // "Dez." and "déc." carry a dot of their own; a separator after it would double the mark.
    if (month.endsWith(QLatin1Char('.'))) month.chop(1);
    return locale.toString(date, QStringLiteral("dd")) + separator + month + separator +
           locale.toString(date, QStringLiteral("yyyy"));
}

QString reportBaseName(const QString& patientName, const QDate& date) {
    return patientName.toUpper() + QLatin1Char('_') + reportDateText(date, QStringLiteral("_"));
}

QString safeFileBase(const QString& name) {
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    QString s;
    s.reserve(name.size());
    for (QChar c : name) {
        const bool control = c.unicode() < 0x20 || c.unicode() == 0x7f;
        s += (control || forbidden.contains(c)) ? QLatin1Char('_') : c;
    }
    for (int i = 0; i < s.size() && s.at(i) == QLatin1Char('.'); ++i)
        s[i] = QLatin1Char('_');
    if (s.isEmpty()) s = QStringLiteral("_");
    return s;
}

QString namedCopyPath(const QString& reportName) {
    return programFile(safeFileBase(reportName) + QStringLiteral(".htm"));
}

QString namedChartPath(const QString& reportName) {
    return programFile(safeFileBase(reportName) + QStringLiteral(".bmp"));
}

bool isInProgramFolder(const QString& path) {
    const QFileInfo fi(path);
    return QDir::cleanPath(fi.absolutePath()) ==
               QDir::cleanPath(QFileInfo(programFolder()).absoluteFilePath()) &&
           !fi.fileName().isEmpty() && fi.fileName() != QLatin1String(".") &&
           fi.fileName() != QLatin1String("..");
}

bool writeReportFile(const QString& path, const QByteArray& bytes, QString* error) {
    return writeReportFiles({{path, bytes}}, error);
}

bool writeReportFiles(const std::vector<ReportFile>& files, QString* error) {
    auto fail = [&](const QString& path, const QString& why) {
        if (error) *error = QStringLiteral("%1 (%2)").arg(why, QDir::toNativeSeparators(path));
        return false;
    };
    std::vector<std::unique_ptr<QSaveFile>> pending;
    for (const ReportFile& f : files) {
        auto save = std::make_unique<QSaveFile>(f.path);
        // Never fall back to writing the target in place: half a report is worse than none.
        save->setDirectWriteFallback(false);
        if (!save->open(QIODevice::WriteOnly)) return fail(f.path, save->errorString());
        if (save->write(f.bytes) != f.bytes.size()) return fail(f.path, save->errorString());
        pending.push_back(std::move(save));
    }
    for (std::unique_ptr<QSaveFile>& save : pending) {
        const QString path = save->fileName();
        if (interruption() && !interruption()(path)) {
            save->cancelWriting();
            (void)save->commit();
            return fail(path, QStringLiteral("The write was interrupted"));
        }
        if (!save->commit()) return fail(path, save->errorString());
    }
    return true;
}

QByteArray bitmapBytes(const QImage& image) {
    QImage img = image;
    if (img.isNull()) {
        img = QImage(1, 1, QImage::Format_RGB32);
        img.fill(Qt::white);
    }
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    if (!img.convertToFormat(QImage::Format_RGB32).save(&buf, "BMP")) return {};
    return bytes;
}

void setReportWriteInterruption(std::function<bool(const QString&)> beforeRename) {
    interruption() = std::move(beforeRename);
}

} // namespace orvi
