#pragma once
// "CommSett.Dat": one fixed record of 808 bytes, twelve space-padded single-byte text fields
// with no separators. Reading and writing the record is pure; the settings panel moves its
// fields in and out of the controls.
#include <QByteArray>
#include <QString>

namespace orvi {

inline constexpr int kCommSettRecordLength = 808;
inline constexpr const char* kCommSettFileName = "CommSett.Dat";
// The most of an existing file a save reads: the record and what lies beyond it, up to this.
inline constexpr int kCommSettKeepLimit = 64 * 1024;

// The file's text fields are in the Windows-1252 code page of the systems it comes from. Every
// byte decodes to one character (the five bytes the code page leaves unassigned to the control
// characters of the same number), so a field read and written back is unchanged byte for byte.
[[nodiscard]] QString fromWindows1252(const QByteArray& bytes);
// Characters the code page cannot hold become "?", one byte each.
[[nodiscard]] QByteArray toWindows1252(const QString& text);

struct CommSettRecord {
    // Field widths in record order.
    static constexpr int kPort = 2, kBaud = 6, kDataBit = 1, kStopBit = 1, kParity = 4, kCalFactor = 5,
                         kHospName = 254, kAddress = 254, kDrName = 254, kSpare = 9;

    // Each field holds exactly its width in bytes (cut or space-padded by set()).
    QByteArray sPort, sBaud, sDataBit, sStopBit, sParity, sCalFactor, sHosp_Name, sAddress, sDr_Name, sSpare1,
        sSpare2, sSpare3;

    CommSettRecord();
    // Cut to the width or pad with spaces on the right; characters outside the code page
    // become "?".
    static QByteArray fit(const QString& text, int width);
    // The field as text with leading and trailing spaces trimmed (spaces only: a tab or a
    // non-breaking space is part of the text).
    static QString text(const QByteArray& field);

    [[nodiscard]] QByteArray toBytes() const;
    // Reads as many whole fields as bytes holds, in record order; returns how many (12 for a
    // complete record). Fields beyond the end keep what they held.
    int fromBytes(const QByteArray& bytes);
    static constexpr int kFieldCount = 12;
};

enum class CommSettLoad { Missing, Loaded, Damaged, Unreadable };

// Loads record 1. Damaged: the file was shorter than a record; the fields it held are loaded,
// the rest keep what the record had. Unreadable: nothing loaded (also for a FIFO, a device or a
// folder in the file's place, which are never read). error describes the fault.
[[nodiscard]] CommSettLoad loadCommSett(const QString& path, CommSettRecord& record, QString* error = nullptr,
                                       int* fieldsRead = nullptr);

// Writes record 1 over the file through a temporary file and a rename, keeping the bytes the
// file holds beyond the record up to kCommSettKeepLimit in all.
[[nodiscard]] bool saveCommSett(const QString& path, const CommSettRecord& record, QString* error = nullptr);

} // namespace orvi
