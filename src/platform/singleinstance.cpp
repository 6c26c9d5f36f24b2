#include "platform/singleinstance.h"

#include <QDir>
#include <QStandardPaths>

namespace orvi {

SingleInstance::SingleInstance(const QString& key) {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    m_lock = std::make_unique<QLockFile>(QDir(dir).filePath(key + QStringLiteral(".lock")));
    m_lock->setStaleLockTime(0); // only a lock whose owner process is gone counts as stale
}

bool SingleInstance::acquire() {
    if (m_held)
        return true;
    m_held = m_lock->tryLock(0);
    return m_held;
}

} // namespace orvi
