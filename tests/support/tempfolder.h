#pragma once
// A temporary program folder for one test: the settings file, the error-trace database and the
// port links land here instead of beside the test executable.
#include <QTemporaryDir>

namespace orvi::test {
class TempProgramFolder {
public:
    TempProgramFolder();
    ~TempProgramFolder();
    [[nodiscard]] QString path() const { return m_dir.path(); }
    [[nodiscard]] QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};
} // namespace orvi::test
