/*
 * Converts the settings file's fixed 808-byte record to and from twelve space-padded byte fields,
 * and converts between those bytes and text through a single-byte code page table. One table of
 * member pointers with widths drives both directions, so the record's order and widths are defined
 * in one place. loadCommSett reads at most one record and fills as many whole fields as arrived.
 * saveCommSett serialises the record, appends whatever the old file held past the record (read up
 * to the keep limit) and writes the result atomically.
 */
#include "model/commsett.h"

#include "common/fileio.h"

namespace orvi {

// Every field starts as its full width of spaces, so toBytes of a fresh record gives 808 spaces,
// and a field that a short file never reaches still has its width.
CommSettRecord::CommSettRecord()
    : sPort(kPort, ' '), sBaud(kBaud, ' '), sDataBit(kDataBit, ' '), sStopBit(kStopBit, ' '), sParity(kParity, ' '),
      sCalFactor(kCalFactor, ' '), sHosp_Name(kHospName, ' '), sAddress(kAddress, ' '), sDr_Name(kDrName, ' '),
      sSpare1(kSpare, ' '), sSpare2(kSpare, ' '), sSpare3(kSpare, ' ') {}

namespace {
// Characters of the bytes 0x80..0x9F; the rest of the code page is Latin-1. 0 marks the five
// bytes the code page leaves unassigned, which map to the control character of their number.
constexpr char16_t kHighBlock[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Bytes below 0x80 and from 0xA0 up decode to the code point of the same number. Only the 32 bytes
// 0x80..0x9F look in the table, and a zero entry falls back to the byte itself, so every byte
// yields exactly one UTF-16 unit.
char16_t decode1252(quint8 b) {
    if (b < 0x80 || b > 0x9F) return b;
    const char16_t c = kHighBlock[b - 0x80];
    return c ? c : char16_t(b);
}

// The byte for one UTF-16 unit, or '?' when the code page has none.
char encode1252(char16_t c) {
    // ASCII and 0xA0..0xFF map straight back to the byte of the same number, the inverse of
    // decode1252's fast path.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return char(c);
    // Searches the table linearly, treating a zero entry as its own control character, so a byte
    // decoded and encoded again is unchanged; nothing found gives '?'.
    for (int i = 0; i < 32; ++i) {
        const char16_t mapped = kHighBlock[i] ? kHighBlock[i] : char16_t(0x80 + i);
        if (mapped == c) return char(0x80 + i);
    }
    return '?';
}
} // namespace

// One character per byte: the string is sized to the input up front and every slot is overwritten,
// so no uninitialised unit is left.
QString fromWindows1252(const QByteArray& bytes) {
    QString out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(decode1252(quint8(bytes[i])));
    return out;
}

QByteArray toWindows1252(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A character beyond the 16-bit range is one character: one "?", not two.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // The surrogate pair becomes a single '?' and the loop skips its low half. An unpaired
            // surrogate falls through to encode1252, which finds no match and also gives '?'.
            out.append('?');
            ++i;
            continue;
        }
        out.append(encode1252(c.unicode()));
    }
    return out;
}

// Encodes first and cuts afterwards, so the width counts bytes. For example, fit("COM1", 2) gives
// "CO", and fit("9", 6) gives "9" followed by five spaces.
QByteArray CommSettRecord::fit(const QString& text, int width) {
    QByteArray out = toWindows1252(text).left(width);
    while (out.size() < width)
        out.append(' ');
    return out;
}

QString CommSettRecord::text(const QByteArray& field) {
    // When the field is all spaces, from reaches to and the result is empty text.
    qsizetype from = 0, to = field.size();
    while (from < to && field.at(from) == ' ')
        ++from;
    while (to > from && field.at(to - 1) == ' ')
        --to;
    return fromWindows1252(field.mid(from, to - from));
}

