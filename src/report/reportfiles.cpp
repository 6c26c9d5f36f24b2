/*
 * Names a report's files and writes them. Base names come from the patient, the eye and the
 * locale's date, passed through safeFileBase before they are joined to the program folder. A
 * chart's name adds the first eight hex digits of the SHA-256 of its bytes, so the bytes decide
 * the name, and removeOtherCharts can clear the older charts once the text naming the new one is
 * in place. writeReportFiles writes every file to its temporary file first and only then commits
 * them in the given order, asking an optional hook before each rename.
 */
#include "report/reportfiles.h"

#include "common/programfolder.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <memory>

namespace orvi {

namespace {
// A function-local static hook that stays empty until setReportWriteInterruption sets it;
// writeReportFiles consults it before every rename.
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

QString reportBaseName(const QString& patientName, const QString& eye, const QDate& date) {
    return patientName.toUpper() + QLatin1Char('_') + eye + QLatin1Char('_') +
           reportDateText(date, QStringLiteral("_"));
}

QString eyeOfCaption(const QString& caption) {
    // The eye is the text between the first "(" and the next ")". For "&Right(OD)", open is 6 and
    // close is 9, so mid(7, 2) gives "OD". A caption with no brackets, or with empty ones, falls
    // back to the whole caption without its "&".
    const qsizetype open = caption.indexOf(QLatin1Char('('));
    const qsizetype close = caption.indexOf(QLatin1Char(')'), open + 1);
    if (open >= 0 && close > open + 1) return caption.mid(open + 1, close - open - 1);
    return QString(caption).remove(QLatin1Char('&'));
}

QString safeFileBase(const QString& name) {
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    QString s;
    s.reserve(name.size());
    for (QChar c : name) {
        const bool control = c.unicode() < 0x20 || c.unicode() == 0x7f;
        s += (control || forbidden.contains(c)) ? QLatin1Char('_') : c;
    }
    // Only the leading run of dots is replaced, so "..a.b" becomes "__a.b" and the dots inside the
    // name stay.
    for (int i = 0; i < s.size() && s.at(i) == QLatin1Char('.'); ++i)
        s[i] = QLatin1Char('_');
    if (s.isEmpty()) s = QStringLiteral("_");
    return s;
}

QString namedCopyPath(const QString& reportName) {
    return programFile(safeFileBase(reportName) + QStringLiteral(".htm"));
}

namespace {
constexpr int kChartHashDigits = 8;
const QString kExaminationMeta = QStringLiteral("orvi-examination");
} // namespace

QString versionedChartName(const QString& fileBase, const QByteArray& chart) {
    // toHex writes lower-case digits, which is what the pattern in isVersionedChartOf requires.
    const QByteArray hash = QCryptographicHash::hash(chart, QCryptographicHash::Sha256).toHex();
    return fileBase + QLatin1Char('_') + QString::fromLatin1(hash.left(kChartHashDigits)) +
           QStringLiteral(".bmp");
}

bool isVersionedChartOf(const QString& fileName, const QString& fileBase) {
    static const QRegularExpression tail(QStringLiteral("^_[0-9a-f]{%1}\\.bmp$").arg(kChartHashDigits));
    // The tail must be exactly "_", eight hex digits and ".bmp". So "X_2_1a2b3c4d.bmp" is not a
    // chart of "X", and clearing the charts of "X" leaves the charts of copy "X_2" alone.
    return fileName.startsWith(fileBase) && tail.match(fileName.mid(fileBase.size())).hasMatch();
}

void removeOtherCharts(const QString& folder, const QString& fileBase, const QString& keep) {
    QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.bmp")}, QDir::Files))
        if (name != keep && isVersionedChartOf(name, fileBase)) dir.remove(name);
}

QString examinationLine(const QString& id) {
    return QStringLiteral("<meta name='%1' content='%2'>").arg(kExaminationMeta, id);
}

QString examinationOf(const QString& html) {
    // Either quote is accepted, but name must come before content, which is the order
    // examinationLine writes.
    static const QRegularExpression meta(
        QStringLiteral("<meta\\s+name=[\"']orvi-examination[\"']\\s+content=[\"']([^\"']*)[\"']"),
        QRegularExpression::CaseInsensitiveOption);
    return meta.match(html).captured(1);
}

QString withExamination(const QString& html, const QString& id) {
    // An existing examination line is kept and never replaced. A new one goes just after the first
    // "<head>", matched in any case, six characters on.
    if (id.isEmpty() || !examinationOf(html).isEmpty()) return html;
    const qsizetype head = html.indexOf(QStringLiteral("<head>"), 0, Qt::CaseInsensitive);
    if (head < 0) return html;
    QString out = html;
    out.insert(head + 6, examinationLine(id));
    return out;
}

bool isInProgramFolder(const QString& path) {
    const QFileInfo fi(path);
    // A path such as "x/y.htm" or "../y.htm" fails because its cleaned folder differs from the
    // program folder.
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
        // Returning here commits nothing: the QSaveFile objects in pending are destroyed
        // uncommitted, and their temporary files are discarded.
        if (!save->open(QIODevice::WriteOnly)) return fail(f.path, save->errorString());
        if (save->write(f.bytes) != f.bytes.size()) return fail(f.path, save->errorString());
        pending.push_back(std::move(save));
    }
    for (std::unique_ptr<QSaveFile>& save : pending) {
        const QString path = save->fileName();
        if (interruption() && !interruption()(path)) {
            // After cancelWriting, commit discards this temporary file; files committed earlier in
            // the loop stay renamed.
            save->cancelWriting();
            (void)save->commit();
            return fail(path, QStringLiteral("The write was interrupted"));
        }
        // Commits run in the given order, so a caller lists a chart before the text that names it.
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
    // Converting to RGB32 gives the BMP writer one format. A failed save yields an empty array,
    // which generateReport treats as failure.
    if (!img.convertToFormat(QImage::Format_RGB32).save(&buf, "BMP")) return {};
    return bytes;
}

void setReportWriteInterruption(std::function<bool(const QString&)> beforeRename) {
    interruption() = std::move(beforeRename);
}

} // namespace orvi
