#include "model/commsett.h"

#include "common/fileio.h"

#include <QFile>
#include <QFileInfo>

namespace orvi {

CommSettRecord::CommSettRecord()
    : sPort(kPort, ' '), sBaud(kBaud, ' '), sDataBit(kDataBit, ' '), sStopBit(kStopBit, ' '), sParity(kParity, ' '),
      sCalFactor(kCalFactor, ' '), sHosp_Name(kHospName, ' '), sAddress(kAddress, ' '), sDr_Name(kDrName, ' '),
      sSpare1(kSpare, ' '), sSpare2(kSpare, ' '), sSpare3(kSpare, ' ') {}

QByteArray CommSettRecord::fit(const QString& text, int width) {
    QByteArray out;
    out.reserve(width);
    for (QChar c : text) {
        if (out.size() >= width)
            break;
        out.append(c.unicode() < 256 ? char(c.unicode()) : '?');
    }
    while (out.size() < width)
        out.append(' ');
    return out;
}

QString CommSettRecord::text(const QByteArray& field) {
    // Latin-1 maps every byte to one character, so nothing read from the file is lost.
    return QString::fromLatin1(field).trimmed();
}

namespace {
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

CommSettLoad loadCommSett(const QString& path, CommSettRecord& record, QString* error, int* fieldsRead) {
    if (fieldsRead)
        *fieldsRead = 0;
    if (!QFileInfo::exists(path))
        return CommSettLoad::Missing;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return CommSettLoad::Unreadable;
    }
    const QByteArray bytes = f.read(kCommSettRecordLength);
    const int n = record.fromBytes(bytes);
    if (fieldsRead)
        *fieldsRead = n;
    if (n < CommSettRecord::kFieldCount) {
        if (error)
            *error = QStringLiteral("Input past end of file");
        return CommSettLoad::Damaged;
    }
    return CommSettLoad::Loaded;
}

bool saveCommSett(const QString& path, const CommSettRecord& record, QString* error,
                  const std::function<bool()>& beforeRename) {
    QByteArray bytes = record.toBytes();
    // Keep whatever lies beyond the record; a fixed-record write never touched it.
    QFile old(path);
    if (old.exists() && old.open(QIODevice::ReadOnly)) {
        if (old.size() > kCommSettRecordLength) {
            old.seek(kCommSettRecordLength);
            bytes.append(old.readAll());
        }
        old.close();
    }
    return atomicWriteFile(path, bytes, error, beforeRename);
}

} // namespace orvi
