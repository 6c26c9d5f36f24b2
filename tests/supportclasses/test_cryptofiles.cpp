// The file forms: layouts with their trailers, round trips, and damaged or hostile files, which
// must give an error and leave the destination as it was.
#include "cryptofixture.h"

#include <QFileInfo>

using namespace orvi;
using orvi::test::CryptoTest;
using orvi::test::randomBytes;
using orvi::test::readFile;
using orvi::test::writeFile;

namespace {
const QString kPassword = QStringLiteral("Cataract-OD");
// Written into the destination before a call that must fail, so expectDestinationKept can tell an
// untouched file from one that was rewritten.
const QByteArray kOldDest = "previous contents";
} // namespace

class CryptoFiles : public CryptoTest {
protected:
    void SetUp() override {
        CryptoTest::SetUp();
        // Each test gets fresh paths from the fixture's file(): src is the input, enc the
        // encrypted or signed result, and out the decryption or validation target.
        src = file(QStringLiteral("source.bin"));
        enc = file(QStringLiteral("encrypted.bin"));
        out = file(QStringLiteral("out.bin"));
    }
    // The destination of a failing call must keep its old contents.
    void expectDestinationKept() {
        // This fails unless out still holds exactly kOldDest, and the second check fails if an
        // out.tmp sibling was left behind by the failed call.
        EXPECT_EQ(readFile(out), kOldDest);
        EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral(".tmp")));
    }
    QString src, enc, out;
};

TEST_F(CryptoFiles, EncryptedFileIsDataThenSaltStringThenItsLength) {
    clsCryptoAPIandCompression c;
    ASSERT_TRUE(c.SessionStart());
    // Three payloads go through the same trailer: empty data, a short string and 1 MiB of seeded
    // random bytes.
    for (const QByteArray& plain : {QByteArray(), QByteArray("pachymetry"), randomBytes(1 << 20, 3)}) {
        writeFile(src, plain);
        ASSERT_TRUE(c.EncryptFile(src, enc, kPassword));
        const QByteArray e = readFile(enc);
        const QByteArray salt = c.ValueSALT();
        // The ciphertext keeps the plain length, then come the salt and one byte giving the salt
        // length; e.g. the 10-byte "pachymetry" with an n-byte salt makes a file of 10 + n + 1
        // bytes.
        ASSERT_EQ(e.size(), plain.size() + salt.size() + 1);
        EXPECT_EQ(quint8(e.back()), salt.size());
        EXPECT_EQ(e.mid(plain.size(), salt.size()), salt);

        c.ValueSALT(QByteArray()); // the file carries its salt
        ASSERT_TRUE(c.DecryptFile(enc, out, kPassword)) << c.lastError().description.toStdString();
        EXPECT_EQ(readFile(out), plain);
        // DecryptFile put the salt it read from the trailer back into ValueSALT.
        EXPECT_EQ(c.ValueSALT(), salt);
    }
}

TEST_F(CryptoFiles, MissingSourceIsFileNotFoundAndNothingIsCreated) {
    clsCryptoAPIandCompression c;
    ASSERT_TRUE(c.SessionStart());
    EXPECT_FALSE(c.EncryptFile(file(QStringLiteral("nope")), enc, kPassword));
    EXPECT_EQ(c.lastError().number, 53u);
    EXPECT_EQ(c.lastError().description, "File not found");
    EXPECT_FALSE(QFileInfo::exists(enc));
    // The source path is checked too, so the failing call must not create the file it was asked to
    // read.
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("nope"))));
}

struct DamagedFile {
    const char* what;
    QByteArray bytes;
};

// Each DamagedFile case runs as its own test through the password form and both key-pair forms.
class DamagedEncryptedFile : public CryptoFiles, public ::testing::WithParamInterface<DamagedFile> {};

