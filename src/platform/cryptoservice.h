#pragma once
// The cryptographic service behind the support classes: a provider session on a named, persistent
// key container; SHA-1 hash objects; RC4 session keys derived from a hash or generated at random;
// RSA key pairs of the exchange or signature kind kept in the container; key blobs in the
// byte layouts that files and peers already hold; SHA-1 signatures in little-endian byte order.
//
// Every call returns a status: 0 for success, otherwise the error number that callers of this
// service have always been given for the fault (see CryptStatus). Nothing here throws or shows a
// dialog. The production implementation uses OpenSSL's libcrypto in a library context of its own.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

namespace orvi {

// Error numbers of the service, as peers and callers know them.
namespace CryptStatus {
inline constexpr quint32 Ok = 0;
inline constexpr quint32 NotEnoughMemory = 8;
inline constexpr quint32 InvalidParameter = 87;
inline constexpr quint32 BadUid = 0x80090001;       // no provider session
inline constexpr quint32 BadHash = 0x80090002;      // hash object finished or unusable
inline constexpr quint32 BadKey = 0x80090003;       // key unusable for the operation
inline constexpr quint32 BadLen = 0x80090004;       // data too long for the key or the format
inline constexpr quint32 BadData = 0x80090005;      // malformed blob, wrong key, bad padding
inline constexpr quint32 BadSignature = 0x80090006; // signature does not match
inline constexpr quint32 BadVersion = 0x80090007;   // blob version not 2
inline constexpr quint32 BadAlgId = 0x80090008;     // algorithm not offered
inline constexpr quint32 BadFlags = 0x80090009;     // e.g. a key length outside 384..16384
inline constexpr quint32 BadType = 0x8009000A;      // blob type not expected
inline constexpr quint32 NoKey = 0x8009000D;        // the container holds no key of that kind
inline constexpr quint32 Exists = 0x8009000F;       // container already exists
inline constexpr quint32 BadKeyset = 0x80090016;    // container missing or unreadable
inline constexpr quint32 KeysetEntryBad = 0x8009001A; // container file damaged
inline constexpr quint32 BadKeysetParam = 0x8009001F; // container name unusable
inline constexpr quint32 Fail = 0x80090020;         // internal failure of the library
} // namespace CryptStatus

// Which key pair of the container: the exchange pair (1) or the signature pair (2).
enum class KeySpec : quint32 { Exchange = 1, Signature = 2 };

// Algorithm ids as the blobs carry them.
inline constexpr quint32 kAlgSha1 = 0x8004;
inline constexpr quint32 kAlgRc4 = 0x6801;
inline constexpr quint32 kAlgRsaKeyExchange = 0xA400;
inline constexpr quint32 kAlgRsaSign = 0x2400;

// Key generation flags: exportable, no salt; the key length in bits in the upper 16 bits.
inline constexpr quint32 kFlagExportable = 0x1;
inline constexpr quint32 kFlagNoSalt = 0x10;
// A key length of 0 asks for this many bits: the named provider's own default, whose blobs and
// signatures fit the one-byte trailer that peers read. 1024-bit RSA is weak by today's standards
// and is kept for those peers only; a caller who asks for more gets it (with the long trailer).
inline constexpr int kDefaultRsaBits = 1024;
inline constexpr int kMinRsaBits = 384;
inline constexpr int kMaxRsaBits = 16384;

class HashObject {
public:
    virtual ~HashObject() = default;
    [[nodiscard]] virtual quint32 hashData(const QByteArray& data) = 0;
    // Finishes the hash; further data is refused with BadHash.
    [[nodiscard]] virtual quint32 hashValue(QByteArray& value) = 0;
};

// An RC4 key of 128 bits. Each encrypt or decrypt call is a whole message: the key stream starts
// afresh, and the length is kept.
class SessionKey {
public:
    virtual ~SessionKey() = default;
    // Number of salt bytes the key takes (11): a new password encryption draws this many.
    [[nodiscard]] virtual int saltLength() const = 0;
    // The salt string as callers hold it: salt bytes and a terminating zero character. A final
    // zero character is dropped; the rest (at most saltLength() bytes) is appended to the key.
    // An empty string is refused with InvalidParameter, a longer salt with BadData.
    [[nodiscard]] virtual quint32 setSalt(const QByteArray& saltString) = 0;
    [[nodiscard]] virtual quint32 encrypt(QByteArray& data) = 0;
    [[nodiscard]] virtual quint32 decrypt(QByteArray& data) = 0;
};

class KeyPair {
public:
    virtual ~KeyPair() = default;
    [[nodiscard]] virtual KeySpec spec() const = 0;
    [[nodiscard]] virtual bool hasPrivateKey() const = 0;
    [[nodiscard]] virtual int bits() const = 0;
};

class CryptoSession {
public:
    virtual ~CryptoSession() = default;

