// A stored trace as the readings grid holds it: any text, read back into amplitudes for the
// review chart. Also every trace written as text reads back into the same amplitudes.
// fuzz-links: orvi_display orvi_common
// fuzz-max-len: 2100
#include "display/tracetext.h"
#include "fuzzcheck.h"

#include <algorithm>
#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const int maxValues = int(in.word() % 1200) - 100; // some runs ask for nothing at all
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(in.rest()), qsizetype(in.left()));
    const std::vector<double> values = orvi::parseStoredTrace(text, maxValues);
    FUZZ_CHECK(maxValues > 0 || values.empty());
    FUZZ_CHECK(int(values.size()) <= std::max(maxValues, 0));
    for (double v : values)
        FUZZ_CHECK(std::isfinite(v) && v == std::nearbyint(v));

    // Round trip of the first bytes taken as a trace (short: the parse above is the costly part).
    const auto* trace = reinterpret_cast<const quint8*>(data);
    const int count = int(std::min<std::size_t>(size, 64));
    const QString csv = orvi::traceCsv(trace, count);
    FUZZ_CHECK(!csv.contains(QLatin1Char(' ')));
    const std::vector<double> back = orvi::parseStoredTrace(csv, count + 5);
    if (count == 0) {
        FUZZ_CHECK(csv.isEmpty());
        return 0;
    }
    FUZZ_CHECK(int(back.size()) == count);
    for (int i = 0; i < count; ++i)
        FUZZ_CHECK(back[size_t(i)] == double(trace[i]));
    return 0;
}
