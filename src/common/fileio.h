#pragma once
#include <QByteArray>
#include <QString>

namespace orvi {

// Replaces the file at path with bytes, so that a crash, a full disk or a failing disk never
// leaves a half-written file in place. The bytes go to a temporary file created new beside the
// target under a name of its own (a link planted under a temporary name is never followed), are
// synced to disk, and the temporary file is renamed over the target; then the folder is synced so
// the rename itself survives a power cut. A symbolic link at path stays a link and its target is
// replaced; the file keeps its permissions. On failure the old file is as it was, no temporary
// file remains, and error holds the system's reason.
[[nodiscard]] bool atomicWriteFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

enum class FileRead { Ok, Missing, NotRegular, Failed };

// Reads at most maxBytes from the start of path when it is a regular file (or a link to one). A
// FIFO, a device or a folder is never read, so nothing here can block or run on without end.
[[nodiscard]] FileRead readRegularFile(const QString& path, qint64 maxBytes, QByteArray& out,
                                       QString* error = nullptr);

} // namespace orvi
