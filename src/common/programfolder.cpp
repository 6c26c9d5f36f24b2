#include "common/programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace orvi {
namespace {
QString& folderOverride() {
    static QString path;
    return path;
}
} // namespace

QString programFolder() {
    if (!folderOverride().isEmpty()) return folderOverride();
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

void setProgramFolder(const QString& path) {
    folderOverride() = path;
}

QString programFile(const QString& name) {
    return QDir(programFolder()).filePath(name);
}

QString installedShareFolder(const QString& executableFolder) {
    const QString share = QDir::cleanPath(executableFolder + QStringLiteral("/../share/orvi"));
    return QFileInfo(share).isDir() ? share : QString();
}

ProgramFolderChoice chooseProgramFolder(const QString& executableFolder, const QString& userDataFolder) {
    const QString share = installedShareFolder(executableFolder);
    // The share folder marks an installation even for root, who may write anywhere: files of
    // one clinic user must not land in /usr/bin.
    if (!share.isEmpty() || !QFileInfo(executableFolder).isWritable()) return {userDataFolder, share};
    return {executableFolder, QString()};
}

bool prepareProgramFolder(const ProgramFolderChoice& choice, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (!QDir().mkpath(choice.folder)) return fail(QStringLiteral("Path not found: %1").arg(choice.folder));
    if (choice.shareFolder.isEmpty()) return true;
    const QDir share(choice.shareFolder);
    const QDir target(choice.folder);
    QDirIterator it(choice.shareFolder, QDir::Files, QDirIterator::Subdirectories);
    bool ok = true;
    QString firstError;
    while (it.hasNext()) {
        const QString source = it.next();
        const QString relative = share.relativeFilePath(source);
        const QString destination = target.filePath(relative);
        if (QFileInfo::exists(destination)) continue; // the user's own copy (perhaps edited) wins
        QDir().mkpath(QFileInfo(destination).absolutePath());
        // Copy to a temporary name and rename, so an interrupted copy never leaves half a template.
        const QString partial = destination + QStringLiteral(".part");
        QFile::remove(partial);
        if (!QFile::copy(source, partial) || !QFile::rename(partial, destination)) {
            QFile::remove(partial);
            if (ok) firstError = QStringLiteral("Cannot copy %1 to %2").arg(source, destination);
            ok = false;
            continue;
        }
        // Installed files are read-only; the user's copy is theirs to edit.
        QFile::setPermissions(destination, QFile::permissions(destination) | QFileDevice::WriteOwner);
    }
    return ok ? true : fail(firstError);
}

bool setupProgramFolder(QString* error) {
    const ProgramFolderChoice choice =
        chooseProgramFolder(QCoreApplication::applicationDirPath(),
                            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    setProgramFolder(choice.folder);
    return prepareProgramFolder(choice, error);
}
} // namespace orvi
