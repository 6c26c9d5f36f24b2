/*
 * Tests the cryptography side of clsCryptoAPIandCompression, with key containers redirected to a
 * temporary folder and message boxes recorded by the fixture. Password encryption is checked
 * against an independent RC4 keyed by the first 16 bytes of the password's SHA-1 plus the salt.
 * Key containers are checked on disk for permissions and for persistence across sessions. Key
 * pairs are covered by generation, export and import, key-pair encryption through a session-key
 * blob, and signatures. Failures are checked by the number, text and source in lastError. Most
 * operations need SessionStart first; without a session they fail with BadUid and leave the data
 * alone.
 */
#include "cryptofixture.h"

#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>

using namespace orvi;
using orvi::test::CryptoTest;
using orvi::test::passwordKey;
using orvi::test::randomBytes;
using orvi::test::readFile;
using orvi::test::referenceRc4;
using orvi::test::writeFile;

namespace {
const QString kPassword = QStringLiteral("orvi-test");
}

TEST(ReferenceRc4, MatchesThePublishedVectors) {
    // Checks the reference RC4 itself before the tests below rely on it.
    EXPECT_EQ(referenceRc4("Key", "Plaintext").toHex(), "bbf316e8d940af0ad3");
    EXPECT_EQ(referenceRc4("Wiki", "pedia").toHex(), "1021bf0420");
    EXPECT_EQ(referenceRc4("Secret", "Attack at dawn").toHex(), "4543cb48deea40ac797757fb1333");
}

// ---- password encryption ----

TEST_F(CryptoTest, PasswordKeyIsTheFirst16BytesOfSha1AndNoSaltAddsNothing) {
    // Derived with the openssl command line: key = SHA-1("orvi-test")[0..15], RC4 of the text.
    clsCryptoAPIandCompression c;
    ASSERT_TRUE(c.SessionStart());
    QByteArray data = QByteArray::fromHex("ab4ac6ecebaf792a1150d46145cb");
    // A lone NUL stands for a zero-length salt, so the key is just the 16 bytes from the password.
    c.ValueSALT(QByteArray(1, '\0')); // the salt string of a key whose salt length is 0
    ASSERT_TRUE(c.DecryptByteArray(data, kPassword));
    EXPECT_EQ(data, "Hello, clinic!");
    EXPECT_EQ(passwordKey(kPassword.toUtf8()).toHex(), "97e4059ab7442c848e10fcbb43e4a876");
}

TEST_F(CryptoTest, EncryptionDrawsAnElevenByteSaltThatExtendsTheKey) {
    clsCryptoAPIandCompression c;
    ASSERT_TRUE(c.SessionStart());
    const QByteArray plain = "Axial length 23.40 mm";
    QByteArray data = plain;
    ASSERT_TRUE(c.EncryptByteArray(data, kPassword));
    const QByteArray salt = c.ValueSALT();
    // 11 drawn bytes plus a terminating NUL; only the first 11 join the key, making it 16 + 11 =
    // 27 bytes.
    ASSERT_EQ(salt.size(), 12);
    EXPECT_EQ(salt.back(), '\0');
    EXPECT_EQ(data, referenceRc4(passwordKey(kPassword.toUtf8()) + salt.left(11), plain));
    // A second encryption gets another salt and so another key stream.
    QByteArray again = plain;
    ASSERT_TRUE(c.EncryptByteArray(again, kPassword));
    // Each encryption draws a new salt, so the same text and password give different output.
    EXPECT_NE(c.ValueSALT(), salt);
    EXPECT_NE(again, data);
}

