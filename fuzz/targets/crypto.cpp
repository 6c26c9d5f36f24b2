// Decryption, key-blob import and decompression fed with bytes as they may arrive in a file or
// from a peer. The first byte picks the path, the rest is the file or buffer:
//   0 password decryption of a byte array (salt string and password taken from the front)
//   1 an encrypted file with its salt trailer          2 a key-pair file with its session-key blob
//   3 a public-key blob, 4 a private-key blob (password from the front), 5 a session-key blob
//   6 a compressed buffer with its 4-byte little-endian size, 7 a compressed file
// Checked: nothing crashes or allocates without bound (libFuzzer's malloc limit); a failure sets
// lastError (decryption) or a zlib status (decompression) and leaves the data as it was and the
// destination file unwritten; a success keeps the sizes the formats promise; a key blob that
// decodes encodes back to the same bytes.
// One key-exchange pair is made when the target starts, in a key container in a temporary folder
// in memory (/dev/shm where there is one), and one object with its own session takes the imports;
// no key is generated and no session opened per input.
// fuzz-links: orvi_support
// fuzz-max-len: 4096
#include "common/uiservices.h"
#include "fuzzcheck.h"
#include "memoryfolder.h"
#include "platform/cryptoservice.h"
#include "platform/msblob.h"
#include "support/clscryptoapiandcompression.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <zlib.h>

namespace {

using orvi::clsCryptoAPIandCompression;

// Key generation tells the user the key length; nobody is there to read it.
class SilentUi final : public orvi::UiServices {
  public:
    orvi::MsgResult messageBox(const QString&, const QString&, orvi::MsgButtons, orvi::MsgIcon) override {
        return orvi::MsgResult::Ok;
    }
    void beep() override {}
    void sendKeys(const QString&) override {}
    bool openUrl(const QString&) override { return false; }
    QDateTime now() override { return QDateTime(); }
};

struct World {
    SilentUi ui;
    QTemporaryDir dir{fuzz::memoryFolderTemplate()};
    clsCryptoAPIandCompression crypto;
    // Imports go into an object of their own: a key they bring must not replace the held pair.
    clsCryptoAPIandCompression importer;
    QString source, dest;

