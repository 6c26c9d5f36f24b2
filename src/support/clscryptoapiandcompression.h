#pragma once
// Encryption of strings, byte arrays and files with a password or with an RSA key pair, SHA-1
// signatures, and zlib compression, in the byte formats that other systems exchange with us:
//
//   encrypted file       data (RC4), salt string (salt bytes + one zero byte), one length byte
//   key-pair file        data (RC4), session-key blob (SIMPLEBLOB), one length byte
//   signed file          data, signature (little-endian), one length byte
//   compressed file      uncompressed size (32-bit little-endian), zlib stream
//
// A blob or signature longer than 255 bytes (keys above 1944 bits) cannot be described by one
// length byte; such a trailer ends in a zero byte preceded by its length as two little-endian
// bytes. A zero length byte never occurs in the one-byte form, so both forms are read alike.
//
// What peers read, as checked against the openssl command line: the public-key, private-key and
// session-key blobs and the signatures; and a peer's password-encrypted file whose salt string is
// the zero byte alone reads here. What they may not read: password-encrypted output, which carries
// an 11-byte salt on its 128-bit key, while the named provider allows an Enhanced key and its salt
// 128 bits together and salts no key but a 40-bit one by default. The salt stays: a fresh salt per
// message avoids reusing an RC4 key stream.
//
// RC4, SHA-1 and 1024-bit RSA (the default key length) are legacy, kept because files and peers
// depend on them.
//
// Failures: every operation clears lastError() first; a cryptographic or file failure sets it
// (the service's error number and a fixed description), leaves in-place data and destination
// files untouched and returns false (or an empty string). Compression reports zlib's status as
// its result and raises nothing.
//
// Text is carried as UTF-8 bytes; binary results in a QString carry one byte per character
// (U+0000..U+00FF), so they convert back without loss.
#include "support/raisederror.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace orvi {

class CryptoSession;
class SessionKey;
class KeyPair;
class HashObject;

class clsCryptoAPIandCompression {
public:
    static constexpr const char* kContainerName = "NnwkmbHLZJuyswhk";
    // The provider whose key formats and algorithms the class keeps; files and peers know the
    // class by it, so the key-pair message names it whatever library does the work here.
    static constexpr const char* kProviderName = "Microsoft Enhanced Cryptographic Provider v1.0";
    // Reading or writing more than this is refused (7 "Out of memory", zlib's Z_MEM_ERROR).
    static constexpr qint64 kMaxDataBytes = qint64(1) << 30;

    clsCryptoAPIandCompression();
    ~clsCryptoAPIandCompression(); // ends the session
    clsCryptoAPIandCompression(const clsCryptoAPIandCompression&) = delete;
    clsCryptoAPIandCompression& operator=(const clsCryptoAPIandCompression&) = delete;

    // Properties (get, let).
    [[nodiscard]] QByteArray ValueSALT() const { return m_valueSalt; }
    void ValueSALT(const QByteArray& value) { m_valueSalt = value; }
    [[nodiscard]] QByteArray ValuePublicPrivateKey() const { return m_valuePublicPrivateKey; }
    void ValuePublicPrivateKey(const QByteArray& value); // clears ValuePublicKey
    [[nodiscard]] QByteArray ValuePublicKey() const { return m_valuePublicKey; }
    void ValuePublicKey(const QByteArray& value); // clears ValuePublicPrivateKey
    [[nodiscard]] QByteArray ValueSessionKey() const { return m_valueSessionKey; }
    void ValueSessionKey(const QByteArray& value) { m_valueSessionKey = value; }
    [[nodiscard]] QByteArray ValueSignature() const { return m_valueSignature; }
    void ValueSignature(const QByteArray& value) { m_valueSignature = value; }
    // RSA key length in bits for Generate_KeyPair; 0 means the provider's default of 1024.
    [[nodiscard]] qint32 KeyLength() const { return m_keyLengthBits; }
    void KeyLength(qint32 bits) { m_keyLengthBits = bits; }
    [[nodiscard]] qint32 ValueCompressedSize() const { return m_compressedSize; }
    [[nodiscard]] qint32 ValueDecompressedSize() const { return m_decompressedSize; }

    // Password encryption. Encrypting draws a new random salt into ValueSALT; decrypting needs
    // the salt of the encryption in ValueSALT (the file forms carry it in the trailer).
    [[nodiscard]] bool EncryptFile(const QString& sourceFile, const QString& destFile, const QString& password);
    [[nodiscard]] bool DecryptFile(const QString& sourceFile, const QString& destFile, const QString& password);
    [[nodiscard]] QString EncryptString(const QString& text, const QString& password);
    [[nodiscard]] QString DecryptString(const QString& text, const QString& password);
    [[nodiscard]] bool EncryptByteArray(QByteArray& data, const QString& password);
    [[nodiscard]] bool DecryptByteArray(QByteArray& data, const QString& password);

