#include "common/programfolder.h"

#include <QCoreApplication>
#include <QDir>

namespace orvi {
namespace {
QString& folderOverride() {
    static QString path;
    return path;
}
} // namespace

QString programFolder() {
    if (!folderOverride().isEmpty())
        return folderOverride();
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

void setProgramFolder(const QString& path) { folderOverride() = path; }

QString programFile(const QString& name) { return QDir(programFolder()).filePath(name); }
} // namespace orvi
