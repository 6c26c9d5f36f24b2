#include "platform/singleinstance.h"

#include <QDir>
#include <unistd.h>

namespace orvi {

SingleInstance::SingleInstance(const QString& key) {
    // The temporary folder is shared by every session of the user, so a copy started from another
    // terminal finds the lock too.
    const QString name = key + QStringLiteral("-%1.lock").arg(::getuid());
    m_lock = std::make_unique<QLockFile>(QDir(QDir::tempPath()).filePath(name));
    m_lock->setStaleLockTime(0); // only a lock whose owner process is gone counts as stale
}

bool SingleInstance::acquire() {
    if (m_held)
        return true;
    m_held = m_lock->tryLock(0);
    return m_held;
}

} // namespace orvi
