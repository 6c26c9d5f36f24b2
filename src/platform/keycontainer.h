#pragma once
// A named key container on disk: the exchange and the signature key pair of one user, each kept
// as a private-key blob. One file per container in the key-container folder, readable and
// writable by the user alone (0600, folder 0700), replaced whole through a temporary file.
// The file is the only copy: every read goes to it, and a store reads it, changes one pair and
// writes it back under a lock file, so sessions open at the same time (in this process or
// another) see each other's keys and never drop a pair the other stored.
#include <QByteArray>
#include <QMap>
#include <QString>

namespace orvi {

class KeyContainerFile {
public:
    KeyContainerFile() = default;
    KeyContainerFile(const KeyContainerFile&) = delete;
    KeyContainerFile& operator=(const KeyContainerFile&) = delete;
    ~KeyContainerFile();

    // Letters, digits, '-', '_', '.', '{', '}' and blanks, not starting with '.'; at most 200.
    [[nodiscard]] static bool validName(const QString& name);
    [[nodiscard]] static QString pathFor(const QString& folder, const QString& name);

    // CryptStatus: Exists / BadKeyset / KeysetEntryBad / BadKeysetParam.
    [[nodiscard]] quint32 create(const QString& folder, const QString& name);
    [[nodiscard]] quint32 open(const QString& folder, const QString& name);

    // The blob stored under spec: NoKey when there is none, BadKeyset when the container file
    // has gone, KeysetEntryBad when it is damaged.
    [[nodiscard]] quint32 key(quint32 spec, QByteArray& privateBlob) const;
    // Stores the blob under spec, keeping the other pair; BadKeyset when it cannot be written.
    [[nodiscard]] quint32 store(quint32 spec, const QByteArray& privateBlob);

    [[nodiscard]] QString path() const { return m_path; }

private:
    using Keys = QMap<quint32, QByteArray>;
    [[nodiscard]] static quint32 load(const QString& path, Keys& keys);
    [[nodiscard]] static bool write(const QString& path, const Keys& keys);
    QString m_path;
};

} // namespace orvi
