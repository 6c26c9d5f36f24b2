#include "htmlreport/modhtml.h"

#include "common/errorreport.h"
#include "common/trap.h"
#include "platform/registry.h"
#include "platform/windowsystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <stdexcept>

namespace orvi {

namespace {

const QString kOwner = QStringLiteral("modHTML");
const QString kBrowserKey = QString::fromLatin1(kAppPathsBrowserKey);
const QString kSpreadsheetKey = QString::fromLatin1(kAppPathsSpreadsheetKey);

// The value enumeration reads into a 255-character name buffer and a 255-byte data buffer; a
// value that does not fit is not read at all.
constexpr int kNameBuffer = 255;
constexpr int kDataBuffer = 255;

struct AppPathsEntry {
    QString folderEntry; // the value at index 1 without its terminating NUL, or empty
    QString fileName;    // file name of the key's default value, or empty
};

QString stringOf(const QByteArray& data) {
    return QString::fromUtf8(data.left(data.isEmpty() ? 0 : data.size() - 1));
}

AppPathsEntry readAppPaths(const QString& keyPath) {
    AppPathsEntry entry;
    const std::unique_ptr<RegistryKey> key = registry().openKey(RegistryRoot::LocalMachine, keyPath);
    if (!key) return entry;
    if (const auto v = key->enumValue(1); v && v->name.size() < kNameBuffer && v->data.size() <= kDataBuffer)
        entry.folderEntry = stringOf(v->data);
    if (const auto d = key->value(QString()))
        entry.fileName = QFileInfo(stringOf(d->data).trimmed()).fileName();
    return entry; // the key closes here
}

QString trimBlanks(const QString& s) {
    int begin = 0, end = s.size();
    while (begin < end && s.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && s.at(end - 1) == QLatin1Char(' '))
        --end;
    return s.mid(begin, end - begin);
}

} // namespace

QString sGetIEPath() {
    QString result;
    trapped(kOwner, QStringLiteral("sGetIEPath"), [&] {
        const AppPathsEntry entry = readAppPaths(kBrowserKey);
        if (entry.folderEntry.isEmpty()) throw std::invalid_argument(kErrInvalidCall); // nothing to shorten
        // The entry ends in ";": drop it and name the browser that is registered there.
        const QString fileName = entry.fileName.isEmpty() ? QStringLiteral("iexplore.exe") : entry.fileName;
        result = entry.folderEntry.left(entry.folderEntry.size() - 1) + QDir::separator() + fileName;
    });
    return result;
}

QString sGetXlPath() {
    QString result;
    trapped(kOwner, QStringLiteral("sGetXlPath"),
            [&] { result = trimBlanks(readAppPaths(kSpreadsheetKey).folderEntry); });
    return result;
}

QString spreadsheetProgram() {
    QString folder = sGetXlPath();
    if (folder.isEmpty()) return QString();
    if (folder.endsWith(QLatin1Char(';'))) folder.chop(1);
    QString fileName;
    trapped(kOwner, QStringLiteral("sGetXlPath"), [&] { fileName = readAppPaths(kSpreadsheetKey).fileName; });
    if (fileName.isEmpty()) fileName = QStringLiteral("excel.exe");
    return folder + QDir::separator() + fileName;
}

qint16 CloseOpenWindow(const QString& title) {
    qint16 result = 0;
    trapped(kOwner, QStringLiteral("CloseOpenWindow"), [&] {
        WindowSystem& ws = windowSystem();
        const WindowId window = ws.findTopLevelWindow(title);
        if (!window) return; // the request would go nowhere
        const bool asked = ws.requestClose(window);
        // A window of this program only goes once its own close event has run.
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
        if (asked) ws.awaitClose(window, kCloseSettleMs);
        const WindowId again = ws.findTopLevelWindow(title);
        result = again && ws.isWindow(again) ? 1 : 0;
    });
    return result;
}

} // namespace orvi