TEST_P(DamagedEncryptedFile, EveryFormRefusesItAndKeepsTheDestination) {
    clsCryptoAPIandCompression c;
    // A key pair is set up so that the key-pair forms have a key to use, and the same damaged
    // bytes then reach all three forms.
    startWithKeyPair(c, false);
    writeFile(src, GetParam().bytes);
    // Written only once, so each of the three calls below must leave it untouched in turn.
    writeFile(out, kOldDest);

    EXPECT_FALSE(c.DecryptFile(src, out, kPassword)) << GetParam().what;
    // lastError() is used as a truth value: only whether some error is set matters, not which.
    EXPECT_TRUE(c.lastError());
    expectDestinationKept();
    EXPECT_FALSE(c.DecryptFile_KeyPair(src, out)) << GetParam().what;
    EXPECT_TRUE(c.lastError());
    expectDestinationKept();
    EXPECT_FALSE(c.ValidateFile_KeyPair(src, out)) << GetParam().what;
    EXPECT_TRUE(c.lastError());
    expectDestinationKept();
}

// Worked cases: "ab\xC8" claims a 200-byte trailer with only 2 bytes before it; "abc\xFF\xFF\0"
// ends in the zero long-form marker with a 65535 length over 3 data bytes; "\x01\0" has the marker
// but only one byte where the two-byte length belongs; in the session-key case the length byte 13
// covers exactly the 13 bytes before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedEncryptedFile,
    ::testing::Values(DamagedFile{"empty file", QByteArray()},
                      DamagedFile{"length byte larger than the file", QByteArray("ab\xC8", 3)},
                      DamagedFile{"length byte only", QByteArray(1, '\xFF')},
                      DamagedFile{"zero length byte", QByteArray("abc\0", 4)},
                      DamagedFile{"long form claiming 65535 bytes", QByteArray("abc\xFF\xFF\0", 6)},
                      DamagedFile{"long form too short", QByteArray("\x01\0", 2)},
                      DamagedFile{"truncated session key blob",
                                  QByteArray("data") + QByteArray::fromHex("010200000168000000a4000001") + char(13)},
                      DamagedFile{"random trailer", randomBytes(300, 11) + char(200)}));

TEST_F(CryptoFiles, WrongSaltInTheTrailerIsRefusedBeforeAnythingIsWritten) {
    clsCryptoAPIandCompression c;
    ASSERT_TRUE(c.SessionStart());
    // 20 salt bytes cannot be a salt of this key: the decryption stops at the salt.
    writeFile(src, QByteArray("ciphertext") + QByteArray(20, 's') + char(20));
    writeFile(out, kOldDest);
    // The file is 10 + 20 + 1 bytes with a well-formed one-byte trailer, so the refusal comes from
    // the salt itself, and it must carry BadData.
    EXPECT_FALSE(c.DecryptFile(src, out, kPassword));
    EXPECT_EQ(c.lastError().number, CryptStatus::BadData);
    expectDestinationKept();
}

TEST_F(CryptoFiles, KeyPairFileCarriesTheSessionKeyBlobAndDecrypts) {
    clsCryptoAPIandCompression c;
    startWithKeyPair(c, true);
    const QByteArray plain = randomBytes(5000, 5);
    writeFile(src, plain);
    ASSERT_TRUE(c.EncryptFile_KeyPair(src, enc));
    const QByteArray e = readFile(enc);
    // The trailer is the 140-byte session key blob plus its length byte; 140 is the 12-byte simple
    // blob header plus 128 bytes of wrapped key.
    ASSERT_EQ(e.size(), plain.size() + 140 + 1);
    EXPECT_EQ(quint8(e.back()), 140);
    EXPECT_EQ(e.mid(plain.size(), 140), c.ValueSessionKey());
    // Clearing the session key makes DecryptFile_KeyPair take it from the trailer, as DecryptFile
    // takes the salt.
    c.ValueSessionKey(QByteArray());
    ASSERT_TRUE(c.DecryptFile_KeyPair(enc, out));
    EXPECT_EQ(readFile(out), plain);
}

TEST_F(CryptoFiles, SignedFileIsDataSignatureLengthAndChecksIntoTheDestination) {
    clsCryptoAPIandCompression c;
    startWithKeyPair(c, false);
    const QByteArray plain = "Report: AL 23.40 mm, IOL 21.5 D";
    writeFile(src, plain);
    ASSERT_TRUE(c.SignFile_KeyPair(src, enc));
    const QByteArray s = readFile(enc);
    // A signed file keeps the data in the clear, then the 128-byte signature and one length byte,
    // so left() of the file is the original data.
    ASSERT_EQ(s.size(), plain.size() + 128 + 1);
    EXPECT_EQ(s.left(plain.size()), plain);
    EXPECT_EQ(s.mid(plain.size(), 128), c.ValueSignature());
    // Validation writes only the data part, without the trailer, into out.
    ASSERT_TRUE(c.ValidateFile_KeyPair(enc, out));
    EXPECT_EQ(readFile(out), plain);

    // One changed digit: a bad signature, and the destination is not touched.
    QByteArray tampered = s;
    // Changing one data byte changes the hash, so the stored signature no longer matches.
    tampered[9] = '4';
    writeFile(enc, tampered);
    writeFile(out, kOldDest);
    EXPECT_FALSE(c.ValidateFile_KeyPair(enc, out));
    EXPECT_EQ(c.lastError().number, CryptStatus::BadSignature);
    expectDestinationKept();
}