TEST_F(CryptoTest, StringRoundTripNeedsTheSaltOfTheEncryption) {
    clsCryptoAPIandCompression c;
    ASSERT_TRUE(c.SessionStart());
    const QString text = QStringLiteral("Müller, Łucja — OD 23.40 mm");
    // The salt drawn here stays in ValueSALT, and DecryptString below reads it from there.
    const QString enc = c.EncryptString(text, kPassword);
    ASSERT_FALSE(c.lastError());
    EXPECT_NE(enc, text);
    for (QChar ch : enc)
        EXPECT_LE(ch.unicode(), 0xFF); // one byte per character
    EXPECT_EQ(c.DecryptString(enc, kPassword), text);

    const QByteArray salt = c.ValueSALT();
    // A wrong password is not reported here; it only yields other text.
    EXPECT_NE(c.DecryptString(enc, QStringLiteral("wrong")), text);

    // An empty salt is refused before decryption, with an empty result.
    c.ValueSALT(QByteArray());
    EXPECT_TRUE(c.DecryptString(enc, kPassword).isEmpty());
    EXPECT_EQ(c.lastError().number, CryptStatus::InvalidParameter);
    EXPECT_EQ(c.lastError().description, "DLL error code shown above. Could not set the SALT.");

    // A salt longer than a key can take is refused as BadData.
    c.ValueSALT(QByteArray(salt.size() + 5, 'x')); // longer than a key takes
    EXPECT_TRUE(c.DecryptString(enc, kPassword).isEmpty());
    EXPECT_EQ(c.lastError().number, CryptStatus::BadData);
}

TEST_F(CryptoTest, ByteArrayRoundTripsForEmptyAndOneMegabyte) {
    clsCryptoAPIandCompression c;
    ASSERT_TRUE(c.SessionStart());
    for (const QByteArray& plain : {QByteArray(), randomBytes(1 << 20, 7)}) {
        QByteArray data = plain;
        ASSERT_TRUE(c.EncryptByteArray(data, kPassword));
        // RC4 is a stream cipher, so the output is exactly as long as the input.
        EXPECT_EQ(data.size(), plain.size());
        if (!plain.isEmpty()) {
            EXPECT_NE(data, plain);
        }
        ASSERT_TRUE(c.DecryptByteArray(data, kPassword));
        EXPECT_EQ(data, plain);
    }
}

TEST_F(CryptoTest, WithoutASessionEveryOperationRaisesAndLeavesDataAlone) {
    clsCryptoAPIandCompression c;
    QByteArray data = "unchanged";
    EXPECT_FALSE(c.EncryptByteArray(data, kPassword));
    EXPECT_EQ(c.lastError().number, CryptStatus::BadUid);
    EXPECT_EQ(c.lastError().description, "DLL error code shown above. Could not create a Hash Object (CryptCreateHash API)");
    // The error source names the class for every failure.
    EXPECT_EQ(c.lastError().source, "clsCryptoAPIandCompression");
    EXPECT_EQ(data, "unchanged");
    EXPECT_FALSE(c.EncryptByteArray_KeyPair(data));
    EXPECT_EQ(c.lastError().description,
              "DLL error code shown above. Could not create session key for use in key pair encryption");
    EXPECT_EQ(data, "unchanged");

    ASSERT_TRUE(c.SessionStart());
    // An ended session behaves like none: signing fails with BadUid.
    c.SessionEnd();
    EXPECT_FALSE(c.SignByteArray_KeyPair(data));
    EXPECT_EQ(c.lastError().number, CryptStatus::BadUid);
}

// ---- key container ----

TEST_F(CryptoTest, ContainerIsCreatedOwnerOnlyAndKeepsTheKeyPairForTheNextSession) {
    QByteArray signature, publicKey;
    const QByteArray data = "report of 12 December";
    {
        clsCryptoAPIandCompression c;
        startWithKeyPair(c, false);
        ASSERT_TRUE(c.SignByteArray_KeyPair(data));
        signature = c.ValueSignature();
        // Export fills ValuePublicKey, which the second session imports below.
        ASSERT_TRUE(c.Export_KeyPair(kPassword));
        publicKey = c.ValuePublicKey();
    }
    // The container file in the folder the fixture set up.
    const QString path = file(QStringLiteral("containers/NnwkmbHLZJuyswhk.keys"));
    ASSERT_TRUE(QFileInfo::exists(path));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The file is readable and writable by the owner only, and its folder is owner-only too.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path).path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // No temporary file is left beside the container after the session ends.
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".tmp")));

    clsCryptoAPIandCompression again; // opens the existing container
    ASSERT_TRUE(again.SessionStart());
    ASSERT_TRUE(again.SignByteArray_KeyPair(data));
    EXPECT_EQ(again.ValueSignature(), signature); // PKCS #1 v1.5 signatures are deterministic
    // Loading the earlier public key and validating with it confirms that the stored pair is the
    // same one.
    again.ValuePublicKey(publicKey);
    ASSERT_TRUE(again.Import_KeyPair());
    EXPECT_TRUE(again.ValidateByteArray_KeyPair(data));
}

