/*
 * Builds a trace of flat samples with marked peaks and resets an EchoDetector with pitch 0.0772,
 * an eye type and the retinaWithoutLens flag. It then steps the detector sample by sample and
 * checks the echo count and positions 1 to 3. The case table pins the detector's thresholds: peak
 * amplitude, the front window, the look-back for a rising edge, how many noise peaks it tolerates,
 * and the rules for each eye type. Two further tests check that the noise counters stop at ten and
 * check pitchForVelocity.
 */
#include "display/echodetector.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace orvi {
namespace {

struct Sample {
    int pos, amp;
};

struct DetectCase {
    const char* name;
    const char* eyeType;
    bool retinaWithoutLens;
    int base;                  // amplitude of every other sample
    std::vector<Sample> marks; // samples set on top of the base
    // Expected count and positions of echoes 1 to 3; 0 where none is expected.
    int count, p1, p2, p3;
};

std::ostream& operator<<(std::ostream& os, const DetectCase& c) {
    return os << c.name;
}

// Inclusive at both ends: span(100, 109, 230) yields ten samples.
std::vector<Sample> span(int first, int last, int amp) {
    std::vector<Sample> s;
    for (int i = first; i <= last; ++i)
        s.push_back({i, amp});
    return s;
}

// Parts are concatenated in order. Since marks are written in that order, a later mark at the same
// position overwrites an earlier one. In RetinaNeedsRisingEdge, 300 ends at 250, not at the span's
// 200.
std::vector<Sample> join(std::initializer_list<std::vector<Sample>> parts) {
    std::vector<Sample> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Front echo at 40, lens back at 100, retina at 300.
const std::vector<Sample> kPhakic = {{40, 230}, {100, 220}, {300, 250}};

class EchoDetectorTest : public ::testing::TestWithParam<DetectCase> {};

TEST_P(EchoDetectorTest, FindsEchoes) {
    const DetectCase& c = GetParam();
    std::array<quint8, 1001> trace{};
    trace.fill(quint8(c.base));
    for (const Sample& s : c.marks)
        trace[size_t(s.pos)] = quint8(s.amp);
    EchoDetector d;
    // Reset before stepping, so each run starts with no echoes and zero noise counts.
    d.reset(0.0772, QString::fromLatin1(c.eyeType), c.retinaWithoutLens);
    for (int i = 0; i < kTraceSamples; ++i)
        d.step(i, trace[size_t(i)], trace.data(), kTraceSamples);
    EXPECT_EQ(d.count(), c.count);
    EXPECT_EQ(d.position(1), c.p1);
    EXPECT_EQ(d.position(2), c.p2);
    EXPECT_EQ(d.position(3), c.p3);
}

// The table pins these limits. A peak of 204 counts and 203 does not. The front window takes 77
// but not 78. A quiet sample 6 before the peak (54 → 60) gives a rising edge, but 7 before (53 →
// 60) does not. Ten lens peaks (100 to 109) are tolerated, while eleven reset the count to 0 but
// keep the positions already found. Nine outside peaks plus one at 180 pass, and ten plus one
// reset. The aphakic zero must lie at 200, not 199.
INSTANTIATE_TEST_SUITE_P(
    Traces, EchoDetectorTest,
    ::testing::Values(
        DetectCase{"PhakicEye", "Dense Cat", false, 100, kPhakic, 3, 40, 100, 300},
        DetectCase{"AllZeroFindsNothing", "Dense Cat", false, 0, {}, 0, 0, 0, 0},
        DetectCase{"Peak203Ignored", "Dense Cat", false, 100, {{40, 203}}, 0, 0, 0, 0},
        DetectCase{"Peak204Counts", "Dense Cat", false, 100, {{40, 204}}, 1, 40, 0, 0},
        DetectCase{"FrontWindowEndsAt77", "Dense Cat", false, 100, {{77, 255}}, 1, 77, 0, 0},
        DetectCase{"Position78IsLensBack", "Dense Cat", false, 100, {{78, 255}}, 0, 0, 0, 0},
        DetectCase{"OverlapBelongsToFront", "Dense Cat", false, 100, {{40, 255}, {60, 255}}, 1, 40, 0, 0},
        // 200 is neither a peak nor quiet: a peak in it has no rising edge.
        DetectCase{"NoRisingEdgeNotTaken", "Dense Cat", false, 200, {{40, 255}}, 0, 0, 0, 0},
        DetectCase{
            "NextPeakWithEdgeTaken", "Dense Cat", false, 200, {{40, 255}, {54, 150}, {60, 255}}, 1, 60, 0, 0},
        DetectCase{"EdgeLooksBackSixSamples", "Dense Cat", false, 200, {{53, 150}, {60, 255}}, 0, 0, 0, 0},
        DetectCase{"RetinaNeedsRisingEdge", "Dense Cat", false, 100,
                   join({{{40, 230}, {100, 220}}, span(290, 300, 200), {{300, 250}, {320, 250}}}), 3, 40, 100,
                   320},
        DetectCase{"FirstRetinaWins", "Dense Cat", false, 100, join({kPhakic, {{350, 255}}}), 3, 40, 100,
                   300},
        DetectCase{"TenLensPeaksTolerated", "Dense Cat", false, 100,
                   join({{{40, 230}}, span(100, 109, 230), {{300, 250}}}), 3, 40, 100, 300},
        DetectCase{"EleventhLensPeakResets", "Dense Cat", false, 100,
                   join({{{40, 230}}, span(100, 110, 230), {{300, 250}}}), 0, 40, 100, 0},
        DetectCase{"TenOutsidePeaksTolerated", "Dense Cat", false, 100,
                   join({span(0, 8, 255), kPhakic, {{180, 255}}}), 3, 40, 100, 300},
        DetectCase{"OutsideNoiseResetsBeforeRetina", "Dense Cat", false, 100,
                   join({span(0, 9, 255), {{40, 230}, {100, 220}, {180, 255}, {300, 250}}}), 0, 40, 100, 0},
        DetectCase{"PhakicNeedsLensEchoes", "Dense Cat", false, 50, {{300, 250}}, 0, 0, 0, 0},
        DetectCase{"AphakicZeroInLookBack", "Aphakic", false, 100, {{200, 0}, {300, 250}}, 3, 0, 0, 300},
        DetectCase{"AphakicZeroTooEarly", "Aphakic", false, 100, {{199, 0}, {300, 250}}, 0, 0, 0, 0},
        DetectCase{"AphakicWithoutZero", "Aphakic", false, 1, {{300, 250}}, 0, 0, 0, 0},
        DetectCase{"PseudoQuietAt30", "Pseudo(PMMA)", false, 100, {{30, 75}, {300, 250}}, 3, 0, 0, 300},
        DetectCase{"PseudoNoisyStart", "Pseudo(PMMA)", false, 100, {{31, 75}, {300, 250}}, 0, 0, 0, 0},
        DetectCase{"PseudoSkipsLensBack", "Pseudo(Acrylic)", false, 50,
                   join({{{40, 230}}, span(100, 120, 230), {{300, 250}}}), 3, 40, 0, 300},
        DetectCase{"FootSwitchAcceptsRetina", "Dense Cat", true, 50, {{300, 250}}, 3, 0, 0, 300},
        DetectCase{"FootSwitchNeedsQuietStart", "Dense Cat", true, 100, {{300, 250}}, 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EchoDetector, NoiseCountersStopAtTen) {
    std::array<quint8, 1001> trace{};
    for (int i = 0; i < 20; ++i)
        trace[size_t(i)] = 255;
    for (int i = 80; i <= 110; ++i)
        trace[size_t(i)] = 255;
    EchoDetector d;
    d.reset(0.0772, QStringLiteral("Normal"), false);
    for (int i = 0; i < kTraceSamples; ++i)
        d.step(i, trace[size_t(i)], trace.data(), kTraceSamples);
    // Twenty outside samples still give 10, so the counter stops there.
    EXPECT_EQ(d.outsideNoise(), 10);
    // The 31 samples from 80 to 110 also give only 10.
    EXPECT_EQ(d.lensNoise(), 10);
}

TEST(EchoDetector, PitchFollowsVelocity) {
    // 0.0775 is 1550 / 20000, and zero velocity gives zero pitch.
    EXPECT_DOUBLE_EQ(pitchForVelocity(1550), 0.0775);
    EXPECT_DOUBLE_EQ(pitchForVelocity(0), 0.0);
}

} // namespace
} // namespace orvi
