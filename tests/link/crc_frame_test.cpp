/*
 * Checks the CRC-16 of the scanner link and the answer-frame checks built on it. The table-driven
 * checksum is held against a bitwise one and against known values. CRC_FUNCTION must write its
 * trailer low byte first after the covered bytes and must stay inside short buffers, reporting
 * through RecordingUi. Frames from makeFrame are checked whole, cut to lengths around both block
 * trailers, and with single-bit flips in each block. The sample traces are checked for where their
 * peaks lie.
 */
#include "link/crc.h"
#include "link/frame.h"
#include "link/sampletraces.h"
#include "linktestutil.h"
#include "support/recordingui.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <random>
#include <set>

using namespace orvi;

namespace {

// The checksum written the slow way, bit by bit, to hold the table-driven one against.
quint16 bitwiseCrc(const QByteArray& data) {
    // The register starts at 0xFFFF. Each byte is XORed into its low end, then eight right shifts
    // follow, each XORing in the reflected Modbus polynomial 0xA001 when a 1 bit drops out.
    unsigned crc = 0xFFFF;
    for (char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1U) ? (crc >> 1) ^ 0xA001U : crc >> 1;
    }
    return quint16(crc);
}

struct CrcCase {
    const char* name;
    QByteArray covered;
    int expected;
};

class CrcFunction : public ::testing::TestWithParam<CrcCase> {};

TEST_P(CrcFunction, ReturnsValueAndWritesTrailerLowByteFirst) {
    const CrcCase& c = GetParam();
    // Two 0x5A bytes after the covered data give the trailer room and make its overwrite visible.
    QByteArray buffer = c.covered + QByteArray(2, char(0x5A));
    const int n = int(c.covered.size());
    EXPECT_EQ(CRC_FUNCTION(n, buffer), c.expected);
    // For "123456789", 0x4B37 must appear as 0x37 followed by 0x4B. An empty block leaves the
    // start value 0xFFFF unchanged.
    EXPECT_EQ(quint8(buffer[n]), c.expected & 0xFF);
    EXPECT_EQ(quint8(buffer[n + 1]), c.expected >> 8);
    EXPECT_EQ(buffer.left(n), c.covered) << "covered bytes must stay as they were";
}

INSTANTIATE_TEST_SUITE_P(Known, CrcFunction,
                         ::testing::Values(CrcCase{"CheckValue", QByteArray("123456789"), 0x4B37},
                                           CrcCase{"Request", QByteArray::fromHex("0A0300040000"), 0x7005},
                                           CrcCase{"Empty", QByteArray(), 0xFFFF}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Crc, TableMatchesBitwiseAlgorithmOnRandomBlocks) {
    // The fixed seed makes every run check the same blocks.
    std::mt19937 rng(42);
    for (int len : {1, 2, 7, 253, 1000}) {
        QByteArray data(len, '\0');
        for (auto& c : data)
            c = char(rng() & 0xFF);
        EXPECT_EQ(crc16Modbus(data), bitwiseCrc(data)) << "length " << len;
    }
}

// The checksum covers only the bytes before kBlockCrcOffset, so recomputing it over a correct
// block rewrites identical trailer bytes.
TEST(Crc, RerunOverCorrectBlockRewritesTheSameTrailer) {
    const QByteArray frame = test::makeFrame();
    std::array<quint8, kBlockSize> block{};
    std::copy(frame.begin(), frame.begin() + kBlockSize, block.begin());
    const auto before = block;
    CRC_FUNCTION(kBlockCrcOffset, block);
    EXPECT_EQ(block, before);
}

TEST(Crc, ShortBufferIsReportedAndNeverWrittenOutOfBounds) {
    test::RecordingUi ui;
    // Room for the covered bytes and the low trailer byte only; a guard byte lies behind.
    std::array<quint8, 5> storage{'1', '2', '3', 0, 0xEE};
    // With a length of 4, only the low trailer byte fits. It is written, the high byte is not, the
    // guard stays 0xEE, and the shortage is reported once.
    const int crc = CRC_FUNCTION(3, storage.data(), 4);
    EXPECT_EQ(crc, bitwiseCrc("123"));
    EXPECT_EQ(storage[3], crc & 0xFF);
    EXPECT_EQ(storage[4], 0xEE);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.contains(QStringLiteral("frmPatn.CRC_FUNCTION")));

    // Asked to cover more than there is: only what exists is summed, nothing is written.
    std::array<quint8, 4> tiny{1, 2, 3, 4};
    const auto tinyBefore = tiny;
    // Asking to cover 10 bytes of a 4-byte buffer sums the 4 that exist and reports a second time.
    EXPECT_EQ(CRC_FUNCTION(10, tiny.data(), tiny.size()), bitwiseCrc(QByteArray("\x01\x02\x03\x04", 4)));
    EXPECT_EQ(tiny, tinyBefore);
    EXPECT_EQ(ui.messages.size(), 2u);
}