    World() {
        orvi::setUi(&ui);
        FUZZ_CHECK(dir.isValid());
        orvi::setKeyContainerFolder(dir.filePath(QStringLiteral("containers")));
        FUZZ_CHECK(crypto.SessionStart());
        FUZZ_CHECK(importer.SessionStart());
        crypto.KeyLength(1024);
        FUZZ_CHECK(crypto.Generate_KeyPair(true));
        source = dir.filePath(QStringLiteral("in.bin"));
        dest = dir.filePath(QStringLiteral("out.bin"));
    }
};

World& world() {
    static World w;
    return w;
}

void writeSource(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(f.write(bytes) == bytes.size());
}

// A short string from the front of the input: a length byte and that many bytes.
QByteArray shortBytes(fuzz::Input& in) {
    const std::uint8_t* p = nullptr;
    const std::size_t n = in.take(in.byte() % 32, &p);
    return QByteArray(reinterpret_cast<const char*>(p), qsizetype(n));
}

void checkDecryptedFile(World& w, bool ok, qsizetype maxSize) {
    const clsCryptoAPIandCompression& c = w.crypto;
    if (ok) {
        FUZZ_CHECK(!c.lastError());
        FUZZ_CHECK(QFileInfo::exists(w.dest));
        FUZZ_CHECK(QFileInfo(w.dest).size() < maxSize);
    } else {
        FUZZ_CHECK(bool(c.lastError()));
        FUZZ_CHECK(!c.lastError().description.isEmpty());
        FUZZ_CHECK(!QFileInfo::exists(w.dest));
    }
}

void checkBlobRoundTrip(const QByteArray& blob) {
    orvi::msblob::RsaKeyMaterial key;
    if (orvi::msblob::decodeKeyBlob(blob, key) != 0) return;
    const bool priv = quint8(blob[0]) == orvi::msblob::kPrivateKeyBlob;
    FUZZ_CHECK(priv == key.hasPrivate());
    const QByteArray again =
        priv ? orvi::msblob::encodePrivateKeyBlob(key) : orvi::msblob::encodePublicKeyBlob(key);
    // The two reserved header bytes are not read, so they do not come back.
    FUZZ_CHECK(again.size() <= blob.size());
    FUZZ_CHECK(again.left(2) == blob.left(2));
    FUZZ_CHECK(again.mid(4) == blob.mid(4, again.size() - 4));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    World& w = world();
    clsCryptoAPIandCompression& c = w.crypto;
    QFile::remove(w.dest);
    fuzz::Input in(data, size);
    const std::uint8_t mode = in.byte() % 8;

    switch (mode) {
    case 0: {
        const QByteArray salt = shortBytes(in);
        const QString password = QString::fromUtf8(shortBytes(in));
        QByteArray bytes(reinterpret_cast<const char*>(in.rest()), qsizetype(in.left()));
        const QByteArray before = bytes;
        c.ValueSALT(salt);
        if (c.DecryptByteArray(bytes, password)) {
            FUZZ_CHECK(!c.lastError());
            FUZZ_CHECK(bytes.size() == before.size());
        } else {
            FUZZ_CHECK(bool(c.lastError()));
            FUZZ_CHECK(bytes == before);
        }
        break;
    }
    case 1:
    case 2: {
        const QString password = QString::fromUtf8(shortBytes(in));
        const QByteArray file(reinterpret_cast<const char*>(in.rest()), qsizetype(in.left()));
        writeSource(w.source, file);
        const bool ok =
            mode == 1 ? c.DecryptFile(w.source, w.dest, password) : c.DecryptFile_KeyPair(w.source, w.dest);
        checkDecryptedFile(w, ok, file.size());
        break;
    }
    case 3:
    case 4:
    case 5: {
        const QString password = mode == 4 ? QString::fromUtf8(shortBytes(in)) : QString();
        const QByteArray blob(reinterpret_cast<const char*>(in.rest()), qsizetype(in.left()));
        checkBlobRoundTrip(blob);
        quint32 sessionAlg = 0, wrapAlg = 0;
        QByteArray encrypted;
        if (orvi::msblob::decodeSimpleBlob(blob, sessionAlg, wrapAlg, encrypted) == 0)
            FUZZ_CHECK(encrypted.size() == blob.size() - orvi::msblob::kSimpleHeaderSize);
        if (mode == 5) {
            // A session key for the held pair, then a byte array to decrypt with it.
            c.ValueSessionKey(blob);
            QByteArray bytes = "data that must stay as it is on failure";
            const QByteArray before = bytes;
            if (c.DecryptByteArray_KeyPair(bytes))
                FUZZ_CHECK(!c.lastError() && bytes.size() == before.size());
            else
                FUZZ_CHECK(bool(c.lastError()) && bytes == before);
            break;
        }
        clsCryptoAPIandCompression& other = w.importer;
        if (mode == 3)
            other.ValuePublicKey(blob); // each of the two clears the other
        else
            other.ValuePublicPrivateKey(blob);
        if (!other.Import_KeyPair(password.isEmpty() && mode == 4 ? QStringLiteral("x") : password))
            FUZZ_CHECK(bool(other.lastError()) && !other.lastError().description.isEmpty());
        else
            FUZZ_CHECK(!other.lastError());
        break;
    }
    case 6: {
        const qint32 claimed = qint32(quint32(in.word()) | (quint32(in.word()) << 16));
        QByteArray bytes(reinterpret_cast<const char*>(in.rest()), qsizetype(in.left()));
        const QByteArray before = bytes;
        const int st = c.DecompressByteArray(bytes, claimed);
        if (st == Z_OK) {
            FUZZ_CHECK(claimed >= 0);
            FUZZ_CHECK(bytes.size() <= clsCryptoAPIandCompression::CompressionCapacity(claimed));
            // What came out compresses and comes back the same.
            QByteArray again = bytes;
            FUZZ_CHECK(c.CompressByteArray(again, 6) == Z_OK);
            FUZZ_CHECK(c.DecompressByteArray(again, qint32(bytes.size())) == Z_OK);
            FUZZ_CHECK(again == bytes);
        } else {
            FUZZ_CHECK(bytes == before);
        }
        FUZZ_CHECK(!c.lastError());
        break;
    }
    default: {
        const QByteArray file(reinterpret_cast<const char*>(in.rest()), qsizetype(in.left()));
        writeSource(w.source, file);
        const int st = c.DecompressFile(w.source, w.dest);
        FUZZ_CHECK(!c.lastError());
        if (st == Z_OK) {
            quint32 claimed = 0;
            for (int i = 3; i >= 0; --i)
                claimed = (claimed << 8) | quint8(file[i]);
            FUZZ_CHECK(QFileInfo(w.dest).size() == qint64(claimed));
        } else {
            FUZZ_CHECK(!QFileInfo::exists(w.dest));
        }
        break;
    }
    }
    return 0;
}
