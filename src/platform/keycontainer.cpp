#include "platform/keycontainer.h"

#include "platform/cryptoservice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <unistd.h>

namespace orvi {

namespace {

const QByteArray kMagic = QByteArrayLiteral("ORVIKEYC");
constexpr quint32 kVersion = 1;
constexpr qint64 kMaxFileSize = 1 << 20; // two key blobs of 16384 bits fit many times over
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

void putU32(QByteArray& out, quint32 v) {
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

bool getU32(const QByteArray& in, qsizetype& at, quint32& v) {
    if (at + 4 > in.size())
        return false;
    v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(in[at + i]);
    at += 4;
    return true;
}

} // namespace

KeyContainerFile::~KeyContainerFile() {
    for (auto it = m_keys.begin(); it != m_keys.end(); ++it)
        wipeBytes(it.value());
}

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
    return QDir(folder).filePath(name + QStringLiteral(".keys"));
}

quint32 KeyContainerFile::create(const QString& folder, const QString& name) {
    if (!validName(name) || folder.isEmpty())
        return CryptStatus::BadKeysetParam;
    const QString path = pathFor(folder, name);
    if (QFileInfo::exists(path))
        return CryptStatus::Exists;
    if (!QDir().mkpath(folder))
        return CryptStatus::BadKeyset;
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_path = path;
    m_keys.clear();
    if (!write()) {
        m_path.clear();
        return CryptStatus::BadKeyset;
    }
    return CryptStatus::Ok;
}

quint32 KeyContainerFile::open(const QString& folder, const QString& name) {
    if (!validName(name) || folder.isEmpty())
        return CryptStatus::BadKeysetParam;
    const QString path = pathFor(folder, name);
    QFile f(path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return CryptStatus::BadKeyset;
    if (f.size() > kMaxFileSize)
        return CryptStatus::KeysetEntryBad;
    QByteArray data = f.readAll();
    f.close();

    QMap<quint32, QByteArray> keys;
    auto bad = [&] {
        wipeBytes(data);
        for (auto it = keys.begin(); it != keys.end(); ++it)
            wipeBytes(it.value());
        return CryptStatus::KeysetEntryBad;
    };
    if (!data.startsWith(kMagic))
        return bad();
    qsizetype at = kMagic.size();
    quint32 version = 0, count = 0;
    if (!getU32(data, at, version) || version != kVersion || !getU32(data, at, count) || count > 2)
        return bad();
    for (quint32 i = 0; i < count; ++i) {
        quint32 spec = 0, len = 0;
        if (!getU32(data, at, spec) || !getU32(data, at, len) || (spec != 1 && spec != 2) ||
            qsizetype(len) > data.size() - at || keys.contains(spec))
            return bad();
        keys.insert(spec, data.mid(at, len));
        at += len;
    }
    if (at != data.size())
        return bad();
    wipeBytes(data);
    m_path = path;
    m_keys.swap(keys);
    return CryptStatus::Ok;
}

quint32 KeyContainerFile::store(quint32 spec, const QByteArray& privateBlob) {
    if (m_path.isEmpty())
        return CryptStatus::BadKeyset;
    QByteArray old = m_keys.value(spec);
    const bool had = m_keys.contains(spec);
    m_keys.insert(spec, privateBlob);
    if (!write()) {
        if (had)
            m_keys.insert(spec, old);
        else
            m_keys.remove(spec);
        return CryptStatus::BadKeyset;
    }
    return CryptStatus::Ok;
}

bool KeyContainerFile::write() const {
    QByteArray out = kMagic;
    putU32(out, kVersion);
    putU32(out, quint32(m_keys.size()));
    for (auto it = m_keys.cbegin(); it != m_keys.cend(); ++it) {
        putU32(out, it.key());
        putU32(out, quint32(it.value().size()));
        out.append(it.value());
    }
    // The temporary file is created owner-only, so the keys are never readable by others, not
    // even for the moment before the rename.
    const QString tmp = m_path + QStringLiteral(".tmp");
    QFile::remove(tmp);
    bool ok = false;
    {
        QFile f(tmp);
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly)) {
            ok = f.write(out) == out.size() && f.flush();
            if (ok)
                ::fsync(f.handle());
            f.close();
        }
    }
    wipeBytes(out);
    if (ok)
        ok = std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(m_path).constData()) == 0;
    if (!ok)
        QFile::remove(tmp);
    return ok;
}

} // namespace orvi
