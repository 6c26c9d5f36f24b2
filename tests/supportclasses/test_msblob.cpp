/*
 * Checks the RSA key blob and simple blob encoders and decoders byte by byte against fixed
 * layouts, round trips and damaged blobs that must be refused with a given status. fillKey builds
 * one key whose fields carry recognisable fill bytes, so each field's offset in an encoded blob
 * can be checked by its fill value. The hostile cases start from a valid private blob and change
 * one byte or cut it short, each expecting the status decodeKeyBlob returns for that flaw.
 */
#include "platform/cryptoservice.h"
#include "platform/msblob.h"

#include <gtest/gtest.h>

using namespace orvi;
using namespace orvi::msblob;

namespace {

// A 1024-bit key's numbers are only copied here, so any bytes of the right widths will do.
void fillKey(RsaKeyMaterial& m, quint32 alg) {
    m.algId = alg;
    m.bitLength = 1024;
    m.publicExponent = 65537;
    // 128 bytes is 1024 / 8, the width of a 1024-bit modulus field; the primes, CRT exponents and
    // coefficient are half that, and the private exponent is full width.
    m.modulus = QByteArray(128, '\x11');
    m.modulus[0] = '\x81';   // most significant byte
    m.modulus[127] = '\x0F'; // least significant (odd)
    m.prime1 = QByteArray(64, '\x22');
    m.prime2 = QByteArray(64, '\x33');
    m.exponent1 = QByteArray(64, '\x44');
    m.exponent2 = QByteArray(64, '\x55');
    m.coefficient = QByteArray(63, '\x66'); // shorter than its field: padded with zeros
    m.privateExponent = QByteArray(128, '\x77');
}

} // namespace

TEST(KeyBlobLayout, PublicBlobOf1024BitExchangeKeyIs148BytesHeaderFirstModulusLittleEndian) {
    RsaKeyMaterial m;
    fillKey(m, kAlgRsaKeyExchange);
    const QByteArray blob = encodePublicKeyBlob(m);
    // 148 is the 20-byte header (type, version, algorithm, magic, bit length, exponent) plus the
    // 128-byte modulus.
    ASSERT_EQ(blob.size(), 148);
    // The bit length 1024 is 0x400 and the exponent 65537 is 0x10001, both written low byte first
    // as 00040000 and 01000100.
    EXPECT_EQ(blob.left(20).toHex(), "06020000" "00a40000" "52534131" "00040000" "01000100");
    EXPECT_EQ(quint8(blob[20]), 0x0F); // modulus least significant byte first
    EXPECT_EQ(quint8(blob[147]), 0x81);
}

TEST(KeyBlobLayout, PrivateBlobOf1024BitSignatureKeyIs596BytesWithFieldsInOrder) {
    RsaKeyMaterial m;
    fillKey(m, kAlgRsaSign);
    const QByteArray blob = encodePrivateKeyBlob(m);
    // 596 = 20 header + 128 modulus + five 64-byte fields (two primes, two exponents, coefficient)
    // + 128 private exponent.
    ASSERT_EQ(blob.size(), 596);
    EXPECT_EQ(blob.left(12).toHex(), "07020000" "00240000" "52534132");
    // Each offset steps over the header and modulus, then 64 bytes per field; 20 + 128 + 4 * 64 is
    // where the coefficient starts.
    EXPECT_EQ(quint8(blob[20 + 128]), 0x22);            // prime1
    EXPECT_EQ(quint8(blob[20 + 128 + 64]), 0x33);       // prime2
    EXPECT_EQ(quint8(blob[20 + 128 + 4 * 64]), 0x66);   // coefficient
    // The 63-byte coefficient is stored low byte first, so its zero padding lands in the last byte
    // of its field, the most significant.
    EXPECT_EQ(quint8(blob[20 + 128 + 5 * 64 - 1]), 0);  // its padding byte
    EXPECT_EQ(quint8(blob[20 + 128 + 5 * 64]), 0x77);   // private exponent
}

TEST(KeyBlobLayout, DecodeReadsBackWhatEncodeWrote) {
    RsaKeyMaterial m;
    fillKey(m, kAlgRsaSign);
    RsaKeyMaterial back;
    ASSERT_EQ(decodeKeyBlob(encodePrivateKeyBlob(m), back), CryptStatus::Ok);
    EXPECT_EQ(back.algId, kAlgRsaSign);
    EXPECT_EQ(back.bitLength, 1024u);
    EXPECT_EQ(back.publicExponent, 65537u);
    EXPECT_EQ(back.modulus, m.modulus);
    // Decoding returns the full 64-byte field, so the padding comes back as a leading zero on the
    // big-endian number.
    EXPECT_EQ(back.coefficient, QByteArray(1, '\0') + m.coefficient);
    EXPECT_EQ(back.privateExponent, m.privateExponent);
}