TEST(Frame, RequestIsFixedAndCarriesItsChecksum) {
    // The six command bytes are followed by the checksum 0x7005, written low byte first as 05 70.
    const auto r = buildRequest();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(r.data()), int(r.size())),
              QByteArray::fromHex("0A03000400000570"));
}

TEST(Frame, ValidAnswerYieldsSamplesOfBothBlocksInOrder) {
    // The samples i*7 mod 256 run across both blocks, so their order proves that block 1's samples
    // come before block 2's.
    const QByteArray f = test::makeFrame(3, [](int i) { return quint8((i * 7) % 256); });
    const AnswerCheck c = checkAnswer(f);
    ASSERT_TRUE(c.valid);
    for (int i = 0; i < kSampleCount; ++i)
        ASSERT_EQ(c.samples[size_t(i)], quint8((i * 7) % 256)) << i;
    EXPECT_EQ(c.posText, QStringLiteral("10\r\n3\r\n250\r\n0"));
    EXPECT_EQ(c.status, 3);
}

// Block 1's trailer ends at byte 254, so block1Ok needs at least 255 bytes. Block 2's trailer ends
// at byte 510, so 510 bytes are still invalid and 511 are enough. Two bytes give a posText of just
// "10\r\n3".
TEST(Frame, AnswersOfAnyLengthAreCheckedWithoutReadingPastTheEnd) {
    const QByteArray good = test::makeFrame();
    struct Case {
        int size;
        bool valid;
    };
    // Lengths around the two trailers; the copies are exact-size so a sanitizer sees any overrun.
    for (const Case c :
         {Case{0, false}, Case{1, false}, Case{3, false}, Case{254, false}, Case{255, false},
          Case{256, false}, Case{501, false}, Case{510, false}, Case{511, true}, Case{512, true}}) {
        const QByteArray answer = good.left(c.size);
        const AnswerCheck check = checkAnswer(QByteArray(answer.constData(), answer.size()));
        EXPECT_EQ(check.valid, c.valid) << c.size;
        EXPECT_EQ(check.block1Ok, c.size >= 255) << c.size;
    }
    EXPECT_EQ(checkAnswer(good.left(2)).posText, QStringLiteral("10\r\n3"));
}

TEST(Frame, ChecksumErrorInEitherBlockInvalidatesTheFrame) {
    // A flip at 3 to 254 breaks only block 1, and a flip at 259 to 510 breaks only block 2. 253,
    // 254, 509 and 510 hit the trailer bytes themselves.
    for (int offset : {3, 100, 253, 254, 256 + 3, 256 + 200, 256 + 253, 256 + 254}) {
        QByteArray f = test::makeFrame();
        f[offset] = char(f[offset] ^ 0x10);
        const AnswerCheck c = checkAnswer(f);
        EXPECT_FALSE(c.valid) << offset;
        EXPECT_EQ(c.block1Ok, offset >= 256) << offset;
        EXPECT_EQ(c.block2Ok, offset < 256) << offset;
    }
    // The unused last byte of each block lies outside its checksum.
    QByteArray f = test::makeFrame();
    f[255] = 'x';
    f[511] = 'y';
    EXPECT_TRUE(checkAnswer(f).valid);
}

TEST(SampleTraces, PeaksStandExactlyWhereTheReviewExpectsThem) {
    // A peak is any value of 204 or more. Each trace must hold 501 comma-separated values without
    // spaces, all within 0 to 255, with a maximum of exactly 255.
    const std::set<int> expected[2] = {{5, 6, 18, 52, 53, 54, 55, 100, 101, 102, 103, 333, 334, 335},
                                       {5, 18, 52, 53, 54, 100, 101, 102, 103, 333, 334}};
    for (int which : {0, 1}) {
        const QString text = sampleTraceText(which);
        EXPECT_FALSE(text.contains(QLatin1Char(' ')));
        const QStringList parts = text.split(QLatin1Char(','));
        ASSERT_EQ(parts.size(), 501);
        std::set<int> peaks;
        int maxValue = 0;
        for (int i = 0; i < parts.size(); ++i) {
            bool ok = false;
            const int v = parts[i].toInt(&ok);
            ASSERT_TRUE(ok && v >= 0 && v <= 255) << parts[i].toStdString();
            if (v >= 204) peaks.insert(i);
            maxValue = std::max(maxValue, v);
        }
        EXPECT_EQ(peaks, expected[which]) << "trace " << which;
        EXPECT_EQ(maxValue, 255);
    }
}

} // namespace
