#pragma once
// Byte layouts of the key blobs that files and peers exchange, free of any crypto library so that
// every length and field check can be tested on its own:
//   header (8 bytes): type, version 2, two reserved zero bytes, algorithm id (32-bit LE)
//   PUBLICKEYBLOB (6):  header, "RSA1", bit length, public exponent, modulus
//   PRIVATEKEYBLOB (7): header, "RSA2", bit length, public exponent, modulus, prime1, prime2,
//                       exponent1, exponent2, coefficient, private exponent
//   SIMPLEBLOB (1):     header (algorithm of the session key), algorithm of the wrapping key,
//                       the encrypted key
// All numbers are little-endian; the modulus and private exponent take bits/8 bytes, the other
// private numbers bits/16 bytes (both rounded up).
#include <QByteArray>

namespace orvi::msblob {

inline constexpr quint8 kSimpleBlob = 1;
inline constexpr quint8 kPublicKeyBlob = 6;
inline constexpr quint8 kPrivateKeyBlob = 7;
inline constexpr quint8 kBlobVersion = 2;
inline constexpr quint32 kMagicRsa1 = 0x31415352; // "RSA1"
inline constexpr quint32 kMagicRsa2 = 0x32415352; // "RSA2"
inline constexpr int kHeaderSize = 8;
inline constexpr int kRsaHeaderSize = kHeaderSize + 12;
inline constexpr int kSimpleHeaderSize = kHeaderSize + 4;

// An RSA key with its numbers big-endian, as libraries hand them out. The private numbers are
// empty for a public key. The private numbers are wiped when the object goes.
struct RsaKeyMaterial {
    quint32 algId = 0;
    quint32 bitLength = 0;
    quint32 publicExponent = 0;
    QByteArray modulus;
    QByteArray prime1, prime2, exponent1, exponent2, coefficient, privateExponent;

    RsaKeyMaterial() = default;
    RsaKeyMaterial(const RsaKeyMaterial&) = delete;
    RsaKeyMaterial& operator=(const RsaKeyMaterial&) = delete;
    ~RsaKeyMaterial();
    [[nodiscard]] bool hasPrivate() const { return !privateExponent.isEmpty(); }
};

[[nodiscard]] int modulusBytes(quint32 bits);
[[nodiscard]] int halfBytes(quint32 bits);
[[nodiscard]] int publicBlobSize(quint32 bits);
[[nodiscard]] int privateBlobSize(quint32 bits);

// Empty when a number does not fit its field.
[[nodiscard]] QByteArray encodePublicKeyBlob(const RsaKeyMaterial& key);
[[nodiscard]] QByteArray encodePrivateKeyBlob(const RsaKeyMaterial& key);
// Reads a public- or private-key blob. Returns a status of the service (CryptStatus): BadData for
// short or inconsistent blobs, BadType, BadVersion, BadAlgId for the header fields. Bytes past
// the blob's own length are ignored, as the platform ignores them.
[[nodiscard]] quint32 decodeKeyBlob(const QByteArray& blob, RsaKeyMaterial& key);

[[nodiscard]] QByteArray encodeSimpleBlob(quint32 sessionAlg, quint32 wrapAlg, const QByteArray& encryptedBigEndian);
[[nodiscard]] quint32 decodeSimpleBlob(const QByteArray& blob, quint32& sessionAlg, quint32& wrapAlg,
                                       QByteArray& encryptedBigEndian);

// Reverses the byte order (little-endian numbers and signatures <-> big-endian).
[[nodiscard]] QByteArray reversed(const QByteArray& bytes);

} // namespace orvi::msblob
