/*
 * Builds the fixed eight-byte request with its checksum trailer and checks an answer one block at
 * a time against the two-block layout. checkAnswer always fills the diagnostic fields, even for
 * short answers, and copies samples out only when both blocks' checksums agree.
 */
#include "link/frame.h"

#include "link/crc.h"

#include <QStringList>

namespace orvi {

std::array<quint8, kRequestSize> buildRequest() {
    std::array<quint8, kRequestSize> request{0x0A, 0x03, 0x00, 0x04, 0x00, 0x00, 0, 0};
    const quint16 crc = crc16Modbus(request.data(), 6);
    request[6] = quint8(crc & 0xFF);
    request[7] = quint8(crc >> 8);
    return request;
}

namespace {

const quint8* bytes(const QByteArray& a) {
    return reinterpret_cast<const quint8*>(a.constData());
}

// A block is checkable once its trailer is in: 255 bytes from its start.
bool blockOk(const QByteArray& answer, int start) {
    // Block 2 needs 256 + 253 + 2 = 511 bytes, so a 510-byte answer fails here before any byte is
    // read.
    if (answer.size() < start + kBlockCrcOffset + 2) return false;
    const quint8* b = bytes(answer) + start;
    // The trailer is assembled low byte first, in the same order CRC_FUNCTION writes it.
    const quint16 received = quint16(b[kBlockCrcOffset] | (b[kBlockCrcOffset + 1] << 8));
    return crc16Modbus(b, kBlockCrcOffset) == received;
}

} // namespace

AnswerCheck checkAnswer(const QByteArray& answer) {
    AnswerCheck r;
    const quint8* b = bytes(answer);
    QStringList pos;
    // At most four leading bytes are shown, and fewer for a shorter answer; an empty answer gives
    // empty text.
    for (int i = 0; i < 4 && i < answer.size(); ++i)
        pos << QString::number(b[i]);
    r.posText = pos.join(QStringLiteral("\r\n"));
    r.hasStatus = answer.size() > 1;
    r.status = r.hasStatus ? b[1] : 0;
    r.block1Ok = blockOk(answer, 0);
    r.block2Ok = blockOk(answer, kBlockSize);
    r.valid = r.block1Ok && r.block2Ok;
    if (r.valid) {
        for (int i = 0; i < kSamplesPerBlock; ++i) {
            // Block 1 fills samples 0..249 and block 2 fills 250..499, each read from offset 3 of
            // its own block.
            r.samples[size_t(i)] = b[kFirstSample + i];
            r.samples[size_t(kSamplesPerBlock + i)] = b[kBlockSize + kFirstSample + i];
        }
    }
    return r;
}

} // namespace orvi
