// Any trace through the echo detector, sample by sample as the chart loop feeds it, under any
// eye type and freezing mode, and the echoes it finds turned into the reading's four texts.
// fuzz-links: orvi_display orvi_common
// fuzz-max-len: 520
#include "common/numbers.h"
#include "display/distances.h"
#include "display/echodetector.h"
#include "fuzzcheck.h"

#include <array>
#include <cmath>

namespace {
const char* const kEyeTypes[] = {"Dense Cat", "Aphakic", "Pseudo(PMMA)", "Pseudo(Silicon)", "Pseudo(Acrylic)",
                                 "Manual",    "",        "Pseudo"};
bool inWindow(int pos, int first, int last) {
    return pos == 0 || (pos >= first && pos <= last);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t mode = in.byte();
    const QString eye = QString::fromLatin1(kEyeTypes[mode % 8]);
    const bool retinaWithoutLens = mode & 0x80;
    const double velocity = double(in.word()) - 1000.0; // from -1000 to 64535 m/s
    const double calib = (double(in.byte()) - 128.0) / 40.0;

    // Positions 0..500 as the window's trace buffer holds them: what the input gives, then zeros.
    std::array<quint8, orvi::kTraceSamples> trace{};
    const std::uint8_t* samples = nullptr;
    const std::size_t n = in.take(trace.size(), &samples);
    for (std::size_t i = 0; i < n; ++i)
        trace[i] = samples[i];

    orvi::EchoDetector d;
    d.reset(orvi::pitchForVelocity(velocity), eye, retinaWithoutLens);
    for (int i = 0; i < orvi::kTraceSamples; ++i) {
        d.step(i, trace[size_t(i)], trace.data(), orvi::kTraceSamples);
        FUZZ_CHECK(d.count() >= 0 && d.count() <= 3);
        FUZZ_CHECK(d.lensNoise() <= orvi::EchoDetector::kNoiseLimit);
        FUZZ_CHECK(d.outsideNoise() <= orvi::EchoDetector::kNoiseLimit);
    }
    FUZZ_CHECK(inWindow(d.position(1), 25, 77));
    FUZZ_CHECK(inWindow(d.position(2), 51, 174));
    FUZZ_CHECK(inWindow(d.position(3), 193, 500));
    for (int k = 1; k <= 3; ++k)
        if (d.position(k) != 0) FUZZ_CHECK(trace[size_t(d.position(k))] >= orvi::EchoDetector::kPeak);

    const orvi::ReadingTexts t =
        orvi::readingDistances(eye, d.position(1), d.position(2), d.position(3), d.pitch(), calib);
    for (const QString* s : {&t.acd, &t.lt, &t.vit, &t.al}) {
        FUZZ_CHECK(!s->isEmpty());
        FUZZ_CHECK(std::isfinite(orvi::mGet_Double(*s)));
    }
    // The axial length is the retina's distance plus the calibration, whatever the eye type.
    const double al = orvi::mGet_Double(t.al);
    const double expected = d.position(3) * d.pitch() + calib;
    FUZZ_CHECK(std::fabs(al - expected) <= 1e-9 * std::max(1.0, std::fabs(expected)));
    const orvi::ReadingTexts manual = orvi::axialLengthOnly(d.position(3), d.pitch(), calib);
    FUZZ_CHECK(manual.acd == QLatin1String("0") && manual.al == t.al);
    return 0;
}
