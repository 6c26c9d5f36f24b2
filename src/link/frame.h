#pragma once
// The bytes on the scanner line, free of widgets: the fixed request and the check of an answer.
// An answer is two 256-byte blocks: header byte, status byte, header byte, 250 samples, the
// block's checksum (low, high) over its bytes 0..252, and one unused byte.
#include <QByteArray>
#include <QString>
#include <array>

namespace orvi {

inline constexpr int kRequestSize = 8;
inline constexpr int kBlockSize = 256;
inline constexpr int kFrameSize = 2 * kBlockSize;
inline constexpr int kSamplesPerBlock = 250;
inline constexpr int kSampleCount = 2 * kSamplesPerBlock;
inline constexpr int kFirstSample = 3;      // offset of the first sample in a block
inline constexpr int kBlockCrcOffset = 253; // checksum low byte; high byte follows
inline constexpr quint8 kStatusNormal = 3;
// Answers of this many bytes are looked at; anything outside is dropped unread.
inline constexpr int kMinAnswerSize = 501;
inline constexpr int kMaxAnswerSize = 513;

// 0A 03 00 04 00 00 followed by its checksum (05 70).
[[nodiscard]] std::array<quint8, kRequestSize> buildRequest();

struct AnswerCheck {
    bool hasStatus = false; // the answer holds block 1's status byte
    quint8 status = 0;      // block 1 status byte (3 normally; else the foot switch)
    QString posText;        // header bytes 0..2 and the first sample, one per line
    bool block1Ok = false;  // received and computed checksums agree
    bool block2Ok = false;
    bool valid = false;                         // both blocks complete and correct
    std::array<quint8, kSampleCount> samples{}; // filled only when valid
};

// Checks an answer of any length. Never reads past its end: an answer that stops before block
// 2's checksum (fewer than 511 bytes) is invalid.
[[nodiscard]] AnswerCheck checkAnswer(const QByteArray& answer);

// True when the answer's size lies in the window that is worth checking (501..513 bytes).
[[nodiscard]] inline bool answerSizeAcceptable(qsizetype size) {
    return size >= kMinAnswerSize && size <= kMaxAnswerSize;
}

} // namespace orvi
