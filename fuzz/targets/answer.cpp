// The scanner's answer of any length and content through the frame check. Every other input is
// also sent again with both block checksums made correct, so the path of a valid frame (the
// samples taken from it) is reached as often as the refusals.
// fuzz-links: orvi_link
// fuzz-max-len: 1100
#include "fuzzcheck.h"
#include "link/crc.h"
#include "link/frame.h"

namespace {
void checkOne(const QByteArray& answer) {
    const orvi::AnswerCheck r = orvi::checkAnswer(answer);
    FUZZ_CHECK(r.hasStatus == (answer.size() > 1));
    FUZZ_CHECK(r.posText.count(QStringLiteral("\r\n")) <= 3);
    FUZZ_CHECK(r.valid == (r.block1Ok && r.block2Ok));
    if (answer.size() < orvi::kBlockSize + orvi::kBlockCrcOffset + 2) FUZZ_CHECK(!r.block2Ok);
    if (!r.valid) return;
    const auto* b = reinterpret_cast<const quint8*>(answer.constData());
    for (int block = 0; block < 2; ++block) {
        const quint8* start = b + block * orvi::kBlockSize;
        const quint16 received =
            quint16(start[orvi::kBlockCrcOffset] | (start[orvi::kBlockCrcOffset + 1] << 8));
        FUZZ_CHECK(orvi::crc16Modbus(start, orvi::kBlockCrcOffset) == received);
        for (int i = 0; i < orvi::kSamplesPerBlock; ++i)
            FUZZ_CHECK(r.samples[size_t(block * orvi::kSamplesPerBlock + i)] ==
                       start[orvi::kFirstSample + i]);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray answer(reinterpret_cast<const char*>(data), qsizetype(size));
    checkOne(answer);
    (void)orvi::answerSizeAcceptable(answer.size());

    // The same bytes with correct trailers wherever a block's trailer fits.
    QByteArray sealed = answer;
    for (int start = 0; start + orvi::kBlockCrcOffset + 2 <= sealed.size() && start <= orvi::kBlockSize;
         start += orvi::kBlockSize) {
        const auto* p = reinterpret_cast<const quint8*>(sealed.constData()) + start;
        const quint16 crc = orvi::crc16Modbus(p, orvi::kBlockCrcOffset);
        sealed[start + orvi::kBlockCrcOffset] = char(crc & 0xFF);
        sealed[start + orvi::kBlockCrcOffset + 1] = char(crc >> 8);
    }
    const orvi::AnswerCheck r = orvi::checkAnswer(sealed);
    FUZZ_CHECK(r.valid == (sealed.size() >= orvi::kBlockSize + orvi::kBlockCrcOffset + 2));
    checkOne(sealed);
    return 0;
}