TEST_F(CryptoTest, DamagedContainerFailsTheSessionWithTheAcquireError) {
    QDir().mkpath(file(QStringLiteral("containers")));
    // A short file under the container's name, used as a damaged container.
    orvi::test::writeFile(file(QStringLiteral("containers/NnwkmbHLZJuyswhk.keys")),
                          QByteArray("ORVIKEYC") + QByteArray::fromHex("0100000009000000"));
    clsCryptoAPIandCompression c;
    EXPECT_FALSE(c.SessionStart());
    EXPECT_EQ(c.lastError().number, CryptStatus::KeysetEntryBad);
    // The text is compared exactly, including the double space and the CRLF.
    EXPECT_EQ(c.lastError().description,
              "DLL error code shown above.  Error during CryptAcquireContext for a new key container.\r\n"
              "A container with this name probably already exists.");
}

TEST_F(CryptoTest, ContainerFolderThatCannotBeMadeFailsTheSession) {
    // A plain file where the folder should be makes creating the container folder fail.
    orvi::test::writeFile(file(QStringLiteral("blocker")), "a file where the folder should be");
    setKeyContainerFolder(file(QStringLiteral("blocker/containers")));
    clsCryptoAPIandCompression c;
    EXPECT_FALSE(c.SessionStart());
    EXPECT_EQ(c.lastError().number, CryptStatus::BadKeyset);
    QByteArray data = "x";
    // Because the session never started, later operations fail with BadUid.
    EXPECT_FALSE(c.EncryptByteArray(data, QStringLiteral("pw")));
    EXPECT_EQ(c.lastError().number, CryptStatus::BadUid);
}

// ---- key pairs ----

TEST_F(CryptoTest, GenerateKeyPairTellsTheLengthAndService) {
    clsCryptoAPIandCompression c;
    startWithKeyPair(c, true, 1024);
    // Generation shows exactly one message box, naming the length and the provider.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, QStringLiteral("Using key length of: 1024 using this CSP: Microsoft Enhanced Cryptographic Provider v1.0"))
        << ui.messages[0].text.toStdString();
    EXPECT_EQ(c.KeyLength(), 1024);
}

TEST_F(CryptoTest, GenerateKeyPairWithoutASessionStillNamesTheServiceThenRaises) {
    clsCryptoAPIandCompression c;
    // The message box still appears before the missing session makes generation fail.
    EXPECT_FALSE(c.Generate_KeyPair(true));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, QStringLiteral("Using key length of: 1024 using this CSP: Microsoft Enhanced Cryptographic Provider v1.0"))
        << ui.messages[0].text.toStdString();
    EXPECT_EQ(c.lastError().description, "DLL error code shown above. Could not generate public/private key pair");
    EXPECT_EQ(c.lastError().number, CryptStatus::BadUid);
}