TEST_F(CryptoFiles, KeysAbove1944BitsUseTheLongTrailer) {
    clsCryptoAPIandCompression c;
    // At 2048 bits the session key blob is 12 + 256 = 268 bytes, more than one length byte can
    // hold.
    startWithKeyPair(c, true, 2048);
    const QByteArray plain = "long trailer";
    writeFile(src, plain);
    ASSERT_TRUE(c.EncryptFile_KeyPair(src, enc));
    QByteArray e = readFile(enc);
    ASSERT_EQ(e.size(), plain.size() + 268 + 3);
    // 268 is 0x010C, stored low byte first as 0c 01 before the marker.
    EXPECT_EQ(e.right(3).toHex(), "0c0100"); // 268, then the zero marker
    ASSERT_TRUE(c.DecryptFile_KeyPair(enc, out));
    EXPECT_EQ(readFile(out), plain);

    ASSERT_TRUE(c.Generate_KeyPair(false));
    ASSERT_TRUE(c.SignFile_KeyPair(src, enc));
    e = readFile(enc);
    // The 256-byte signature is 0x0100, also past one byte, so it is written as 00 01 followed by
    // the zero marker.
    ASSERT_EQ(e.size(), plain.size() + 256 + 3);
    EXPECT_EQ(e.right(3).toHex(), "000100");
    ASSERT_TRUE(c.ValidateFile_KeyPair(enc, out));
    EXPECT_EQ(readFile(out), plain);
}

TEST_F(CryptoFiles, UnwritableDestinationIsAnAccessError) {
    clsCryptoAPIandCompression c;
    ASSERT_TRUE(c.SessionStart());
    writeFile(src, "x");
    // The folder does not exist, so the destination cannot be opened and the call must fail with
    // the access error number and text.
    EXPECT_FALSE(c.EncryptFile(src, file(QStringLiteral("no/such/folder/out.bin")), kPassword));
    EXPECT_EQ(c.lastError().number, 75u);
    EXPECT_EQ(c.lastError().description, "Path/File access error");
}

TEST_F(CryptoFiles, MutatedKeyBlobsNeverCrashTheImport) {
    clsCryptoAPIandCompression c;
    startWithKeyPair(c, true);
    // Export fills both blobs, the private one under kPassword; each round below mutates a copy
    // and imports it into the same object.
    ASSERT_TRUE(c.Export_KeyPair(kPassword));
    const QByteArray pub = c.ValuePublicKey();
    const QByteArray priv = c.ValuePublicPrivateKey();
    QRandomGenerator gen(42);
    int accepted = 0;
    for (int i = 0; i < 300; ++i) {
        QByteArray blob = (i % 2) ? pub : priv;
        // One to four random byte edits per blob; every seventh round then also truncates it to a
        // random shorter length, possibly zero.
        const int edits = 1 + int(gen.bounded(4));
        for (int k = 0; k < edits; ++k)
            blob[int(gen.bounded(int(blob.size())))] = char(gen.bounded(256));
        if (i % 7 == 0)
            blob.truncate(int(gen.bounded(int(blob.size()))));
        // Odd rounds import the public blob alone, even rounds the private blob with the password;
        // with 150 rounds of each, the bound holds only if some mutated blobs are refused.
        if (i % 2) {
            c.ValuePublicKey(blob);
            accepted += c.Import_KeyPair() ? 1 : 0;
        } else {
            c.ValuePublicPrivateKey(blob);
            accepted += c.Import_KeyPair(kPassword, true) ? 1 : 0;
        }
    }
    // A changed modulus byte still makes a valid public key; a changed private blob never passes.
    EXPECT_LT(accepted, 150);
}