    // Key pairs. Generate_KeyPair first tells the user the key length and the service in a
    // message box (UI services).
    [[nodiscard]] bool Generate_KeyPair(bool exchangeKeyPair);
    [[nodiscard]] bool Export_KeyPair(const QString& privateKeyPassword);
    [[nodiscard]] bool Import_KeyPair(const QString& privateKeyPassword = QString(), bool useExchangeKeyPair = false);

    // Key-pair encryption: a new RC4 session key per call, exported under the container's key
    // pair of the current kind into ValueSessionKey.
    [[nodiscard]] bool EncryptFile_KeyPair(const QString& sourceFile, const QString& destFile);
    [[nodiscard]] bool DecryptFile_KeyPair(const QString& sourceFile, const QString& destFile);
    [[nodiscard]] QString EncryptString_KeyPair(const QString& text);
    [[nodiscard]] QString DecryptString_KeyPair(const QString& text);
    [[nodiscard]] bool EncryptByteArray_KeyPair(QByteArray& data);
    [[nodiscard]] bool DecryptByteArray_KeyPair(QByteArray& data);

    // Opens the key container (creating it the first time); must run before any cryptographic
    // operation. SessionEnd drops the keys held and closes it.
    [[nodiscard]] bool SessionStart();
    void SessionEnd();

    // Signatures with the container's signature pair into ValueSignature; checking uses the key
    // pair held (Generate_KeyPair, Import_KeyPair) or else the container's signature pair.
    // A checked file is written to destFile without its trailer.
    [[nodiscard]] bool SignFile_KeyPair(const QString& sourceFile, const QString& destFile);
    [[nodiscard]] bool ValidateFile_KeyPair(const QString& sourceFile, const QString& destFile);
    [[nodiscard]] bool SignByteArray_KeyPair(const QByteArray& data);
    [[nodiscard]] bool ValidateByteArray_KeyPair(const QByteArray& data);
    // Return the text itself (empty on failure); the signature is in ValueSignature.
    [[nodiscard]] QString SignString_KeyPair(const QString& text);
    [[nodiscard]] QString ValidateString_KeyPair(const QString& text);

    // One line per provider of the service: its name, " 0", CR LF.
    [[nodiscard]] QString ListAvailableProviders();

    // zlib; each returns zlib's status (Z_OK 0, Z_ERRNO -1 for file faults, Z_DATA_ERROR -3,
    // Z_MEM_ERROR -4, Z_BUF_ERROR -5, Z_STREAM_ERROR -2 for a bad level). Data is changed only on
    // Z_OK; the output file is written only on Z_OK.
    [[nodiscard]] int CompressByteArray(QByteArray& theData, qint16 compressionLevel);
    [[nodiscard]] int CompressString(QString& theData, qint16 compressionLevel);
    [[nodiscard]] int DecompressByteArray(QByteArray& theData, qint32 originalSize);
    [[nodiscard]] int DecompressString(QString& theData, qint32 originalSize);
    [[nodiscard]] int CompressFile(const QString& filePathIn, const QString& filePathOut, qint16 compressionLevel);
    [[nodiscard]] int DecompressFile(const QString& filePathIn, const QString& filePathOut);

    // The buffer size handed to zlib for size bytes: size + size * 0.01 + 12, rounded to the
    // nearest integer with halves to even.
    [[nodiscard]] static qint64 CompressionCapacity(qint64 size);

    [[nodiscard]] const RaisedError& lastError() const { return m_error; }

private:
    enum class Failure;
    bool fail(Failure what, quint32 number);
    bool failFile(quint32 number, const char* description);
    bool deriveKeyFromPassword(const QString& password);
    bool passwordCrypt(QByteArray& data, const QString& password, bool encrypt);
    bool keyPairEncrypt(QByteArray& data);
    bool keyPairDecrypt(QByteArray& data);
    bool signOrValidate(const QByteArray& data, bool sign);
    bool hashOf(const QByteArray& data, std::unique_ptr<HashObject>& hash);
    bool readWhole(const QString& path, QByteArray& bytes);
    bool writeWhole(const QString& path, const QByteArray& bytes);
    void destroySessionKey();
    int compressionFileFault();

    std::unique_ptr<CryptoSession> m_session;
    std::unique_ptr<SessionKey> m_sessionKey;
    std::unique_ptr<KeyPair> m_keyPair;
    QByteArray m_valueSalt;
    QByteArray m_valuePublicPrivateKey;
    QByteArray m_valuePublicKey;
    QByteArray m_valueSessionKey;
    QByteArray m_valueSignature;
    quint32 m_keySpec = 2;
    qint32 m_keyLengthBits = 0;
    qint32 m_compressedSize = 0;
    qint32 m_decompressedSize = 0;
    RaisedError m_error;
};

} // namespace orvi
