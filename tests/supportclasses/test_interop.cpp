// Interoperation with the openssl command-line tool: it reads our public-key and private-key
// blobs (MSBLOB), checks our signatures once their bytes are reversed, and makes keys, blobs and
// signatures that we read. The set-up script installs the tool; without it these tests fail, so
// a machine that cannot check what peers read never passes for one that can.
#include "cryptofixture.h"

#include <QProcess>
#include <QStandardPaths>

using namespace orvi;
using orvi::test::CryptoTest;
using orvi::test::passwordKey;
using orvi::test::randomBytes;
using orvi::test::readFile;
using orvi::test::referenceRc4;
using orvi::test::writeFile;

namespace {

// Our blobs and signatures keep numbers least significant byte first, while openssl reads and
// writes signatures most significant byte first; reversing the copy converts either way.
QByteArray reversed(QByteArray b) {
    std::reverse(b.begin(), b.end());
    return b;
}

class OpensslInterop : public CryptoTest {
protected:
    void SetUp() override {
        CryptoTest::SetUp();
        tool = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        // An assertion in SetUp ends the test at once, so no test body runs without the tool.
        ASSERT_FALSE(tool.isEmpty()) << "the openssl command-line tool is not installed "
                                        "(scripts/install-deps.sh installs it)";
    }
    // Runs openssl; returns its standard output, fails the test on a non-zero exit.
    QByteArray run(const QStringList& args, bool expectSuccess = true) {
        QProcess p;
        // Running in the fixture's directory makes openssl's relative names, such as "data.bin",
        // refer to the files the test wrote.
        p.setWorkingDirectory(dir.path());
        p.start(tool, args);
        // Waits up to 60 seconds; a run that times out fails the test, but its exit code and
        // output are still read below.
        EXPECT_TRUE(p.waitForFinished(60000));
        const QByteArray err = p.readAllStandardError();
        if (expectSuccess) {
            // With expectSuccess false a failing exit is not reported here; the caller checks
            // lastExit instead, which each run overwrites.
            EXPECT_EQ(p.exitCode(), 0) << args.join(' ').toStdString() << "\n" << err.toStdString();
        }
        lastExit = p.exitCode();
        return p.readAllStandardOutput();
    }
    QString tool;
    int lastExit = 0;
};

} // namespace

TEST_F(OpensslInterop, OurSignatureReversedVerifiesWithOpensslAndOurPublicBlobIsReadAsMsblob) {
    clsCryptoAPIandCompression c;
    startWithKeyPair(c, false, 1024);
    const QByteArray data = randomBytes(10000, 21);
    ASSERT_TRUE(c.SignByteArray_KeyPair(data));
    ASSERT_TRUE(c.Export_KeyPair(QStringLiteral("pw")));
    writeFile(file("data.bin"), data);
    writeFile(file("sig.bin"), reversed(c.ValueSignature()));
    writeFile(file("pub.blob"), c.ValuePublicKey());

    // Converting our public blob to PEM with -inform MSBLOB shows that openssl parses it, and dgst
    // -verify then needs that PEM.
    run({"rsa", "-pubin", "-inform", "MSBLOB", "-in", "pub.blob", "-pubout", "-out", "pub.pem"});
    // dgst -sha1 -verify checks a PKCS#1 signature over the SHA-1 hash, so our reversed signature
    // must be exactly that form.
    EXPECT_TRUE(run({"dgst", "-sha1", "-verify", "pub.pem", "-signature", "sig.bin", "data.bin"})
                    .contains("Verified OK"));
    // A changed byte fails there too.
    QByteArray changed = data;
    // Flips the low bit of the first byte; expectSuccess is false below because the verification
    // must fail with a non-zero exit.
    changed[0] = char(changed[0] ^ 1);
    writeFile(file("data.bin"), changed);
    run({"dgst", "-sha1", "-verify", "pub.pem", "-signature", "sig.bin", "data.bin"}, false);
    EXPECT_NE(lastExit, 0);
}

TEST_F(OpensslInterop, OurPrivateBlobDecryptedWithThePasswordKeyIsAValidMsblobKey) {
    clsCryptoAPIandCompression c;
    startWithKeyPair(c, true, 1024);
    ASSERT_TRUE(c.Export_KeyPair(QStringLiteral("secret")));
    const QByteArray priv = c.ValuePublicPrivateKey();
    // The first 8 bytes, the blob header, stay plain and the rest is RC4-encrypted under the
    // password key; applying RC4 again with the same key gives the plain MSBLOB that openssl
    // reads.
    const QByteArray plain = priv.left(8) + referenceRc4(passwordKey("secret"), priv.mid(8));
    writeFile(file("priv.blob"), plain);
    writeFile(file("pub.blob"), c.ValuePublicKey());
    // -check also tests that the primes and exponents agree with each other, not only that the
    // layout parses.
    EXPECT_TRUE(run({"rsa", "-inform", "MSBLOB", "-in", "priv.blob", "-check", "-noout"}).contains("RSA key ok"));
    // openssl writes the same blobs from that key, byte for byte.
    run({"rsa", "-inform", "MSBLOB", "-in", "priv.blob", "-outform", "MSBLOB", "-out", "again.blob"});
    run({"rsa", "-inform", "MSBLOB", "-in", "priv.blob", "-pubout", "-outform", "MSBLOB", "-out", "againpub.blob"});
    // Byte equality with openssl's own output shows that field order, widths and padding match in
    // both the private and the public blob.
    EXPECT_EQ(readFile(file("again.blob")), plain);
    EXPECT_EQ(readFile(file("againpub.blob")), c.ValuePublicKey());
}