// The provider's default length, so a default signed or key-pair-encrypted file ends in the
// one-byte trailer that a peer reads as the length.
TEST_F(CryptoTest, KeyLengthZeroMeans1024BitsAndTheOneByteTrailer) {
    clsCryptoAPIandCompression c;
    startWithKeyPair(c, false, 0);
    EXPECT_TRUE(ui.messages[0].text.startsWith(QStringLiteral("Using key length of: 1024 ")));
    ASSERT_TRUE(c.Export_KeyPair(kPassword));
    const QByteArray pub = c.ValuePublicKey();
    // The size of the exported public-key blob for a 1024-bit pair.
    ASSERT_EQ(pub.size(), 148);
    EXPECT_EQ(pub.mid(12, 4).toHex(), "00040000");
    EXPECT_EQ(pub.mid(4, 4).toHex(), "00240000"); // signature pair

    const QString src = file(QStringLiteral("plain.txt")), out = file(QStringLiteral("signed.bin"));
    writeFile(src, "report");
    ASSERT_TRUE(c.SignFile_KeyPair(src, out));
    const QByteArray signedFile = readFile(out);
    // 6 bytes of data, a 128-byte signature for 1024 bits, and one trailer byte that holds the
    // signature length, 128.
    ASSERT_EQ(signedFile.size(), 6 + 128 + 1);
    EXPECT_EQ(quint8(signedFile.back()), 128);

    // A second generation in the same session adds an exchange pair for the encryption below.
    ASSERT_TRUE(c.Generate_KeyPair(true));
    ASSERT_TRUE(c.EncryptFile_KeyPair(src, out));
    const QByteArray encrypted = readFile(out);
    ASSERT_EQ(encrypted.size(), 6 + 140 + 1); // SIMPLEBLOB: 12-byte header and 128 key bytes
    // The trailer holds the blob length, 12 + 128 = 140.
    EXPECT_EQ(quint8(encrypted.back()), 140);
}

TEST_F(CryptoTest, UnusableKeyLengthsAreRefused) {
    for (int bits : {-8, 100, 1028 + 1, 70000}) {
        // A fresh object per length keeps each refusal independent.
        clsCryptoAPIandCompression c;
        ASSERT_TRUE(c.SessionStart());
        c.KeyLength(bits);
        EXPECT_FALSE(c.Generate_KeyPair(true)) << bits;
        // Each length in the list is refused with BadFlags and the same text.
        EXPECT_EQ(c.lastError().number, CryptStatus::BadFlags) << bits;
        EXPECT_EQ(c.lastError().description, "DLL error code shown above. Could not generate public/private key pair");
    }
}

TEST_F(CryptoTest, ExportedPairImportsWithItsPasswordOnly) {
    clsCryptoAPIandCompression c;
    startWithKeyPair(c, true);
    ASSERT_TRUE(c.Export_KeyPair(kPassword));
    const QByteArray priv = c.ValuePublicPrivateKey();
    // The size of the password-protected private blob for a 1024-bit pair.
    ASSERT_EQ(priv.size(), 596);
    EXPECT_EQ(priv.left(8).toHex(), "0702000000a40000"); // header stays readable
    EXPECT_NE(priv.mid(8, 4), "RSA2");                    // the rest is encrypted
    // The body decrypts with the password key into a plain private-key blob.
    EXPECT_EQ(referenceRc4(passwordKey(kPassword.toUtf8()), priv.mid(8)).left(4), "RSA2");

    clsCryptoAPIandCompression other;
    ASSERT_TRUE(other.SessionStart());
    other.ValuePublicPrivateKey(priv);
    // Import with the exchange flag; a wrong password makes the decrypted body unreadable and is
    // reported as BadData.
    EXPECT_FALSE(other.Import_KeyPair(QStringLiteral("not the password"), true));
    EXPECT_EQ(other.lastError().number, CryptStatus::BadData);
    EXPECT_EQ(other.lastError().description,
              "DLL error code shown above. Could not import the PublicPrivate key.  Most likely an incorrect "
              "private key password was entered.");
    ASSERT_TRUE(other.Import_KeyPair(kPassword, true));

    // What c encrypts for its exchange pair, other (now holding that pair) decrypts.
    const QString enc = c.EncryptString_KeyPair(QStringLiteral("IOL +21.5 D"));
    ASSERT_FALSE(c.lastError());
    // The session-key blob travels separately from the data; other unwraps it with the private key
    // it has just imported.
    other.ValueSessionKey(c.ValueSessionKey());
    EXPECT_EQ(other.DecryptString_KeyPair(enc), QStringLiteral("IOL +21.5 D"));
}

TEST_F(CryptoTest, StoringOneKeyPropertyEmptiesTheOther) {
    clsCryptoAPIandCompression c;
    c.ValuePublicPrivateKey("private");
    // Setting the public key clears the private one, and the reverse below, so import always uses
    // the most recently stored key.
    c.ValuePublicKey("public");
    EXPECT_TRUE(c.ValuePublicPrivateKey().isEmpty());
    EXPECT_EQ(c.ValuePublicKey(), "public");
    c.ValuePublicPrivateKey("private");
    EXPECT_TRUE(c.ValuePublicKey().isEmpty());
}

