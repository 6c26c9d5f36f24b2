#pragma once
// Answer frames for the link tests, built the way the scanner builds them.
#include "link/crc.h"
#include "link/frame.h"

#include <QByteArray>
#include <functional>

namespace orvi::test {

// Sample value at trace position i (0..499).
using SampleFn = std::function<quint8(int)>;

inline QByteArray makeFrame(
    quint8 status = 3, const SampleFn& sample = [](int i) { return quint8(i % 200); }) {
    QByteArray f(kFrameSize, '\0');
    for (int b = 0; b < 2; ++b) {
        char* block = f.data() + b * kBlockSize;
        block[0] = 10;
        block[1] = char(b == 0 ? status : 3);
        block[2] = char(250);
        for (int i = 0; i < kSamplesPerBlock; ++i)
            block[kFirstSample + i] = char(sample(b * kSamplesPerBlock + i));
        const quint16 crc = crc16Modbus(reinterpret_cast<const quint8*>(block), kBlockCrcOffset);
        block[kBlockCrcOffset] = char(crc & 0xFF);
        block[kBlockCrcOffset + 1] = char(crc >> 8);
    }
    return f;
}

} // namespace orvi::test
