#pragma once
// 32-bit numbers in the little-endian byte order of the key blobs, the key container and the
// compressed file's size field.
#include <QByteArray>
#include <QtGlobal>

namespace orvi {

inline void putU32(QByteArray& out, quint32 v) {
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

// The four bytes at `at`; the caller has made sure they are there.
[[nodiscard]] inline quint32 getU32(const QByteArray& in, qsizetype at) {
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(in[at + i]);
    return v;
}

} // namespace orvi
