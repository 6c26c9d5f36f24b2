/*
 * Wraps a crypto session and zlib behind one object that records every failure in m_error and
 * returns false, an empty string or a zlib status. Password methods derive a session key from a
 * hash of the password and salt it. Key-pair methods wrap a fresh session key with a pair that is
 * held or taken from the container. Signature methods hash the data, then sign or verify it. File
 * forms read the whole file, transform it, and append a trailer (salt, wrapped session key or
 * signature) with its length, which the matching decrypt or validate method splits off again.
 * SessionStart must succeed before any hashing, key or signature call. Compression needs no
 * session, and compressed files carry a 4-byte size prefix.
 */
#include "support/clscryptoapiandcompression.h"

#include "common/fileio.h"
#include "common/littleendian.h"
#include "common/uiservices.h"
#include "platform/cryptoservice.h"

#include <QFile>
#include <QFileInfo>
#include <cfenv>
#include <cmath>
#include <zlib.h>

namespace orvi {

namespace {

// Source name that fail and failFile record with each error.
const QString kSource = QStringLiteral("clsCryptoAPIandCompression");
// A trailer of up to 255 bytes ends with one length byte. A longer one ends with the length's low
// byte, its high byte and a zero byte; for 300 bytes (0x012C) that is 0x2C, 0x01, 0x00.
constexpr int kMaxShortTrailer = 255;

// Text travels as UTF-8; binary data in a string as one byte per character.
QByteArray textBytes(const QString& text) { return text.toUtf8(); }
// Text round-trips through UTF-8. binaryString maps each byte to one character from 0 to 255, so
// binaryBytes can recover the exact bytes.
QString bytesText(const QByteArray& bytes) { return QString::fromUtf8(bytes); }
QString binaryString(const QByteArray& bytes) { return QString::fromLatin1(bytes); }
// False when a character does not stand for a byte: such a string never came from this class.
bool binaryBytes(const QString& s, QByteArray& out) {
    // A character above 0xFF cannot have come from binaryString, so the string is refused before
    // toLatin1 could turn it into some other byte.
    for (QChar c : s)
        if (c.unicode() > 0xFF)
            return false;
    out = s.toLatin1();
    return true;
}

// deriveKeyFromPassword wipes these bytes right after hashing them.
QByteArray passwordBytes(const QString& password) { return password.toUtf8(); }

// The trailer comes first and its length last, so splitTrailer can read the length from the file's
// final byte. A 16-byte salt gets the single byte 0x10.
void appendTrailer(QByteArray& out, const QByteArray& trailer) {
    out.append(trailer);
    if (trailer.size() <= kMaxShortTrailer) {
        out.append(char(trailer.size()));
    } else {
        out.append(char(trailer.size() & 0xFF));
        out.append(char((trailer.size() >> 8) & 0xFF));
        out.append('\0');
    }
}

// Splits "body, trailer, length" from the end of a file. False when the file is too short for
// the length it states. The long form (zero length byte) only where long trailers can occur.
bool splitTrailer(const QByteArray& file, bool allowLong, QByteArray& body, QByteArray& trailer) {
    // An empty file has no length byte to read.
    if (file.isEmpty())
        return false;
    qsizetype len = quint8(file.back());
    qsizetype end = file.size() - 1;
    // With allowLong false, a final zero byte means an empty trailer, and the body is everything
    // but that byte.
    if (len == 0 && allowLong) {
        if (file.size() < 3)
            return false;
        len = quint8(file[file.size() - 3]) | (qsizetype(quint8(file[file.size() - 2])) << 8);
        end = file.size() - 3;
        // The long form is only written for lengths above 255, so a smaller length in it cannot be
        // one of ours.
        if (len <= kMaxShortTrailer)
            return false;
    }
    // The trailer must fit before the length bytes. A 10-byte file ending in 20 gives end 9, and
    // since 20 > 9 it is refused.
    if (len > end)
        return false;
    body = file.left(end - len);
    trailer = file.mid(end - len, len);
    return true;
}

// uncompress() with the same results, but the output grows with what the stream really holds
// instead of being allocated up front from a size the caller (or a file) claims.
int boundedUncompress(const QByteArray& in, qint64 capacity, QByteArray& out) {
    // Zero-initialised, so zalloc, zfree and opaque are null and zlib uses its default allocators.
    z_stream s{};
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    s.avail_in = uInt(in.size());
    int ret = inflateInit(&s);
    if (ret != Z_OK)
        return ret;
    QByteArray buf;
    // The first buffer is four times the input or 64 KiB, whichever is larger, but never past
    // capacity. A 1000-byte input with capacity 5000 gives min(5000, max(65536, 4000)) = 5000.
    buf.resize(qsizetype(std::min<qint64>(capacity, std::max<qint64>(qint64(64) * 1024, qint64(in.size()) * 4))));
    s.next_out = reinterpret_cast<Bytef*>(buf.data());
    s.avail_out = uInt(buf.size());
    int result = Z_OK;
    for (;;) {
        if (s.avail_out == 0) {
            const qint64 have = buf.size();
            // At capacity one more inflate with no room tells the cases apart. Z_STREAM_END means
            // the data filled the buffer exactly; anything else means more output would follow, so
            // it is a Z_BUF_ERROR.
            if (have >= capacity) {
                // Output full at the capacity: more would follow, or the stream just ended.
                ret = inflate(&s, Z_NO_FLUSH);
                result = ret == Z_STREAM_END ? Z_OK : Z_BUF_ERROR;
                break;
            }
            // The buffer doubles (64 KiB to 128 KiB), capped at capacity. next_out is reset from
            // buf.data() because resize may move the bytes, and it resumes at the old end.
            buf.resize(qsizetype(std::min<qint64>(capacity, have * 2)));
            s.next_out = reinterpret_cast<Bytef*>(buf.data()) + have;
            s.avail_out = uInt(buf.size() - have);
        }
        ret = inflate(&s, Z_NO_FLUSH);
        if (ret == Z_STREAM_END) {
            result = Z_OK;
            break;
        }
        // A stream that needs a preset dictionary cannot be opened here, so it counts as bad data.
        if (ret == Z_NEED_DICT) {
            result = Z_DATA_ERROR;
            break;
        }
        // With the output full, Z_BUF_ERROR only means no room, and the loop grows the buffer.
        // With room left it means the input ran out.
        if (ret == Z_BUF_ERROR) {
            if (s.avail_out == 0)
                continue;
            result = Z_DATA_ERROR; // the input ended before the stream did
            break;
        }
        if (ret != Z_OK) {
            result = ret;
            break;
        }
    }
    // total_out is read before inflateEnd. out changes only on success, so the caller's data stays
    // as it was on any failure.
    const qsizetype produced = qsizetype(s.total_out);
    inflateEnd(&s);
    if (result == Z_OK) {
        buf.resize(produced);
        out = buf;
    }
    return result;
}

} // namespace

// Each value indexes describe's texts by position, so a new Failure needs its text at the same
// place in that array.
enum class clsCryptoAPIandCompression::Failure {
    AcquireContext,
    CreateHash,
    HashData,
    HashValue,
    DeriveKey,
    GenSalt,
    SetSalt,
    Encrypt,
    Decrypt,
    GenKeyPair,
    ExportPublic,
    ExportPrivate,
    NeedKey,
    ImportPublic,
    ImportPrivate,
    KpCreateSessionKey,
    KpObtainPublic,
    KpExportSessionKey,
    KpEncrypt,
    KpImportSessionKey,
    KpObtainPrivate,
    KpDecrypt,
    Sign,
    BadSignature,
    Verify,
};

namespace {
// what is a Failure cast to int, used directly as the index into texts.
const char* describe(int what) {
    static const char* const texts[] = {
        "DLL error code shown above.  Error during CryptAcquireContext for a new key container.\r\n"
        "A container with this name probably already exists.",
        "DLL error code shown above. Could not create a Hash Object (CryptCreateHash API)",
        "DLL error code shown above. Could not calculate a Hash Value (CryptHashData API)",
        "DLL error code shown above. Could not lngReturnValuerieve the hash value",
        "DLL error code shown above. Could not create a session key (CryptDeriveKey API)",
        "DLL error code shown above. Could not generate a random SALT",
        "DLL error code shown above. Could not set the SALT.",
        "DLL error code shown above. Error during CryptEncrypt.",
        "DLL error code shown above. Error during CryptDecrypt.",
        "DLL error code shown above. Could not generate public/private key pair",
        "DLL error code shown above. Could not export the public key blob",
        "DLL error code shown above. Could not export the private key blob",
        "One of the ValueXXXKey properties must hold a valid key",
        "DLL error code shown above. Could not import the Public key",
        "DLL error code shown above. Could not import the PublicPrivate key.  Most likely an incorrect private "
        "key password was entered.",
        "DLL error code shown above. Could not create session key for use in key pair encryption",
        "DLL error code shown above. Could not obtain public key for use in key pair encryption",
        "DLL error code shown above. Could not export the session key during key pair encryption",
        "DLL error code shown above. Error during key pair CryptEncrypt encryption.",
        "DLL error code shown above. Could not import the session key during key pair decryption.  Most likely "
        "an incorrect private key was used, thus it could not decrypt the session key.",
        "DLL error code shown above. Could not obtain private key for use in key pair decryption",
        "DLL error code shown above. Error during key pair CryptDecrypt decryption.",
        "DLL error code shown above. Could not sign the hash",
        "DLL error code shown above. Bad signature.  This might be because the data has changed, or the wrong "
        "public key was used to check the signature.",
        "DLL error code shown above. Could not verify the signature",
    };
    return texts[what];
}
} // namespace

clsCryptoAPIandCompression::clsCryptoAPIandCompression() = default;

// Releases the key, pair and session, then wipes the salt kept from the last password encryption.
clsCryptoAPIandCompression::~clsCryptoAPIandCompression() {
    SessionEnd();
    wipeBytes(m_valueSalt);
}

// Holding one kind of key blob clears the other, so Import_KeyPair only ever sees the blob set
// last. It picks the private blob when given a password and the public one otherwise.
void clsCryptoAPIandCompression::ValuePublicPrivateKey(const QByteArray& value) {
    m_valuePublicPrivateKey = value;
    m_valuePublicKey.clear();
}

void clsCryptoAPIandCompression::ValuePublicKey(const QByteArray& value) {
    m_valuePublicKey = value;
    m_valuePublicPrivateKey.clear();
}

// Returns false so that a caller can write "return fail(...)"; the number is the session's status.
bool clsCryptoAPIandCompression::fail(Failure what, quint32 number) {
    m_error.number = number;
    m_error.source = kSource;
    m_error.description = QString::fromLatin1(describe(int(what)));
    return false;
}

bool clsCryptoAPIandCompression::failFile(quint32 number, const char* description) {
    m_error.number = number;
    m_error.source = kSource;
    m_error.description = QString::fromLatin1(description);
    return false;
}

// ---- files ----

bool clsCryptoAPIandCompression::readWhole(const QString& path, QByteArray& bytes) {
    // An empty path, a folder or a file that won't open all count as not found. A file above
    // kMaxDataBytes is refused before any of it is read.
    QFile f(path);
    if (path.isEmpty() || !QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        return failFile(53, "File not found");
    if (f.size() > kMaxDataBytes)
        return failFile(7, "Out of memory");
    bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return failFile(75, "Path/File access error");
    return true;
}

bool clsCryptoAPIandCompression::writeWhole(const QString& path, const QByteArray& bytes) {
    if (path.isEmpty() || !atomicWriteFile(path, bytes))
        return failFile(75, "Path/File access error");
    return true;
}

// ---- session ----

bool clsCryptoAPIandCompression::SessionStart() {
    // Any earlier session is released first. The named container is created, or opened when
    // creating fails, and only the second status is reported.
    m_error.clear();
    SessionEnd();
    const QString name = QString::fromLatin1(kContainerName);
    quint32 st = acquireCryptoSession(name, ContainerMode::CreateNew, m_session);
    if (st != CryptStatus::Ok)
        st = acquireCryptoSession(name, ContainerMode::OpenExisting, m_session);
    if (st != CryptStatus::Ok)
        return fail(Failure::AcquireContext, st);
    return true;
}

// The session key and pair go before the session that made them.
void clsCryptoAPIandCompression::SessionEnd() {
    destroySessionKey();
    m_keyPair.reset();
    m_session.reset();
}

void clsCryptoAPIandCompression::destroySessionKey() { m_sessionKey.reset(); }

// ---- password encryption ----

bool clsCryptoAPIandCompression::hashOf(const QByteArray& data, std::unique_ptr<HashObject>& hash) {
    // A nonzero status is a failure here and throughout the class.
    if (!m_session)
        return fail(Failure::CreateHash, CryptStatus::BadUid);
    if (const quint32 st = m_session->createHash(kAlgSha1, hash))
        return fail(Failure::CreateHash, st);
    if (const quint32 st = hash->hashData(data))
        return fail(Failure::HashData, st);
    return true;
}

// The hash value is fetched only to show it can be read and is wiped at once. The key is derived
// from the hash object itself. Any older session key is dropped first so only the new one is held.
bool clsCryptoAPIandCompression::deriveKeyFromPassword(const QString& password) {
    QByteArray pw = passwordBytes(password);
    std::unique_ptr<HashObject> hash;
    const bool hashed = hashOf(pw, hash);
    wipeBytes(pw);
    if (!hashed)
        return false;
    QByteArray value;
    if (const quint32 st = hash->hashValue(value))
        return fail(Failure::HashValue, st);
    wipeBytes(value);
    destroySessionKey();
    if (const quint32 st = m_session->deriveKey(kAlgRc4, *hash, m_sessionKey))
        return fail(Failure::DeriveKey, st);
    return true;
}

bool clsCryptoAPIandCompression::passwordCrypt(QByteArray& data, const QString& password, bool encrypt) {
    if (!deriveKeyFromPassword(password))
        return false;
    // Encryption makes a fresh salt of the key's salt length plus a trailing zero byte and keeps
    // it in m_valueSalt for the caller's trailer. Decryption uses whatever m_valueSalt holds.
    if (encrypt) {
        QByteArray salt;
        if (const quint32 st = m_session->genRandom(m_sessionKey->saltLength(), salt)) {
            destroySessionKey();
            return fail(Failure::GenSalt, st);
        }
        salt.append('\0');
        m_valueSalt = salt;
    }
    // On a salt failure the key is destroyed so no half-set key stays behind.
    if (const quint32 st = m_sessionKey->setSalt(m_valueSalt)) {
        destroySessionKey();
        return fail(Failure::SetSalt, st);
    }
    // detach gives the cipher a private copy, so data is replaced only on success and a failed
    // copy is wiped.
    QByteArray work = data;
    work.detach();
    const quint32 st = encrypt ? m_sessionKey->encrypt(work) : m_sessionKey->decrypt(work);
    // The key lives for this one operation; every call derives it again from the password.
    destroySessionKey();
    if (st) {
        wipeBytes(work);
        return fail(encrypt ? Failure::Encrypt : Failure::Decrypt, st);
    }
    data = work;
    return true;
}

bool clsCryptoAPIandCompression::EncryptFile(const QString& sourceFile, const QString& destFile,
                                             const QString& password) {
    m_error.clear();
    QByteArray data;
    if (!readWhole(sourceFile, data))
        return false;
    // The old salt is cleared so the trailer always holds the salt made by this encryption.
    m_valueSalt.clear();
    if (!passwordCrypt(data, password, true))
        return false;
    appendTrailer(data, m_valueSalt);
    return writeWhole(destFile, data);
}

bool clsCryptoAPIandCompression::DecryptFile(const QString& sourceFile, const QString& destFile,
                                             const QString& password) {
    m_error.clear();
    QByteArray file, body, salt;
    if (!readWhole(sourceFile, file))
        return false;
    // Salt trailers are always short, so the long form is not accepted here.
    if (!splitTrailer(file, false, body, salt))
        return fail(Failure::Decrypt, CryptStatus::BadData);
    m_valueSalt = salt;
    if (!passwordCrypt(body, password, false))
        return false;
    // The plaintext copy is wiped whether or not the write succeeded.
    const bool ok = writeWhole(destFile, body);
    wipeBytes(body);
    return ok;
}

// The salt is not part of the returned string. DecryptString later uses whatever m_valueSalt then
// holds, normally the salt of this object's last encryption.
QString clsCryptoAPIandCompression::EncryptString(const QString& text, const QString& password) {
    m_error.clear();
    QByteArray data = textBytes(text);
    if (!passwordCrypt(data, password, true))
        return QString();
    return binaryString(data);
}

QString clsCryptoAPIandCompression::DecryptString(const QString& text, const QString& password) {
    m_error.clear();
    QByteArray data;
    // A string holding a character above 0xFF is reported as bad data, not as a decryption failure
    // of the cipher.
    if (!binaryBytes(text, data)) {
        fail(Failure::Decrypt, CryptStatus::BadData);
        return QString();
    }
    if (!passwordCrypt(data, password, false))
        return QString();
    const QString result = bytesText(data);
    wipeBytes(data);
    return result;
}

// The salt of the array forms likewise stays only in m_valueSalt.
bool clsCryptoAPIandCompression::EncryptByteArray(QByteArray& data, const QString& password) {
    m_error.clear();
    return passwordCrypt(data, password, true);
}

bool clsCryptoAPIandCompression::DecryptByteArray(QByteArray& data, const QString& password) {
    m_error.clear();
    return passwordCrypt(data, password, false);
}

// ---- key pairs ----

bool clsCryptoAPIandCompression::Generate_KeyPair(bool exchangeKeyPair) {
    m_error.clear();
    // A length of zero is shown as kDefaultRsaBits, and zero also leaves the flags' upper bits
    // empty.
    const qint32 shownBits = m_keyLengthBits == 0 ? kDefaultRsaBits : m_keyLengthBits;
    ui().messageBox(QStringLiteral("Using key length of: ") + QString::number(shownBits) +
                    QStringLiteral(" using this CSP: ") + QString::fromLatin1(kProviderName));
    // 1 for an exchange pair and 2 otherwise; the value is later cast to KeySpec.
    m_keySpec = exchangeKeyPair ? 1 : 2;
    m_keyPair.reset();
    if (!m_session)
        return fail(Failure::GenKeyPair, CryptStatus::BadUid);
    // The length rides in the upper 16 bits of the flags; one that does not fit is refused.
    if (m_keyLengthBits < 0 || m_keyLengthBits > 0xFFFF)
        return fail(Failure::GenKeyPair, CryptStatus::BadFlags);
    // For 2048 bits the length adds 2048 << 16 = 0x08000000 to the exportable and no-salt flags.
    const quint32 flags = kFlagExportable | kFlagNoSalt | (quint32(m_keyLengthBits) << 16);
    if (const quint32 st = m_session->generateKeyPair(KeySpec(m_keySpec), flags, m_keyPair))
        return fail(Failure::GenKeyPair, st);
    return true;
}

// Needs both a session and a held pair. The public blob is stored before the private export is
// tried, so it stays set even if that export fails.
bool clsCryptoAPIandCompression::Export_KeyPair(const QString& privateKeyPassword) {
    m_error.clear();
    if (!m_session || !m_keyPair)
        return fail(Failure::ExportPublic, m_session ? CryptStatus::BadKey : CryptStatus::BadUid);
    QByteArray pub;
    if (const quint32 st = m_session->exportPublicKeyBlob(*m_keyPair, pub))
        return fail(Failure::ExportPublic, st);
    m_valuePublicKey = pub;
    if (!deriveKeyFromPassword(privateKeyPassword))
        return false;
    QByteArray priv;
    // The private blob is encrypted with the key derived from the password, and that key is
    // dropped right after.
    const quint32 st = m_session->exportPrivateKeyBlob(*m_keyPair, m_sessionKey.get(), priv);
    destroySessionKey();
    if (st)
        return fail(Failure::ExportPrivate, st);
    m_valuePublicPrivateKey = priv;
    return true;
}

// A non-empty password imports the public-private blob under the derived key. An empty password
// imports only the public blob. Any held pair is dropped first either way.
bool clsCryptoAPIandCompression::Import_KeyPair(const QString& privateKeyPassword, bool useExchangeKeyPair) {
    m_error.clear();
    if (m_valuePublicPrivateKey.isEmpty() && m_valuePublicKey.isEmpty())
        return fail(Failure::NeedKey, CryptStatus::NoKey);
    m_keyPair.reset();
    m_keySpec = useExchangeKeyPair ? 1 : 2;
    if (!privateKeyPassword.isEmpty()) {
        // A missing session fails inside deriveKeyFromPassword's hashing, as a CreateHash failure.
        if (!deriveKeyFromPassword(privateKeyPassword))
            return false;
        const quint32 st = m_session->importKeyBlob(m_valuePublicPrivateKey, m_sessionKey.get(), m_keyPair);
        destroySessionKey();
        if (st)
            return fail(Failure::ImportPrivate, st);
    } else {
        if (!m_session)
            return fail(Failure::ImportPublic, CryptStatus::BadUid);
        if (const quint32 st = m_session->importKeyBlob(m_valuePublicKey, nullptr, m_keyPair))
            return fail(Failure::ImportPublic, st);
        destroySessionKey();
    }
    return true;
}

// A fresh random session key encrypts the data. The container's key of m_keySpec wraps it into
// m_valueSessionKey, which the caller must keep for decryption. After success the session key
// stays held.
bool clsCryptoAPIandCompression::keyPairEncrypt(QByteArray& data) {
    if (!m_session)
        return fail(Failure::KpCreateSessionKey, CryptStatus::BadUid);
    destroySessionKey();
    if (const quint32 st = m_session->generateSessionKey(kAlgRc4, m_sessionKey))
        return fail(Failure::KpCreateSessionKey, st);
    std::unique_ptr<KeyPair> userKey;
    if (const quint32 st = m_session->userKey(KeySpec(m_keySpec), userKey))
        return fail(Failure::KpObtainPublic, st);
    QByteArray blob;
    if (const quint32 st = m_session->exportSimpleBlob(*m_sessionKey, *userKey, blob))
        return fail(Failure::KpExportSessionKey, st);
    m_valueSessionKey = blob;
    QByteArray work = data;
    work.detach();
    // The same copy-and-wipe step as passwordCrypt leaves data untouched on failure.
    if (const quint32 st = m_sessionKey->encrypt(work)) {
        wipeBytes(work);
        return fail(Failure::KpEncrypt, st);
    }
    data = work;
    return true;
}

bool clsCryptoAPIandCompression::keyPairDecrypt(QByteArray& data) {
    if (!m_session)
        return fail(Failure::KpImportSessionKey, CryptStatus::BadUid);
    // The pair held (generated or imported) opens the session key; without one, the container's
    // pair of the current kind.
    std::unique_ptr<KeyPair> userKey;
    const KeyPair* pair = m_keyPair.get();
    if (!pair) {
        if (const quint32 st = m_session->userKey(KeySpec(m_keySpec), userKey))
            return fail(Failure::KpObtainPrivate, st);
        pair = userKey.get();
    }
    destroySessionKey();
    // The wrapped key in m_valueSessionKey is unwrapped with the chosen pair before decrypting.
    if (const quint32 st = m_session->importSimpleBlob(m_valueSessionKey, *pair, m_sessionKey))
        return fail(Failure::KpImportSessionKey, st);
    QByteArray work = data;
    work.detach();
    if (const quint32 st = m_sessionKey->decrypt(work)) {
        wipeBytes(work);
        return fail(Failure::KpDecrypt, st);
    }
    data = work;
    return true;
}

bool clsCryptoAPIandCompression::EncryptFile_KeyPair(const QString& sourceFile, const QString& destFile) {
    m_error.clear();
    QByteArray data;
    if (!readWhole(sourceFile, data) || !keyPairEncrypt(data))
        return false;
    // A wrapped session key can be longer than 255 bytes, which is why the key-pair reader accepts
    // the long form.
    appendTrailer(data, m_valueSessionKey);
    return writeWhole(destFile, data);
}

bool clsCryptoAPIandCompression::DecryptFile_KeyPair(const QString& sourceFile, const QString& destFile) {
    m_error.clear();
    QByteArray file, body, blob;
    if (!readWhole(sourceFile, file))
        return false;
    if (!splitTrailer(file, true, body, blob))
        return fail(Failure::KpImportSessionKey, CryptStatus::BadData);
    m_valueSessionKey = blob;
    if (!keyPairDecrypt(body))
        return false;
    const bool ok = writeWhole(destFile, body);
    wipeBytes(body);
    return ok;
}

// The returned string holds only ciphertext, so DecryptString_KeyPair needs this object's
// m_valueSessionKey unchanged.
QString clsCryptoAPIandCompression::EncryptString_KeyPair(const QString& text) {
    m_error.clear();
    QByteArray data = textBytes(text);
    if (!keyPairEncrypt(data))
        return QString();
    return binaryString(data);
}

QString clsCryptoAPIandCompression::DecryptString_KeyPair(const QString& text) {
    m_error.clear();
    QByteArray data;
    if (!binaryBytes(text, data)) {
        fail(Failure::KpDecrypt, CryptStatus::BadData);
        return QString();
    }
    if (!keyPairDecrypt(data))
        return QString();
    const QString result = bytesText(data);
    wipeBytes(data);
    return result;
}

bool clsCryptoAPIandCompression::EncryptByteArray_KeyPair(QByteArray& data) {
    m_error.clear();
    return keyPairEncrypt(data);
}

bool clsCryptoAPIandCompression::DecryptByteArray_KeyPair(QByteArray& data) {
    m_error.clear();
    return keyPairDecrypt(data);
}

// ---- signatures ----

bool clsCryptoAPIandCompression::signOrValidate(const QByteArray& data, bool sign) {
    // Signing always uses the container's signature key and keeps the result in m_valueSignature.
    // Verifying checks m_valueSignature against the held pair, or else the container's signature
    // pair.
    std::unique_ptr<HashObject> hash;
    if (!hashOf(data, hash))
        return false;
    if (sign) {
        QByteArray signature;
        if (const quint32 st = m_session->signHash(*hash, KeySpec::Signature, signature))
            return fail(Failure::Sign, st);
        m_valueSignature = signature;
        return true;
    }
    std::unique_ptr<KeyPair> userKey;
    const KeyPair* pair = m_keyPair.get();
    if (!pair) {
        if (const quint32 st = m_session->userKey(KeySpec::Signature, userKey))
            return fail(Failure::Verify, st);
        pair = userKey.get();
    }
    const quint32 st = m_session->verifySignature(*hash, m_valueSignature, *pair);
    // A mismatch gets its own text, apart from other verification failures.
    if (st == CryptStatus::BadSignature)
        return fail(Failure::BadSignature, st);
    if (st)
        return fail(Failure::Verify, st);
    return true;
}

bool clsCryptoAPIandCompression::SignFile_KeyPair(const QString& sourceFile, const QString& destFile) {
    m_error.clear();
    QByteArray data;
    if (!readWhole(sourceFile, data) || !signOrValidate(data, true))
        return false;
    // The output is the original data followed by the signature trailer.
    appendTrailer(data, m_valueSignature);
    return writeWhole(destFile, data);
}

bool clsCryptoAPIandCompression::ValidateFile_KeyPair(const QString& sourceFile, const QString& destFile) {
    m_error.clear();
    QByteArray file, body, signature;
    if (!readWhole(sourceFile, file))
        return false;
    if (!splitTrailer(file, true, body, signature))
        return fail(Failure::Verify, CryptStatus::BadData);
    m_valueSignature = signature;
    // The body is written only after its signature checks out.
    if (!signOrValidate(body, false))
        return false;
    return writeWhole(destFile, body);
}

bool clsCryptoAPIandCompression::SignByteArray_KeyPair(const QByteArray& data) {
    m_error.clear();
    return signOrValidate(data, true);
}

bool clsCryptoAPIandCompression::ValidateByteArray_KeyPair(const QByteArray& data) {
    m_error.clear();
    return signOrValidate(data, false);
}

// The returned string is the text unchanged, and the signature is kept only in m_valueSignature.
// ValidateString_KeyPair checks against whatever that then holds.
QString clsCryptoAPIandCompression::SignString_KeyPair(const QString& text) {
    m_error.clear();
    return signOrValidate(textBytes(text), true) ? text : QString();
}

QString clsCryptoAPIandCompression::ValidateString_KeyPair(const QString& text) {
    m_error.clear();
    return signOrValidate(textBytes(text), false) ? text : QString();
}

// Each provider name is followed by " 0\r\n". A listing failure returns a fixed message instead of
// names.
QString clsCryptoAPIandCompression::ListAvailableProviders() {
    m_error.clear();
    QStringList names;
    if (listCryptoProviders(names) != CryptStatus::Ok)
        return QStringLiteral("Function supposedly only supported in Windows 98 and Windows 2000.");
    QString out;
    for (const QString& name : names)
        out += name + QStringLiteral(" 0\r\n");
    return out;
}

// ---- compression ----

// Compression raises nothing: a file fault becomes zlib's status.
int clsCryptoAPIandCompression::compressionFileFault() {
    // readWhole stores 7 for an oversized file, which becomes Z_MEM_ERROR; any other file fault
    // becomes Z_ERRNO. m_error is cleared so compression leaves no error set.
    const int st = m_error.number == 7 ? Z_MEM_ERROR : Z_ERRNO;
    m_error.clear();
    return st;
}

// For size 1000 this is 1000 + 10 + 12 = 1022. For size 50 it is 62.5, and round-half-even gives
// 62.
qint64 clsCryptoAPIandCompression::CompressionCapacity(qint64 size) {
    // Double arithmetic and round-half-even, exactly as the size has always been computed, so a
    // buffer that fits here fits for every peer using the same rule.
    const double v = double(size) + double(size) * 0.01 + 12.0;
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(v);
    std::fesetround(saved);
    return qint64(r);
}

int clsCryptoAPIandCompression::CompressByteArray(QByteArray& theData, qint16 compressionLevel) {
    m_error.clear();
    const qint64 size = theData.size();
    if (size > kMaxDataBytes)
        return Z_MEM_ERROR;
    // The sizes are recorded before compressing, so m_decompressedSize holds the input size even
    // if compress2 fails.
    m_decompressedSize = qint32(size);
    const qint64 capacity = CompressionCapacity(size);
    // One spare byte is allocated, but compress2 is offered only capacity bytes.
    QByteArray buffer(qsizetype(capacity + 1), '\0');
    uLongf destLen = uLongf(capacity);
    const int st = compress2(reinterpret_cast<Bytef*>(buffer.data()), &destLen,
                             reinterpret_cast<const Bytef*>(theData.constData()), uLong(size), compressionLevel);
    // On failure theData keeps its input and the zlib status is returned.
    if (st != Z_OK)
        return st;
    buffer.truncate(qsizetype(destLen));
    theData = buffer;
    m_compressedSize = qint32(destLen);
    return Z_OK;
}

// The string is compressed as UTF-8, so the size needed later to decompress it is its byte count
// (m_decompressedSize), not its character count.
int clsCryptoAPIandCompression::CompressString(QString& theData, qint16 compressionLevel) {
    QByteArray bytes = textBytes(theData);
    const int st = CompressByteArray(bytes, compressionLevel);
    if (st == Z_OK)
        theData = binaryString(bytes);
    return st;
}

int clsCryptoAPIandCompression::DecompressByteArray(QByteArray& theData, qint32 originalSize) {
    m_error.clear();
    m_decompressedSize = originalSize;
    m_compressedSize = qint32(theData.size());
    // A negative size cannot be a stored length and is refused as a buffer error.
    if (originalSize < 0)
        return Z_BUF_ERROR;
    // Output up to the capacity for originalSize is accepted, so a stream a little longer than
    // originalSize still succeeds here; only DecompressFile checks the exact size.
    const qint64 capacity = CompressionCapacity(originalSize);
    if (capacity > kMaxDataBytes)
        return Z_MEM_ERROR;
    QByteArray out;
    // On any failure theData keeps the compressed bytes.
    const int st = boundedUncompress(theData, capacity, out);
    if (st == Z_OK)
        theData = out;
    return st;
}

int clsCryptoAPIandCompression::DecompressString(QString& theData, qint32 originalSize) {
    m_error.clear();
    QByteArray bytes;
    // Characters above 0xFF cannot be compressed bytes, so the string is refused as bad data.
    if (!binaryBytes(theData, bytes))
        return Z_DATA_ERROR;
    const int st = DecompressByteArray(bytes, originalSize);
    if (st == Z_OK)
        theData = bytesText(bytes);
    return st;
}

int clsCryptoAPIandCompression::CompressFile(const QString& filePathIn, const QString& filePathOut,
                                             qint16 compressionLevel) {
    QByteArray data;
    if (!readWhole(filePathIn, data))
        return compressionFileFault();
    m_error.clear();
    // The size is taken before CompressByteArray replaces data with the compressed bytes.
    const quint32 size = quint32(data.size());
    const int st = CompressByteArray(data, compressionLevel);
    if (st != Z_OK)
        return st;
    QByteArray out;
    out.reserve(4 + data.size());
    // The file is the 4-byte uncompressed size followed by the compressed stream; a 1000-byte file
    // gives the prefix for 1000, then the stream.
    putU32(out, size);
    out.append(data);
    if (!writeWhole(filePathOut, out)) {
        m_error.clear();
        return Z_ERRNO;
    }
    return Z_OK;
}

int clsCryptoAPIandCompression::DecompressFile(const QString& filePathIn, const QString& filePathOut) {
    QByteArray file;
    if (!readWhole(filePathIn, file))
        return compressionFileFault();
    m_error.clear();
    // Fewer than 4 bytes cannot hold the size prefix.
    if (file.size() < 4)
        return Z_DATA_ERROR;
    const quint32 size = getU32(file, 0);
    // A size the 32-bit field cannot hold as a positive number is more than we ever wrote.
    if (size > quint32(kMaxDataBytes))
        return Z_MEM_ERROR;
    // Everything after the prefix is the compressed stream.
    QByteArray data = file.mid(4);
    const int st = DecompressByteArray(data, qint32(size));
    if (st != Z_OK)
        return st;
    // The prefix is the exact size that was compressed; anything else means a damaged file.
    if (quint32(data.size()) != size)
        return Z_DATA_ERROR;
    if (!writeWhole(filePathOut, data)) {
        m_error.clear();
        return Z_ERRNO;
    }
    return Z_OK;
}

} // namespace orvi
