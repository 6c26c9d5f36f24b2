// Any text through mGet_Double, and every number it gives back written the ways the program
// writes numbers (two decimals, the shortest text, "#00.00"), under a handful of user locales:
// whatever is written must read back through mGet_Double as the number it stands for.
// fuzz-links: orvi_common
// fuzz-max-len: 80
#include "common/numbers.h"
#include "fuzzcheck.h"

#include <QLocale>
#include <cmath>
#include <cstring>

namespace {
const char* const kLocales[] = {"en_US", "de_DE", "de_CH", "fr_CH", "hi_IN", "mr_IN", "bn_BD", "ar_EG", "C"};

bool near(double a, double b, double tolerance) {
    return std::fabs(a - b) <= tolerance;
}

void checkWritten(double v) {
    // At the very edge of the double range 15 digits round past the largest double; no field
    // ever holds such a number.
    if (!std::isfinite(v) || std::fabs(v) > 1e307) return;
    const double mag = std::fabs(v);
    // The shortest text carries 15 significant digits.
    const double back = orvi::mGet_Double(orvi::shortestText(v));
    FUZZ_CHECK(near(back, v, mag * 1e-14) || (mag < 1e-300 && mag > 0));

    // Two decimals only make sense while the value still has them.
    if (mag >= 1e12) return;
    const double r = orvi::roundHalfEven2(v);
    // Within half a cent, plus the hair by which a typed half may lie off its double.
    FUZZ_CHECK(near(r, v, 0.005 + 1e-8 + mag * 1e-12));
    FUZZ_CHECK(near(orvi::mGet_Double(orvi::format2(r)), r, 1e-9 * std::max(1.0, mag)));
    FUZZ_CHECK(near(orvi::mGet_Double(orvi::format2(v)), v, 0.005 + 1e-9 * std::max(1.0, mag)));
    const double p = orvi::mGet_Double(orvi::formatPattern00(v));
    FUZZ_CHECK(near(std::fabs(p), std::nearbyint(mag * 100.0) / 100.0, 1e-9 * std::max(1.0, mag)));
    FUZZ_CHECK(p == 0.0 || (p < 0) == (v < 0));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const char* name = kLocales[in.byte() % (sizeof kLocales / sizeof *kLocales)];
    QLocale::setDefault(std::strcmp(name, "C") == 0 ? QLocale::c() : QLocale(QString::fromLatin1(name)));

    const auto* text = reinterpret_cast<const char*>(in.rest());
    const qsizetype n = qsizetype(in.left());
    for (const QString& s : {QString::fromUtf8(text, n), QString::fromLatin1(text, n)}) {
        const double v = orvi::mGet_Double(s);
        FUZZ_CHECK(std::isfinite(v));
        checkWritten(v);
    }
    // The raw bytes as a double too, so huge, tiny and negative values all come by.
    if (n >= 8) {
        double d;
        std::memcpy(&d, text, sizeof d);
        checkWritten(d);
    }
    return 0;
}
