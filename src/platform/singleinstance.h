#pragma once
// The previous-instance test: a lock file held for the life of the process. A crashed copy
// leaves a stale lock that the next start recognises and takes over.
#include <QLockFile>
#include <QString>
#include <memory>

namespace orvi {

class SingleInstance {
public:
    explicit SingleInstance(const QString& key);
    // True when no other running copy holds the lock; this copy then holds it until destroyed.
    [[nodiscard]] bool acquire();
    [[nodiscard]] bool previousInstance() { return !acquire(); }

private:
    std::unique_ptr<QLockFile> m_lock;
    bool m_held = false;
};

} // namespace orvi
