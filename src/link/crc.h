#pragma once
// The 16-bit checksum that protects every message on the scanner line: CRC-16 as used on MODBUS
// serial lines (init 0xFFFF, reflected polynomial 0xA001, no final xor), trailer low byte first.
#include <QByteArray>
#include <QtGlobal>
#include <array>
#include <cstddef>

namespace orvi {

// Pure checksum over n bytes; no side effects.
[[nodiscard]] quint16 crc16Modbus(const quint8* data, std::size_t n);
[[nodiscard]] quint16 crc16Modbus(const QByteArray& data);

// Checksum of elements 0..n-1 of buffer, written behind them: element n gets the low byte and
// element n+1 the high byte. A buffer too short for the covered bytes or the trailer is never
// touched out of bounds: the common error report is shown and the checksum of the bytes that
// do exist is returned.
int CRC_FUNCTION(int n, quint8* buffer, std::size_t size);
int CRC_FUNCTION(int n, QByteArray& buffer);
template <std::size_t N> int CRC_FUNCTION(int n, std::array<quint8, N>& buffer) {
    return CRC_FUNCTION(n, buffer.data(), N);
}

} // namespace orvi