TEST_F(OpensslInterop, KeyAndSignatureMadeByOpensslAreImportedAndChecked) {
    // The key comes from openssl, so the import must handle a blob we did not write; the
    // big-endian signature is reversed before use.
    run({"genrsa", "-out", "k.pem", "1024"});
    run({"rsa", "-in", "k.pem", "-pubout", "-outform", "MSBLOB", "-out", "k.pub.blob"});
    const QByteArray data = "made elsewhere, checked here";
    writeFile(file("data.bin"), data);
    run({"dgst", "-sha1", "-sign", "k.pem", "-out", "sig.bin", "data.bin"});

    clsCryptoAPIandCompression c;
    ASSERT_TRUE(c.SessionStart());
    c.ValuePublicKey(readFile(file("k.pub.blob")));
    ASSERT_TRUE(c.Import_KeyPair()) << c.lastError().description.toStdString();
    c.ValueSignature(reversed(readFile(file("sig.bin"))));
    EXPECT_TRUE(c.ValidateByteArray_KeyPair(data)) << c.lastError().description.toStdString();
    // One extra byte changes the hash, and the refusal must carry BadSignature rather than some
    // other error.
    EXPECT_FALSE(c.ValidateByteArray_KeyPair(data + "!"));
    EXPECT_EQ(c.lastError().number, CryptStatus::BadSignature);
}

TEST_F(OpensslInterop, SessionKeyBlobOpensWithOpensslAndTheDataWithItsRc4) {
    run({"genrsa", "-out", "k.pem", "1024"});
    run({"rsa", "-in", "k.pem", "-outform", "MSBLOB", "-out", "k.blob"});

    clsCryptoAPIandCompression c;
    ASSERT_TRUE(c.SessionStart());
    c.ValuePublicKey(readFile(file("k.blob"))); // a plain private-key blob imports without a password
    ASSERT_TRUE(c.Import_KeyPair(QString(), true)) << c.lastError().description.toStdString();
    QByteArray data = "session key check";
    const QByteArray plain = data;
    // Encrypts data in place and leaves the wrapped session key blob in ValueSessionKey.
    ASSERT_TRUE(c.EncryptByteArray_KeyPair(data));

    const QByteArray blob = c.ValueSessionKey();
    // Skipping the 12-byte simple blob header leaves the RSA-encrypted key, which pkeyutl needs
    // most significant byte first.
    writeFile(file("key.enc"), reversed(blob.mid(12)));
    const QByteArray key = run({"pkeyutl", "-decrypt", "-inkey", "k.pem", "-in", "key.enc"});
    // The unwrapped key is 16 bytes, the RC4 key that openssl then applies to the data.
    ASSERT_EQ(key.size(), 16);
    writeFile(file("data.enc"), data);
    // RC4 sits in openssl's legacy provider, so both providers are loaded; -K passes the raw key
    // in hex with no derivation.
    const QByteArray opened = run({"enc", "-d", "-rc4", "-K", QString::fromLatin1(key.toHex()), "-in", "data.enc",
                                   "-provider", "legacy", "-provider", "default"});
    EXPECT_EQ(opened, plain);
}

TEST_F(OpensslInterop, PasswordKeyStreamMatchesOpensslRc4) {
    clsCryptoAPIandCompression c;
    ASSERT_TRUE(c.SessionStart());
    const QByteArray plain = randomBytes(4096, 8);
    writeFile(file("plain.bin"), plain);
    // openssl encrypts with these raw key bytes directly, without salt or derivation.
    const QByteArray key = passwordKey("orvi");
    const QByteArray enc = run({"enc", "-rc4", "-K", QString::fromLatin1(key.toHex()), "-in", "plain.bin",
                                "-provider", "legacy", "-provider", "default"});
    QByteArray data = enc;
    // The test relies on DecryptByteArray, with this one-byte zero salt, keying RC4 exactly as
    // passwordKey does, so the plain data returns only if both key streams match.
    c.ValueSALT(QByteArray(1, '\0'));
    ASSERT_TRUE(c.DecryptByteArray(data, QStringLiteral("orvi")));
    EXPECT_EQ(data, plain);
}

TEST_F(OpensslInterop, SignatureOverTheBareHashIsAcceptedAsOlderPeersMakeIt) {
    run({"genrsa", "-out", "k.pem", "1024"});
    run({"rsa", "-in", "k.pem", "-pubout", "-outform", "MSBLOB", "-out", "k.pub.blob"});
    const QByteArray data = "signed without the algorithm identifier";
    writeFile(file("hash.bin"), QCryptographicHash::hash(data, QCryptographicHash::Sha1));
    // pkeyutl -sign pads and signs the 20-byte SHA-1 hash as given, without the algorithm
    // identifier that dgst -sign adds.
    run({"pkeyutl", "-sign", "-inkey", "k.pem", "-in", "hash.bin", "-out", "sig.bin"});

    clsCryptoAPIandCompression c;
    ASSERT_TRUE(c.SessionStart());
    c.ValuePublicKey(readFile(file("k.pub.blob")));
    ASSERT_TRUE(c.Import_KeyPair());
    c.ValueSignature(reversed(readFile(file("sig.bin"))));
    // Validation must accept this bare-hash form as well as the full form, and still refuse
    // changed data.
    EXPECT_TRUE(c.ValidateByteArray_KeyPair(data)) << c.lastError().description.toStdString();
    EXPECT_FALSE(c.ValidateByteArray_KeyPair(data + "."));
}