TEST_F(CryptoTest, ImportNeedsAKeyProperty) {
    clsCryptoAPIandCompression c;
    ASSERT_TRUE(c.SessionStart());
    // Neither key property is set, so import fails with NoKey.
    EXPECT_FALSE(c.Import_KeyPair());
    EXPECT_EQ(c.lastError().description, "One of the ValueXXXKey properties must hold a valid key");
    EXPECT_EQ(c.lastError().number, CryptStatus::NoKey);
}

TEST_F(CryptoTest, KeyPairEncryptionRoundTripsAndSessionKeyBlobIsASimpleBlob) {
    clsCryptoAPIandCompression c;
    startWithKeyPair(c, true);
    // Empty, one byte, and 1 MiB; each encryption stores its session-key blob in ValueSessionKey.
    for (const QByteArray& plain : {QByteArray(), QByteArray("x"), randomBytes(1 << 20, 9)}) {
        QByteArray data = plain;
        ASSERT_TRUE(c.EncryptByteArray_KeyPair(data));
        const QByteArray blob = c.ValueSessionKey();
        // A 12-byte header plus the session key wrapped by the 1024-bit exchange key, 128 bytes.
        ASSERT_EQ(blob.size(), 12 + 128);
        EXPECT_EQ(blob.left(12).toHex(), "010200000168000000a40000");
        ASSERT_TRUE(c.DecryptByteArray_KeyPair(data));
        EXPECT_EQ(data, plain);
    }
}

TEST_F(CryptoTest, KeyPairEncryptionWithoutAPairOfThatKindRaises) {
    clsCryptoAPIandCompression c;
    startWithKeyPair(c, false); // only a signature pair; Import_KeyPair may switch to exchange
    QByteArray data = "abc";
    ASSERT_TRUE(c.Export_KeyPair(kPassword));
    ASSERT_TRUE(c.Import_KeyPair(QString(), true)); // public key only, kind: exchange
    // With no exchange pair to encrypt for, the call fails with NoKey and the data stays as it
    // was.
    EXPECT_FALSE(c.EncryptByteArray_KeyPair(data));
    EXPECT_EQ(c.lastError().number, CryptStatus::NoKey);
    EXPECT_EQ(c.lastError().description,
              "DLL error code shown above. Could not obtain public key for use in key pair encryption");
    EXPECT_EQ(data, "abc");
}

TEST_F(CryptoTest, SessionKeyBlobForAnotherKeyIsRefusedAndDataKept) {
    clsCryptoAPIandCompression a, b;
    startWithKeyPair(a, true);
    QByteArray data = "for a only";
    ASSERT_TRUE(a.EncryptByteArray_KeyPair(data));
    const QByteArray enc = data;
    // b works in another container folder, so its exchange pair differs from a's.
    setKeyContainerFolder(file(QStringLiteral("other")));
    startWithKeyPair(b, true);
    b.ValueSessionKey(a.ValueSessionKey());
    // b's private key cannot unwrap a's session key: BadData, and the encrypted data is kept.
    EXPECT_FALSE(b.DecryptByteArray_KeyPair(data));
    EXPECT_EQ(b.lastError().number, CryptStatus::BadData);
    EXPECT_EQ(b.lastError().description,
              "DLL error code shown above. Could not import the session key during key pair decryption.  Most "
              "likely an incorrect private key was used, thus it could not decrypt the session key.");
    EXPECT_EQ(data, enc);
}

// ---- signatures ----

