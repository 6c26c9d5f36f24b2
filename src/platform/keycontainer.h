#pragma once
// A named key container on disk: the exchange and the signature key pair of one user, each kept
// as a private-key blob. One file per container in the key-container folder, readable and
// writable by the user alone (0600, folder 0700), replaced whole through a temporary file.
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

    [[nodiscard]] bool has(quint32 spec) const { return m_keys.contains(spec); }
    [[nodiscard]] QByteArray key(quint32 spec) const { return m_keys.value(spec); }
    // Stores the blob under spec and writes the container; BadKeyset when it cannot be written.
    [[nodiscard]] quint32 store(quint32 spec, const QByteArray& privateBlob);

    [[nodiscard]] QString path() const { return m_path; }

private:
    [[nodiscard]] bool write() const;
    QString m_path;
    QMap<quint32, QByteArray> m_keys;
};

} // namespace orvi
