/*
 * Tests the zlib side of clsCryptoAPIandCompression: the output capacity formula, byte-array and
 * string round trips with the sizes they report, and the zlib status returned for bad levels,
 * damaged streams and wrong or hostile size claims. It also covers the file format, a 4-byte
 * little-endian original size followed by the stream, and checks that a failed decompression
 * leaves any existing output file untouched. The helpers build headers and reference streams
 * without using the class under test.
 */
#include "cryptofixture.h"

#include <QFileInfo>
#include <zlib.h>

using namespace orvi;
using orvi::test::CryptoTest;
using orvi::test::randomBytes;
using orvi::test::readFile;
using orvi::test::writeFile;

namespace {
// Least significant byte first: 3000 becomes b8 0b 00 00.
QByteArray u32le(quint32 v) {
    QByteArray b;
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
    return b;
}
QByteArray zlibStream(const QByteArray& data) {
    // compressBound gives the worst-case size; compress2 then writes the real length back into
    // len, and the buffer is cut to it.
    uLongf len = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(len), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(data.constData()),
              uLong(data.size()), 6);
    out.truncate(qsizetype(len));
    return out;
}
} // namespace

TEST(Compression, CapacityIsSizePlusOnePercentPlus12RoundedHalfToEven) {
    struct {
        qint64 size, capacity;
    } cases[] = {{0, 12}, {1, 13}, {50, 62}, {150, 164}, {250, 264}, {1000, 1022}, {1 << 20, 1059074}};
    for (const auto& c : cases)
        EXPECT_EQ(clsCryptoAPIandCompression::CompressionCapacity(c.size), c.capacity) << c.size;
}

TEST(Compression, ByteArrayRoundTripsAndReportsBothSizes) {
    clsCryptoAPIandCompression c;
    const QByteArray text = QByteArray("Dense Cat 1532 m/s ").repeated(60);
    // Empty input, highly repetitive text, and 1 MiB of random bytes that barely compress.
    for (const QByteArray& plain : {QByteArray(), text.left(1000), randomBytes(1 << 20, 4)}) {
        QByteArray data = plain;
        ASSERT_EQ(c.CompressByteArray(data, 9), Z_OK);
        EXPECT_EQ(c.ValueDecompressedSize(), plain.size());
        EXPECT_EQ(c.ValueCompressedSize(), data.size());
        if (plain == text.left(1000)) {
            EXPECT_LT(data.size(), 100);
        }
        // The exact original size is given as the room for the output.
        ASSERT_EQ(c.DecompressByteArray(data, qint32(plain.size())), Z_OK);
        EXPECT_EQ(data, plain);
    }
}

TEST(Compression, FailuresReturnZlibStatusAndLeaveTheDataAlone) {
    clsCryptoAPIandCompression c;
    QByteArray data = "some data";
    // 12 is outside zlib's levels, so the call fails before touching the data.
    EXPECT_EQ(c.CompressByteArray(data, 12), Z_STREAM_ERROR);
    EXPECT_EQ(data, "some data");
    // Plain text is not a zlib stream.
    EXPECT_EQ(c.DecompressByteArray(data, 100), Z_DATA_ERROR);
    EXPECT_EQ(data, "some data");

    const QByteArray stream = zlibStream(QByteArray(5000, 'a'));
    // Dropping the last 6 bytes cuts off the 4-byte Adler-32 trailer and part of the deflate data.
    QByteArray truncated = stream.left(stream.size() - 6);
    EXPECT_EQ(c.DecompressByteArray(truncated, 5000), Z_DATA_ERROR);
    QByteArray tooSmall = stream;
    EXPECT_EQ(c.DecompressByteArray(tooSmall, 100), Z_BUF_ERROR); // capacity 113 < 5000
    EXPECT_EQ(tooSmall, stream);
    QByteArray negative = stream;
    // A negative size is treated as too little room, not as a bad stream.
    EXPECT_EQ(c.DecompressByteArray(negative, -1), Z_BUF_ERROR);
    QByteArray huge = stream; // a claimed 2 GB is refused before anything is allocated
    EXPECT_EQ(c.DecompressByteArray(huge, 0x7FFFFFFF), Z_MEM_ERROR);
    QByteArray roomy = stream; // a generous size is fine: the real length comes back
    // For byte arrays the size is only room for the output; the file form below instead rejects a
    // header that is larger than the real data.
    EXPECT_EQ(c.DecompressByteArray(roomy, 6000), Z_OK);
    EXPECT_EQ(roomy.size(), 5000);
}

