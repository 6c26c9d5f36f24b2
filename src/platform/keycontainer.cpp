/*
 * Keeps named containers of at most two private-key blobs, one file each, laid out as magic,
 * version, count, then for each entry a spec, a length and the blob bytes. Only the path is held
 * between calls: open reads the file just to validate it, and key and store read it again from
 * disk on every call. create and store take a sibling ".lock" file around their read-change-write.
 * Every loaded buffer and decoded key map is wiped before returning. write builds the whole image,
 * syncs it to a ".tmp" file and renames that over the container.
 */
#include "platform/keycontainer.h"

#include "common/littleendian.h"
#include "platform/cryptoservice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <cstdio>
#include <unistd.h>

namespace orvi {

namespace {

const QByteArray kMagic = QByteArrayLiteral("ORVIKEYC");
constexpr quint32 kVersion = 1;
// Checked against the file size before readAll, so a corrupt or foreign file is never pulled into
// memory beyond 1 MiB.
constexpr qint64 kMaxFileSize = 1 << 20; // two key blobs of 16384 bits fit many times over
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The next number of the file, when there are four bytes left for it.
bool takeU32(const QByteArray& in, qsizetype& at, quint32& v) {
    // Bounds check before getU32 reads four bytes: with a 15-byte buffer and at 12, 12 + 4 = 16 >
    // 15, so it fails and neither v nor at changes.
    if (at + 4 > in.size())
        return false;
    v = getU32(in, at);
    at += 4;
    return true;
}

void wipeKeys(QMap<quint32, QByteArray>& keys) {
    // Each blob is overwritten before clear() drops it, so no key bytes outlive the map.
    for (auto it = keys.begin(); it != keys.end(); ++it)
        wipeBytes(it.value());
    keys.clear();
}

// Serialises the read-change-write of one container among sessions and processes. A lock left
// by a crashed process is taken over after a few seconds.
class ContainerLock {
public:
    // The lock lives exactly as long as this object; QLockFile releases it on destruction, so
    // callers keep it scoped to one function.
    explicit ContainerLock(const QString& path) : m_lock(path + QStringLiteral(".lock")) {
        m_lock.setStaleLockTime(10000);
        m_locked = m_lock.tryLock(5000);
    }
    [[nodiscard]] bool locked() const { return m_locked; }

private:
    QLockFile m_lock;
    bool m_locked = false;
};

} // namespace

KeyContainerFile::~KeyContainerFile() = default;

// The ASCII test comes first because QChar::isLetterOrNumber also accepts non-ASCII letters. Path
// separators are never allowed and leading dots are refused, so "..", "a/b" and hidden names
// cannot escape the folder built by pathFor.
bool KeyContainerFile::validName(const QString& name) {
    if (name.isEmpty() || name.size() > 200 || name.startsWith(QLatin1Char('.')))
        return false;
    for (QChar c : name) {
        const bool ok = (c.unicode() < 128 && c.isLetterOrNumber()) || c == QLatin1Char('-') ||
                        c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('{') ||
                        c == QLatin1Char('}') || c == QLatin1Char(' ');
        if (!ok)
            return false;
    }
    return true;
}

QString KeyContainerFile::pathFor(const QString& folder, const QString& name) {
    // For folder "/k" and name "alice" the result is "/k/alice.keys".
    return QDir(folder).filePath(name + QStringLiteral(".keys"));
}

quint32 KeyContainerFile::create(const QString& folder, const QString& name) {
    if (!validName(name) || folder.isEmpty())
        return CryptStatus::BadKeysetParam;
    const QString path = pathFor(folder, name);
    // Cheap early exit before the folder is created; the same test is repeated under the lock.
    if (QFileInfo::exists(path))
        return CryptStatus::Exists;
    if (!QDir().mkpath(folder))
        return CryptStatus::BadKeyset;
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ContainerLock lock(path);
    if (!lock.locked())
        return CryptStatus::BadKeyset;
    if (QFileInfo::exists(path)) // made by another session while we waited
        return CryptStatus::Exists;
    // An empty map writes a valid container with count 0.
    if (!write(path, Keys()))
        return CryptStatus::BadKeyset;
    // m_path is set only on success, so a failed create leaves the object unusable for key and
    // store.
    m_path = path;
    return CryptStatus::Ok;
}

quint32 KeyContainerFile::open(const QString& folder, const QString& name) {
    if (!validName(name) || folder.isEmpty())
        return CryptStatus::BadKeysetParam;
    const QString path = pathFor(folder, name);
    Keys keys;
    // The keys are loaded only to prove the file parses; they are wiped at once.
    const quint32 st = load(path, keys);
    wipeKeys(keys);
    if (st)
        return st;
    m_path = path;
    return CryptStatus::Ok;
}

// Reads without taking the lock. If the load fails, privateBlob is left unchanged and the load
// status is returned.
quint32 KeyContainerFile::key(quint32 spec, QByteArray& privateBlob) const {
    if (m_path.isEmpty())
        return CryptStatus::BadKeyset;
    Keys keys;
    const quint32 st = load(m_path, keys);
    if (st == CryptStatus::Ok && !keys.contains(spec)) {
        wipeKeys(keys);
        return CryptStatus::NoKey;
    }
    if (st == CryptStatus::Ok)
        privateBlob = keys.value(spec);
    wipeKeys(keys);
    return st;
}

quint32 KeyContainerFile::store(quint32 spec, const QByteArray& privateBlob) {
    if (m_path.isEmpty())
        return CryptStatus::BadKeyset;
    // The lock spans the load and the write, so two concurrent stores of different specs cannot
    // drop each other's entry.
    ContainerLock lock(m_path);
    if (!lock.locked())
        return CryptStatus::BadKeyset;
    Keys keys;
    if (const quint32 st = load(m_path, keys)) {
        wipeKeys(keys);
        return st;
    }
    // insert replaces any blob already under the same spec.
    keys.insert(spec, privateBlob);
    const bool ok = write(m_path, keys);
    wipeKeys(keys);
    return ok ? CryptStatus::Ok : CryptStatus::BadKeyset;
}

quint32 KeyContainerFile::load(const QString& path, Keys& keys) {
    QFile f(path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return CryptStatus::BadKeyset;
    if (f.size() > kMaxFileSize)
        return CryptStatus::KeysetEntryBad;
    QByteArray data = f.readAll();
    f.close();

    Keys found;
    // Every parse failure goes through this lambda, so the raw buffer and any entries decoded so
    // far are wiped.
    auto bad = [&] {
        wipeBytes(data);
        wipeKeys(found);
        return CryptStatus::KeysetEntryBad;
    };
    if (!data.startsWith(kMagic))
        return bad();
    qsizetype at = kMagic.size();
    quint32 version = 0, count = 0;
    // At most two entries are accepted.
    if (!takeU32(data, at, version) || version != kVersion || !takeU32(data, at, count) || count > 2)
        return bad();
    for (quint32 i = 0; i < count; ++i) {
        quint32 spec = 0, len = 0;
        // Only specs 1 and 2 are accepted, and each at most once. The length is compared with the
        // remaining bytes rather than added to at, so a huge len cannot overflow: with 30 bytes
        // left, len 31 is rejected.
        if (!takeU32(data, at, spec) || !takeU32(data, at, len) || (spec != 1 && spec != 2) ||
            qsizetype(len) > data.size() - at || found.contains(spec))
            return bad();
        found.insert(spec, data.mid(at, len));
        at += len;
    }
    // Trailing bytes after the last entry make the file invalid.
    if (at != data.size())
        return bad();
    wipeBytes(data);
    // The caller's map is filled only on full success.
    keys.swap(found);
    return CryptStatus::Ok;
}

bool KeyContainerFile::write(const QString& path, const Keys& keys) {
    QByteArray out = kMagic;
    putU32(out, kVersion);
    putU32(out, quint32(keys.size()));
    // QMap iterates in ascending key order, so spec 1 is always written before spec 2.
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        putU32(out, it.key());
        putU32(out, quint32(it.value().size()));
        out.append(it.value());
    }
    // The temporary file is created owner-only, so the keys are never readable by others, not
    // even for the moment before the rename.
    const QString tmp = path + QStringLiteral(".tmp");
    // Removes a leftover temporary file, because NewOnly below refuses to open an existing file.
    QFile::remove(tmp);
    bool ok = false;
    {
        QFile f(tmp);
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly)) {
            ok = f.write(out) == out.size() && f.flush();
            // Synced before the rename, so the renamed file should already hold the complete data
            // on disk.
            if (ok)
                ::fsync(f.handle());
            f.close();
        }
    }
    wipeBytes(out);
    if (ok)
        ok = std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) == 0;
    if (!ok)
        QFile::remove(tmp);
    return ok;
}

} // namespace orvi
