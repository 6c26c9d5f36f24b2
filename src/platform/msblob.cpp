/*
 * Converts RSA keys between RsaKeyMaterial, whose numbers are big-endian byte arrays, and blobs
 * whose numbers are fixed-width little-endian fields. Each blob starts with a header of type,
 * version, two zero bytes and a 32-bit algorithm id. A public blob adds magic, bit length, public
 * exponent and modulus. A private blob also carries the primes, CRT exponents, coefficient and
 * private exponent, with field widths derived from the bit length. A simple blob wraps an
 * encrypted session key as header, wrapping algorithm and reversed ciphertext. Decoding checks
 * type, version, algorithm and size before copying fields.
 */
#include "platform/msblob.h"

#include "common/littleendian.h"
#include "platform/cryptoservice.h"

#include <algorithm>

namespace orvi::msblob {

namespace {

void putHeader(QByteArray& out, quint8 type, quint32 algId) {
    out.append(char(type));
    out.append(char(kBlobVersion));
    out.append('\0');
    out.append('\0');
    putU32(out, algId);
}

// Appends a big-endian number as a little-endian field of exactly width bytes; false when the
// number (without leading zeros) is wider than the field.
bool putNumber(QByteArray& out, const QByteArray& bigEndian, int width) {
    // Example: bigEndian 00 01 02 with width 4 gives start 1 and len 2, and appends 02 01 00 00.
    int start = 0;
    while (start < bigEndian.size() && bigEndian[start] == '\0')
        ++start;
    const int len = int(bigEndian.size()) - start;
    if (len > width)
        return false;
    for (int i = bigEndian.size() - 1; i >= start; --i)
        out.append(bigEndian[i]);
    out.append(QByteArray(width - len, '\0'));
    return true;
}

QByteArray takeNumber(const QByteArray& in, int& at, int width) {
    // Does no bounds check; decodeKeyBlob verifies the blob is large enough before calling it.
    QByteArray be = reversed(in.mid(at, width));
    at += width;
    return be;
}

bool isZero(const QByteArray& n) {
    return std::all_of(n.begin(), n.end(), [](char c) { return c == '\0'; });
}

} // namespace

RsaKeyMaterial::~RsaKeyMaterial() {
    // Only the secret fields are wiped; the modulus and exponent are public.
    for (QByteArray* b : {&prime1, &prime2, &exponent1, &exponent2, &coefficient, &privateExponent})
        wipeBytes(*b);
}

// For 1024 bits the modulus takes 128 bytes and each half-size field 64; for 1023 bits the counts
// are the same, because both divisions round up.
int modulusBytes(quint32 bits) { return int((bits + 7) / 8); }
int halfBytes(quint32 bits) { return int((bits + 15) / 16); }
int publicBlobSize(quint32 bits) { return kRsaHeaderSize + modulusBytes(bits); }
int privateBlobSize(quint32 bits) { return kRsaHeaderSize + 2 * modulusBytes(bits) + 5 * halfBytes(bits); }

QByteArray encodePublicKeyBlob(const RsaKeyMaterial& key) {
    QByteArray out;
    out.reserve(publicBlobSize(key.bitLength));
    putHeader(out, kPublicKeyBlob, key.algId);
    putU32(out, kMagicRsa1);
    putU32(out, key.bitLength);
    putU32(out, key.publicExponent);
    // A modulus wider than the declared bit length yields an empty blob.
    if (!putNumber(out, key.modulus, modulusBytes(key.bitLength)))
        return {};
    return out;
}

QByteArray encodePrivateKeyBlob(const RsaKeyMaterial& key) {
    const int n = modulusBytes(key.bitLength), h = halfBytes(key.bitLength);
    QByteArray out;
    out.reserve(privateBlobSize(key.bitLength));
    putHeader(out, kPrivateKeyBlob, key.algId);
    putU32(out, kMagicRsa2);
    putU32(out, key.bitLength);
    putU32(out, key.publicExponent);
    const bool fits = putNumber(out, key.modulus, n) && putNumber(out, key.prime1, h) &&
                      putNumber(out, key.prime2, h) && putNumber(out, key.exponent1, h) &&
                      putNumber(out, key.exponent2, h) && putNumber(out, key.coefficient, h) &&
                      putNumber(out, key.privateExponent, n);
    if (!fits) {
        // A partly written private blob is wiped rather than returned.
        wipeBytes(out);
        return {};
    }
    return out;
}

quint32 decodeKeyBlob(const QByteArray& blob, RsaKeyMaterial& key) {
    if (blob.size() < kRsaHeaderSize)
        return CryptStatus::BadData;
    const quint8 type = quint8(blob[0]);
    if (type != kPublicKeyBlob && type != kPrivateKeyBlob)
        return CryptStatus::BadType;
    if (quint8(blob[1]) != kBlobVersion)
        return CryptStatus::BadVersion;
    // Fixed offsets: algorithm at 4, magic at 8, bit length at 12, public exponent at 16.
    const quint32 alg = getU32(blob, 4);
    if (alg != kAlgRsaKeyExchange && alg != kAlgRsaSign)
        return CryptStatus::BadAlgId;
    const quint32 magic = getU32(blob, 8);
    if (magic != (type == kPublicKeyBlob ? kMagicRsa1 : kMagicRsa2))
        return CryptStatus::BadData;
    const quint32 bits = getU32(blob, 12);
    const quint32 e = getU32(blob, 16);
    if (bits < quint32(kMinRsaBits) || bits > quint32(kMaxRsaBits))
        return CryptStatus::BadData;
    // The public exponent must be odd and at least 3.
    if (e < 3 || (e & 1) == 0)
        return CryptStatus::BadData;
    const int need = type == kPublicKeyBlob ? publicBlobSize(bits) : privateBlobSize(bits);
    // Blobs longer than needed are accepted, and the extra bytes are ignored.
    if (blob.size() < need)
        return CryptStatus::BadData;

    const int n = modulusBytes(bits), h = halfBytes(bits);
    int at = kRsaHeaderSize;
    key.algId = alg;
    key.bitLength = bits;
    key.publicExponent = e;
    key.modulus = takeNumber(blob, at, n);
    // After reversal, back() is the least significant byte, so this rejects an even modulus. On
    // any failure key may already hold some decoded fields.
    if (isZero(key.modulus) || (quint8(key.modulus.back()) & 1) == 0)
        return CryptStatus::BadData;
    if (type == kPrivateKeyBlob) {
        key.prime1 = takeNumber(blob, at, h);
        key.prime2 = takeNumber(blob, at, h);
        key.exponent1 = takeNumber(blob, at, h);
        key.exponent2 = takeNumber(blob, at, h);
        key.coefficient = takeNumber(blob, at, h);
        key.privateExponent = takeNumber(blob, at, n);
        if (isZero(key.prime1) || isZero(key.prime2) || isZero(key.privateExponent))
            return CryptStatus::BadData;
    }
    return CryptStatus::Ok;
}

QByteArray encodeSimpleBlob(quint32 sessionAlg, quint32 wrapAlg, const QByteArray& encryptedBigEndian) {
    QByteArray out;
    out.reserve(kSimpleHeaderSize + encryptedBigEndian.size());
    putHeader(out, kSimpleBlob, sessionAlg);
    putU32(out, wrapAlg);
    out.append(reversed(encryptedBigEndian));
    return out;
}

quint32 decodeSimpleBlob(const QByteArray& blob, quint32& sessionAlg, quint32& wrapAlg,
                         QByteArray& encryptedBigEndian) {
    // Uses <= so at least one ciphertext byte is required.
    if (blob.size() <= kSimpleHeaderSize)
        return CryptStatus::BadData;
    if (quint8(blob[0]) != kSimpleBlob)
        return CryptStatus::BadType;
    if (quint8(blob[1]) != kBlobVersion)
        return CryptStatus::BadVersion;
    sessionAlg = getU32(blob, 4);
    wrapAlg = getU32(blob, 8);
    encryptedBigEndian = reversed(blob.mid(kSimpleHeaderSize));
    return CryptStatus::Ok;
}

QByteArray reversed(const QByteArray& bytes) {
    QByteArray out(bytes);
    std::reverse(out.begin(), out.end());
    return out;
}

} // namespace orvi::msblob