TEST_F(CryptoTest, SignatureChecksAndAChangedByteIsABadSignature) {
    clsCryptoAPIandCompression c;
    startWithKeyPair(c, false);
    const QString text = QStringLiteral("AL 23.40 ACD 3.10 LT 4.50");
    // Signing returns the text unchanged and keeps the 128-byte signature in ValueSignature.
    EXPECT_EQ(c.SignString_KeyPair(text), text);
    EXPECT_EQ(c.ValueSignature().size(), 128);
    EXPECT_EQ(c.ValidateString_KeyPair(text), text);

    // One changed digit makes validation return empty text with BadSignature.
    EXPECT_TRUE(c.ValidateString_KeyPair(QStringLiteral("AL 23.41 ACD 3.10 LT 4.50")).isEmpty());
    EXPECT_EQ(c.lastError().number, CryptStatus::BadSignature);
    EXPECT_EQ(c.lastError().description,
              "DLL error code shown above. Bad signature.  This might be because the data has changed, or the "
              "wrong public key was used to check the signature.");

    // An empty signature, a truncated one and one of all 0xFF bytes are each reported as
    // BadSignature.
    for (const QByteArray& sig : {QByteArray(), c.ValueSignature().left(127), QByteArray(128, '\xFF')}) {
        c.ValueSignature(sig);
        EXPECT_FALSE(c.ValidateByteArray_KeyPair(text.toUtf8()));
        EXPECT_EQ(c.lastError().number, CryptStatus::BadSignature);
    }
}

TEST_F(CryptoTest, SigningNeedsTheSignaturePair) {
    clsCryptoAPIandCompression c;
    startWithKeyPair(c, true); // exchange pair only
    // With only an exchange pair, signing fails with NoKey.
    EXPECT_FALSE(c.SignByteArray_KeyPair("data"));
    EXPECT_EQ(c.lastError().number, CryptStatus::NoKey);
    EXPECT_EQ(c.lastError().description, "DLL error code shown above. Could not sign the hash");
}

TEST_F(CryptoTest, ListsTheServiceProvidersOnePerLine) {
    clsCryptoAPIandCompression c;
    const QString list = c.ListAvailableProviders();
    // Each line ends in " 0" and CRLF, including the last.
    EXPECT_TRUE(list.endsWith(QStringLiteral(" 0\r\n")));
    EXPECT_TRUE(list.contains(QStringLiteral("OpenSSL Default Provider 0\r\n"))) << list.toStdString();
    EXPECT_TRUE(list.contains(QStringLiteral("OpenSSL Legacy Provider 0\r\n"))) << list.toStdString();
}

TEST_F(CryptoTest, TwoSessionsShareTheContainerAndNeitherDropsTheOthersKey) {
    // Both open the container before either makes a key: what one stores the other must see, and
    // storing a pair of one kind must keep the pair of the other kind that the other session made.
    clsCryptoAPIandCompression a, b;
    ASSERT_TRUE(a.SessionStart());
    // Both sessions open the container before either has made a key.
    ASSERT_TRUE(b.SessionStart());
    a.KeyLength(1024);
    b.KeyLength(1024);
    ASSERT_TRUE(a.Generate_KeyPair(true));
    ASSERT_TRUE(a.Export_KeyPair(QStringLiteral("pw")));
    // b stores a signature pair after a has stored an exchange pair, and a's pair must survive.
    ASSERT_TRUE(b.Generate_KeyPair(false));

    // a signs with the signature pair that b made after a had opened the container.
    const QByteArray text = "AL 23.40 mm";
    // a signs with the pair that b generated after a had opened the container.
    ASSERT_TRUE(a.SignByteArray_KeyPair(text)) << a.lastError().description.toStdString();
    b.ValueSignature(a.ValueSignature());
    EXPECT_TRUE(b.ValidateByteArray_KeyPair(text));

    // A later session still finds a's exchange pair on disk: what it encrypts, a decrypts.
    clsCryptoAPIandCompression later;
    ASSERT_TRUE(later.SessionStart());
    later.ValuePublicKey(a.ValuePublicKey());
    // The later session imports a's exported public key as an exchange key.
    ASSERT_TRUE(later.Import_KeyPair(QString(), true));
    QByteArray data = "shared container";
    ASSERT_TRUE(later.EncryptByteArray_KeyPair(data)) << later.lastError().description.toStdString();
    a.ValueSessionKey(later.ValueSessionKey());
    // a unwraps the later session's key with the private key that is still in the container.
    ASSERT_TRUE(a.DecryptByteArray_KeyPair(data)) << a.lastError().description.toStdString();
    EXPECT_EQ(data, "shared container");
}
