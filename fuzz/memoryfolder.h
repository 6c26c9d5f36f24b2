#pragma once
// A temporary folder on a memory file system where there is one: the fuzz cases that test files
// write a few per input, and a disk would make them the slowest part of the run.
#include <QDir>
#include <QString>

namespace fuzz {
inline QString memoryFolderTemplate() {
    const QString base =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    return base + QStringLiteral("/orvi-fuzz-XXXXXX");
}
} // namespace fuzz
