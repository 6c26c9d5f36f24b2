#pragma once
#include <QString>

namespace orvi {
// The folder that holds the settings file, the error-trace database, the report files and the
// COM<N> port links. The executable's folder in production; tests point it at a temporary folder.
[[nodiscard]] QString programFolder();
void setProgramFolder(const QString& path);
// programFolder() + "/" + name
[[nodiscard]] QString programFile(const QString& name);
} // namespace orvi
