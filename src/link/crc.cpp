/*
 * Computes the line checksum through a 256-entry table built at compile time and writes it as a
 * two-byte trailer behind a buffer. crc16Modbus does the pure computation. CRC_FUNCTION wraps it:
 * it limits the covered bytes to the buffer and uses the common error report when the trailer does
 * not fit.
 */
#include "link/crc.h"

#include "common/errorreport.h"

#include <algorithm>

namespace orvi {

namespace {

// One entry per value of the low byte: the eight shift/xor steps done ahead of time.
constexpr std::array<quint16, 256> makeTable() {
    std::array<quint16, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1U) ? (crc >> 1) ^ 0xA001U : crc >> 1;
        table[i] = static_cast<quint16>(crc);
    }
    return table;
}

constexpr std::array<quint16, 256> kTable = makeTable();

} // namespace

quint16 crc16Modbus(const quint8* data, std::size_t n) {
    unsigned crc = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i)
        crc = (crc >> 8) ^ kTable[(crc ^ data[i]) & 0xFFU];
    return static_cast<quint16>(crc);
}

quint16 crc16Modbus(const QByteArray& data) {
    return crc16Modbus(reinterpret_cast<const quint8*>(data.constData()), std::size_t(data.size()));
}

int CRC_FUNCTION(int n, quint8* buffer, std::size_t size) {
    // A negative n covers nothing, and an n larger than size is clipped, so the checksum only
    // reads bytes that exist.
    const std::size_t covered = n > 0 ? std::min(std::size_t(n), size) : 0;
    const int crc = buffer ? crc16Modbus(buffer, covered) : 0xFFFF;
    // The trailer needs elements n and n+1 inside the buffer: with size 8, n = 6 fits (6 + 2 <= 8)
    // but n = 7 does not.
    const bool fits = buffer && n >= 0 && std::size_t(n) + 2 <= size;
    if (!fits) {
        reportError(QString::fromLatin1(kErrSubscript), QStringLiteral("frmPatn"),
                    QStringLiteral("CRC_FUNCTION"));
        // Write what lies inside the buffer, nothing beyond it.
        if (buffer && n >= 0 && std::size_t(n) < size) buffer[n] = quint8(crc & 0xFF);
        return crc;
    }
    buffer[n] = quint8(crc & 0xFF);
    buffer[n + 1] = quint8(crc >> 8);
    return crc;
}

int CRC_FUNCTION(int n, QByteArray& buffer) {
    return CRC_FUNCTION(n, reinterpret_cast<quint8*>(buffer.data()), std::size_t(buffer.size()));
}

} // namespace orvi
