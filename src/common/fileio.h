#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

namespace orvi {
// Writes bytes to "<path>.tmp", flushes it to disk and renames it over path, so a crash or a
// full disk never leaves a half-written file in place. beforeRename lets tests stop between the
// write and the rename (return false): the old file then stays as it was.
[[nodiscard]] bool atomicWriteFile(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                                   const std::function<bool()>& beforeRename = {});
} // namespace orvi