    // The name shown to the user for this service.
    [[nodiscard]] virtual QString providerName() const = 0;
    [[nodiscard]] virtual QString containerName() const = 0;

    [[nodiscard]] virtual quint32 createHash(quint32 algId, std::unique_ptr<HashObject>& hash) = 0;
    [[nodiscard]] virtual quint32 genRandom(int length, QByteArray& bytes) = 0;
    // The first 16 bytes of the hash value become the key; the key has no salt until one is set.
    [[nodiscard]] virtual quint32 deriveKey(quint32 algId, HashObject& hash, std::unique_ptr<SessionKey>& key) = 0;
    [[nodiscard]] virtual quint32 generateSessionKey(quint32 algId, std::unique_ptr<SessionKey>& key) = 0;

    // Generates a key pair and keeps it in the container as the pair of that kind.
    // flags: kFlagExportable | kFlagNoSalt | (bits << 16); 0 bits means kDefaultRsaBits.
    [[nodiscard]] virtual quint32 generateKeyPair(KeySpec spec, quint32 flags, std::unique_ptr<KeyPair>& pair) = 0;
    // The container's pair of that kind.
    [[nodiscard]] virtual quint32 userKey(KeySpec spec, std::unique_ptr<KeyPair>& pair) = 0;

    [[nodiscard]] virtual quint32 exportPublicKeyBlob(const KeyPair& pair, QByteArray& blob) = 0;
    // The private-key blob, its bytes after the 8-byte header encrypted with wrapKey when given.
    [[nodiscard]] virtual quint32 exportPrivateKeyBlob(const KeyPair& pair, SessionKey* wrapKey, QByteArray& blob) = 0;
    // Imports a public- or private-key blob (the private one decrypted with wrapKey when given).
    // A private key is kept in the container as the pair its blob's algorithm names.
    [[nodiscard]] virtual quint32 importKeyBlob(const QByteArray& blob, SessionKey* wrapKey,
                                                std::unique_ptr<KeyPair>& pair) = 0;

    // SIMPLEBLOB: the session key encrypted under the pair's public key.
    [[nodiscard]] virtual quint32 exportSimpleBlob(const SessionKey& key, const KeyPair& pair, QByteArray& blob) = 0;
    [[nodiscard]] virtual quint32 importSimpleBlob(const QByteArray& blob, const KeyPair& pair,
                                                   std::unique_ptr<SessionKey>& key) = 0;

    // Signs the finished SHA-1 hash with the container's pair of that kind; the signature is in
    // little-endian byte order (the reverse of PKCS #1).
    [[nodiscard]] virtual quint32 signHash(HashObject& hash, KeySpec spec, QByteArray& signature) = 0;
    // BadSignature when the signature does not belong to the hash and the key.
    [[nodiscard]] virtual quint32 verifySignature(HashObject& hash, const QByteArray& signature,
                                                  const KeyPair& pair) = 0;
};

enum class ContainerMode { CreateNew, OpenExisting };

// Opens a session on the named container in the key-container folder. CreateNew fails with
// Exists when the container is there already; OpenExisting with BadKeyset when it is not.
[[nodiscard]] quint32 acquireCryptoSession(const QString& container, ContainerMode mode,
                                           std::unique_ptr<CryptoSession>& session);

// The name of the service shown to the user, the same with or without a session.
[[nodiscard]] QString cryptoServiceName();

// The providers the service really has loaded, by name. Fail when none could be loaded.
[[nodiscard]] quint32 listCryptoProviders(QStringList& names);

// Where containers live: the user's data folder unless a test points it elsewhere.
[[nodiscard]] QString keyContainerFolder();
void setKeyContainerFolder(const QString& folder);

// Overwrites and empties a buffer that held a password or key material.
void wipeBytes(QByteArray& bytes);

} // namespace orvi