TEST(KeyBlobLayout, NumberWiderThanItsFieldIsNotEncoded) {
    RsaKeyMaterial m;
    fillKey(m, kAlgRsaKeyExchange);
    m.modulus.prepend('\x01');
    // A 129-byte modulus does not fit the 128 bytes a 1024-bit key allows, and the encoder returns
    // an empty blob rather than a cut one.
    EXPECT_TRUE(encodePublicKeyBlob(m).isEmpty());
}

TEST(KeyBlobLayout, SimpleBlobHeaderNamesRc4AndTheWrappingKeyThenReversedKey) {
    const QByteArray enc = QByteArray::fromHex("0102030405");
    const QByteArray blob = encodeSimpleBlob(kAlgRc4, kAlgRsaKeyExchange, enc);
    // A 12-byte header (type and version, the key's algorithm, the wrapping key's algorithm) then
    // the key reversed: 0102030405 is stored as 0504030201, and decoding reverses it back.
    EXPECT_EQ(blob.toHex(), "01020000" "01680000" "00a40000" "0504030201");
    quint32 s = 0, w = 0;
    QByteArray back;
    ASSERT_EQ(decodeSimpleBlob(blob, s, w, back), CryptStatus::Ok);
    EXPECT_EQ(s, kAlgRc4);
    EXPECT_EQ(w, kAlgRsaKeyExchange);
    EXPECT_EQ(back, enc);
}

struct HostileBlob {
    const char* what;
    int offset;     // byte to change (-1: none)
    quint8 value;
    int truncateTo; // -1: keep length
    quint32 status;
};

class HostileKeyBlob : public ::testing::TestWithParam<HostileBlob> {};

TEST_P(HostileKeyBlob, IsRefusedWithItsStatus) {
    RsaKeyMaterial m;
    fillKey(m, kAlgRsaKeyExchange);
    QByteArray blob = encodePrivateKeyBlob(m);
    const HostileBlob& c = GetParam();
    // The byte change comes before truncation; each case below does only one of the two.
    if (c.offset >= 0)
        blob[c.offset] = char(c.value);
    if (c.truncateTo >= 0)
        blob.truncate(c.truncateTo);
    RsaKeyMaterial out;
    EXPECT_EQ(decodeKeyBlob(blob, out), c.status) << c.what;
}

// Offsets follow the header: byte 0 is the blob type, 1 the version, 5 a byte of the algorithm id,
// 11 the last magic byte, 13 and 15 bytes of the bit length, 16 the lowest exponent byte, 20 the
// lowest modulus byte; e.g. byte 13 set to 1 turns 00 04 00 00 (1024) into 00 01 00 00 (256), and
// 0x0F to 0x10 makes the modulus even.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileKeyBlob,
    ::testing::Values(HostileBlob{"empty", -1, 0, 0, CryptStatus::BadData},
                      HostileBlob{"header only", -1, 0, 8, CryptStatus::BadData},
                      HostileBlob{"one byte short", -1, 0, 595, CryptStatus::BadData},
                      HostileBlob{"short modulus", -1, 0, 100, CryptStatus::BadData},
                      HostileBlob{"blob type 9", 0, 9, -1, CryptStatus::BadType},
                      HostileBlob{"version 3", 1, 3, -1, CryptStatus::BadVersion},
                      HostileBlob{"algorithm not RSA", 5, 0x66, -1, CryptStatus::BadAlgId},
                      HostileBlob{"magic RSA1 on private blob", 11, 0x31, -1, CryptStatus::BadData},
                      HostileBlob{"bit length 4 GB", 15, 0xFF, -1, CryptStatus::BadData},
                      HostileBlob{"bit length 256", 13, 0x01, -1, CryptStatus::BadData},
                      HostileBlob{"even exponent", 16, 0x00, -1, CryptStatus::BadData},
                      HostileBlob{"even modulus", 20, 0x10, -1, CryptStatus::BadData}));

TEST(KeyBlobLayout, SimpleBlobTooShortOrOfAnotherTypeIsRefused) {
    quint32 s = 0, w = 0;
    QByteArray enc;
    EXPECT_EQ(decodeSimpleBlob(QByteArray(), s, w, enc), CryptStatus::BadData);
    // Twelve header bytes with no key bytes are too short, while the same header with blob type 6
    // and one key byte is refused as BadType.
    EXPECT_EQ(decodeSimpleBlob(QByteArray::fromHex("010200000168000000a40000"), s, w, enc), CryptStatus::BadData);
    EXPECT_EQ(decodeSimpleBlob(QByteArray::fromHex("060200000168000000a4000001"), s, w, enc), CryptStatus::BadType);
}