TEST(Compression, StringFormsCarryTextAsUtf8AndCompressedBytesOnePerCharacter) {
    clsCryptoAPIandCompression c;
    const QString text = QStringLiteral("Ø 23.40 mm — Łódź ").repeated(20);
    QString s = text;
    ASSERT_EQ(c.CompressString(s, 6), Z_OK);
    // The reported size counts UTF-8 bytes, not characters.
    EXPECT_EQ(c.ValueDecompressedSize(), text.toUtf8().size());
    // Each character of the compressed string carries one byte, so none exceeds 0xFF.
    for (QChar ch : s)
        EXPECT_LE(ch.unicode(), 0xFF);
    ASSERT_EQ(c.DecompressString(s, c.ValueDecompressedSize()), Z_OK);
    EXPECT_EQ(s, text);
    QString notBytes = QStringLiteral("Ł");
    // A character above 0xFF cannot stand for a byte, so decompression refuses the string.
    EXPECT_EQ(c.DecompressString(notBytes, 10), Z_DATA_ERROR);
}

class CompressionFiles : public CryptoTest {};

TEST_F(CompressionFiles, FileStartsWithLittleEndianSizeAndRoundTrips) {
    clsCryptoAPIandCompression c;
    const QString in = file("in.bin"), z = file("in.z"), out = file("out.bin");
    for (const QByteArray& plain : {QByteArray(), QByteArray(1000, 'x'), randomBytes(1 << 20, 6)}) {
        writeFile(in, plain);
        ASSERT_EQ(c.CompressFile(in, z, 6), Z_OK);
        const QByteArray zf = readFile(z);
        // The header holds the original byte count, including 0 for an empty file.
        EXPECT_EQ(zf.left(4), u32le(quint32(plain.size())));
        ASSERT_EQ(c.DecompressFile(z, out), Z_OK);
        EXPECT_EQ(readFile(out), plain);
    }
    // The last round wrote 1 MiB = 0x100000, stored least significant byte first as 00 00 10 00.
    EXPECT_EQ(readFile(file("in.z")).left(4).toHex(), "00001000");
}

TEST_F(CompressionFiles, HostileCompressedFilesGiveAStatusAndNoOutput) {
    const QByteArray stream = zlibStream(QByteArray(3000, 'q'));
    struct {
        const char* what;
        QByteArray bytes;
        int status;
    } cases[] = {
        {"empty", QByteArray(), Z_DATA_ERROR},
        {"size only partly there", QByteArray("\x10\x00", 2), Z_DATA_ERROR},
        {"size of several gigabytes", u32le(0xFFFFFFF0u) + stream, Z_MEM_ERROR},
        {"size just above the ceiling", u32le((1u << 30) + 1) + stream, Z_MEM_ERROR},
        {"size smaller than the stream", u32le(100) + stream, Z_BUF_ERROR},
        {"size larger than the stream", u32le(3010) + stream, Z_DATA_ERROR},
        {"truncated stream", u32le(3000) + stream.left(stream.size() / 2), Z_DATA_ERROR},
        {"not a stream", u32le(3000) + randomBytes(200, 1), Z_DATA_ERROR},
    };
    clsCryptoAPIandCompression c;
    const QString in = file("bad.z"), out = file("out.bin");
    for (const auto& k : cases) {
        writeFile(in, k.bytes);
        // Each case starts with an existing output file, which must survive the failure unchanged.
        writeFile(out, "old");
        EXPECT_EQ(c.DecompressFile(in, out), k.status) << k.what;
        EXPECT_EQ(readFile(out), "old") << k.what;
    }
    // A missing input gives Z_ERRNO in both directions.
    EXPECT_EQ(c.DecompressFile(file("missing.z"), out), Z_ERRNO);
    EXPECT_EQ(c.CompressFile(file("missing.bin"), out, 6), Z_ERRNO);
    // Compressing a missing input must not create it.
    EXPECT_FALSE(QFileInfo::exists(file("missing.bin")));
}
