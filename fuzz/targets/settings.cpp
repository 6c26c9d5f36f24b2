// The settings file "CommSett.Dat" as it may lie on disk: any length, any bytes. Reads the
// record the way the window loads it (fields in record order, trimmed, the calibration factor
// through mGet_Double) and checks that a whole record written back is byte for byte the same,
// and that every field's text survives being written into its field again.
// fuzz-links: orvi_model orvi_common
// fuzz-max-len: 1000
#include "common/numbers.h"
#include "fuzzcheck.h"
#include "model/commsett.h"

#include <cmath>

namespace {
struct Field {
    QByteArray orvi::CommSettRecord::*member;
    int width;
};
using R = orvi::CommSettRecord;
const Field kFields[] = {
    {&R::sPort, R::kPort},          {&R::sBaud, R::kBaud},       {&R::sDataBit, R::kDataBit},
    {&R::sStopBit, R::kStopBit},    {&R::sParity, R::kParity},   {&R::sCalFactor, R::kCalFactor},
    {&R::sHosp_Name, R::kHospName}, {&R::sAddress, R::kAddress}, {&R::sDr_Name, R::kDrName},
    {&R::sSpare1, R::kSpare},       {&R::sSpare2, R::kSpare},    {&R::sSpare3, R::kSpare},
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    R rec;
    const int fields = rec.fromBytes(bytes);

    int expected = 0, offset = 0;
    for (const Field& f : kFields) {
        if (offset + f.width > bytes.size()) break;
        offset += f.width;
        ++expected;
    }
    FUZZ_CHECK(fields == expected);

    const QByteArray record = rec.toBytes();
    FUZZ_CHECK(record.size() == orvi::kCommSettRecordLength);
    if (bytes.size() >= orvi::kCommSettRecordLength)
        FUZZ_CHECK(record == bytes.left(orvi::kCommSettRecordLength));

    for (const Field& f : kFields) {
        const QByteArray& raw = rec.*(f.member);
        FUZZ_CHECK(raw.size() == f.width);
        const QString text = R::text(raw);
        FUZZ_CHECK(text.size() <= f.width);
        const QByteArray again = R::fit(text, f.width);
        FUZZ_CHECK(again.size() == f.width);
        FUZZ_CHECK(R::text(again) == text);
    }
    const double cf = orvi::mGet_Double(R::text(rec.sCalFactor));
    FUZZ_CHECK(std::isfinite(cf));
    return 0;
}