namespace {
// Pairs a record member with its width. kFields lists the twelve in file order, and both toBytes
// and fromBytes walk it, so an offset is never written down anywhere.
struct FieldRef {
    QByteArray CommSettRecord::*member;
    int width;
};
const FieldRef kFields[] = {
    {&CommSettRecord::sPort, CommSettRecord::kPort},         {&CommSettRecord::sBaud, CommSettRecord::kBaud},
    {&CommSettRecord::sDataBit, CommSettRecord::kDataBit},   {&CommSettRecord::sStopBit, CommSettRecord::kStopBit},
    {&CommSettRecord::sParity, CommSettRecord::kParity},     {&CommSettRecord::sCalFactor, CommSettRecord::kCalFactor},
    {&CommSettRecord::sHosp_Name, CommSettRecord::kHospName}, {&CommSettRecord::sAddress, CommSettRecord::kAddress},
    {&CommSettRecord::sDr_Name, CommSettRecord::kDrName},    {&CommSettRecord::sSpare1, CommSettRecord::kSpare},
    {&CommSettRecord::sSpare2, CommSettRecord::kSpare},      {&CommSettRecord::sSpare3, CommSettRecord::kSpare},
};
} // namespace

// Each field is cut or padded to its width again here, so a member holding the wrong length still
// cannot shift the fields after it, and the output is always 808 bytes.
QByteArray CommSettRecord::toBytes() const {
    QByteArray out;
    out.reserve(kCommSettRecordLength);
    for (const FieldRef& f : kFields) {
        QByteArray v = this->*(f.member);
        v = v.left(f.width);
        while (v.size() < f.width)
            v.append(' ');
        out.append(v);
    }
    return out;
}

// Stops at the first field that would run past the end, so a partial field is never taken. For
// example, 300 bytes give seven fields: the first six end at 19, the hospital name ends at 273,
// and the address would end at 527.
int CommSettRecord::fromBytes(const QByteArray& bytes) {
    int offset = 0, count = 0;
    for (const FieldRef& f : kFields) {
        if (offset + f.width > bytes.size())
            break;
        this->*(f.member) = bytes.mid(offset, f.width);
        offset += f.width;
        ++count;
    }
    return count;
}

// fieldsRead is set to 0 first, so a caller sees 0 after the Missing and Unreadable returns, which
// leave the record untouched.
CommSettLoad loadCommSett(const QString& path, CommSettRecord& record, QString* error, int* fieldsRead) {
    if (fieldsRead)
        *fieldsRead = 0;
    QByteArray bytes;
    switch (readRegularFile(path, kCommSettRecordLength, bytes, error)) {
    case FileRead::Ok:
        break;
    case FileRead::Missing:
        return CommSettLoad::Missing;
    case FileRead::NotRegular:
    case FileRead::Failed:
        return CommSettLoad::Unreadable;
    }
    const int n = record.fromBytes(bytes);
    if (fieldsRead)
        *fieldsRead = n;
    // Fewer than twelve fields means the file ended inside the record. For example, 807 bytes load
    // eleven fields, because the last spare would end at 808.
    if (n < CommSettRecord::kFieldCount) {
        if (error)
            *error = QStringLiteral("Input past end of file");
        return CommSettLoad::Damaged;
    }
    return CommSettLoad::Loaded;
}

bool saveCommSett(const QString& path, const CommSettRecord& record, QString* error) {
    QByteArray bytes = record.toBytes();
    // Keep what lies beyond the record, as a fixed-record write never touched it; but only of a
    // regular file, and only so much, so a huge or endless file cannot stall the save.
    QByteArray old;
    // The read here gets no error pointer, so a failed read only drops the tail and never fails
    // the save. Only an old file longer than 808 bytes adds anything, and then only the bytes past
    // the record, within the keep limit.
    if (readRegularFile(path, kCommSettKeepLimit, old) == FileRead::Ok && old.size() > kCommSettRecordLength)
        bytes.append(old.mid(kCommSettRecordLength));
    return atomicWriteFile(path, bytes, error);
}

} // namespace orvi
