/*
 * Checks the texts readingDistances gives for three echo positions, a pitch and a calibration
 * offset, per eye type, and checks axialLengthOnly. For Dense Cat with positions 40/72/200, pitch
 * 0.125 and offset 0.25: ACD 40 × 0.125 + 0.25 = 5.25, LT 32 × 0.125 + 0.25 = 4.25, VIT 128 ×
 * 0.125 + 0.25 = 16.25, AL 200 × 0.125 + 0.25 = 25.25. In the pseudophakic cases LT is a fixed 0.7
 * or 0.9, and VIT is AL − ACD − LT: 25.25 − 5.25 − 0.7 = 19.3.
 */
#include "display/distances.h"

#include <gtest/gtest.h>

namespace orvi {
namespace {

struct DistanceCase {
    const char* eyeType;
    int p1, p2, p3;
    double pitch, calib;
    // Expected texts are compared exactly, so their number of decimals is part of each case.
    const char *acd, *lt, *vit, *al;
};

// Failure output names the eye type and the three positions.
std::ostream& operator<<(std::ostream& os, const DistanceCase& c) {
    return os << c.eyeType << " " << c.p1 << "/" << c.p2 << "/" << c.p3;
}

class DistancesTest : public ::testing::TestWithParam<DistanceCase> {};

TEST_P(DistancesTest, Texts) {
    const DistanceCase& c = GetParam();
    const ReadingTexts t =
        readingDistances(QString::fromLatin1(c.eyeType), c.p1, c.p2, c.p3, c.pitch, c.calib);
    EXPECT_EQ(t.acd, QString::fromLatin1(c.acd));
    EXPECT_EQ(t.lt, QString::fromLatin1(c.lt));
    EXPECT_EQ(t.vit, QString::fromLatin1(c.vit));
    EXPECT_EQ(t.al, QString::fromLatin1(c.al));
}

// Pitch 0.125 mm (2500 m/s) keeps the arithmetic exact; the offset is added to every phakic
// distance, so ACD + LT + VIT exceeds AL by twice the offset.
INSTANTIATE_TEST_SUITE_P(
    EyeTypes, DistancesTest,
    ::testing::Values(
        DistanceCase{"Dense Cat", 40, 72, 200, 0.125, 0.25, "5.25", "4.25", "16.25", "25.25"},
        DistanceCase{"Manual", 40, 72, 200, 0.125, -0.25, "4.75", "3.75", "15.75", "24.75"},
        DistanceCase{"", 40, 72, 200, 0.125, 0.0, "5", "4", "16", "25"},
        DistanceCase{"Normal", 40, 0, 200, 0.125, 0.25, "5.25", "0.00", "25.25", "25.25"},
        DistanceCase{"Normal", 40, 40, 200, 0.125, -0.25, "4.75", "0.00", "19.75", "24.75"},
        DistanceCase{"Dense Cat", 40, 100, 300, 0.0772, 0.0, "3.088", "4.632", "15.44", "23.16"},
        DistanceCase{"Dense Cat", 40, 100, 300, 0.0, 0.3, "0.3", "0.3", "0.3", "0.3"},
        DistanceCase{"Aphakic", 40, 72, 200, 0.125, 0.25, "0", "0", "0", "25.25"},
        DistanceCase{"Pseudo(PMMA)", 40, 72, 200, 0.125, 0.25, "5.25", "0.7", "19.3", "25.25"},
        DistanceCase{"Pseudo(Acrylic)", 40, 0, 200, 0.125, 0.25, "5.25", "0.7", "19.3", "25.25"},
        DistanceCase{"Pseudo(Silicon)", 40, 0, 200, 0.125, 0.25, "5.25", "0.9", "19.1", "25.25"},
        DistanceCase{"Pseudo(PMMA)", 0, 0, 200, 0.125, 0.25, "0.25", "0.7", "24.3", "25.25"}));

TEST(Distances, ManualFreezingStoresAxialLengthOnly) {
    // Only AL carries a distance: 200 × 0.125 + 0.25 = 25.25. The other three texts are "0".
    const ReadingTexts t = axialLengthOnly(200, 0.125, 0.25);
    EXPECT_EQ(t.acd, "0");
    EXPECT_EQ(t.lt, "0");
    EXPECT_EQ(t.vit, "0");
    EXPECT_EQ(t.al, "25.25");
}

} // namespace
} // namespace orvi
