// The arithmetic of the IOL calculation on the worked eyes the clinics check against.
#include "calc/biometry.h"
#include "common/errorreport.h"
#include "common/numbers.h"
#include "qstringprint.h"

#include <gtest/gtest.h>
#include <limits>

namespace orvi {
namespace {

// ---- keratometry ----

struct KCase {
    double entered;
    const char* unit;
    double dioptres;
};

class KeratometryClasses : public ::testing::TestWithParam<KCase> {};

TEST_P(KeratometryClasses, RangeDecidesUnitAndPower) {
    const KCase c = GetParam();
    const KeratometryClass k = classifyK(c.entered);
    EXPECT_EQ(k.unit, QString::fromLatin1(c.unit));
    EXPECT_DOUBLE_EQ(k.dioptres, c.dioptres);
    EXPECT_DOUBLE_EQ(k.value, k.unit.isEmpty() ? 0.0 : c.entered);
}

INSTANTIATE_TEST_SUITE_P(Bounds, KeratometryClasses,
                         ::testing::Values(KCase{7.8, "mm", 337.5 / 7.8}, KCase{6.1, "mm", 337.5 / 6.1},
                                           KCase{11.99, "mm", 337.5 / 11.99}, KCase{6.09, "", 0},
                                           KCase{12.0, "", 0}, KCase{15.0, "", 0}, KCase{28.98, "", 0},
                                           KCase{28.99, "D", 28.99}, KCase{55.0, "D", 55.0},
                                           KCase{55.01, "", 0}, KCase{0.0, "", 0}, KCase{-7.8, "", 0}));

TEST(AverageK, MixesUnitsAndNeedsBothEntries) {
    EXPECT_EQ(format2(averageK(7.8, 7.6)), "43.84");
    EXPECT_EQ(format2(averageK(7.8, 44.0)), "43.63");
    EXPECT_EQ(averageK(15.0, 7.8), 0.0);
    EXPECT_EQ(averageK(7.8, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(cornealRadius(50.0), 6.75);
    EXPECT_EQ(cornealRadius(0.0), 0.0);
}

// ---- half-dioptre rounding ----

TEST(MGetRndOff, FractionBands) {
    const struct {
        double in, out;
    } cases[] = {{20.0, 20.0},  {20.24, 20.0}, {20.25, 20.5}, {20.50, 20.5}, {20.51, 21.0},
                 {20.74, 21.0}, {20.75, 21.0}, {20.99, 21.0}, {19.99, 20.0}, {-2.3, -2.0},
                 {-2.6, -2.5},  {-2.0, -2.0},  {0.0, 0.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(mGetRnd_Off(c.in), c.out) << c.in;
}

// ---- aphakic powers and adjustment ----

TEST(Aphakic, WorkedEye) {
    const AphakicPowers a = aphakicPowers(23.40, 43.50);
    EXPECT_EQ(format2(a.spectacle), "11.34");
    EXPECT_EQ(format2(a.contact), "12.90");
}

TEST(AConstantAdjustment, Bands) {
    const struct {
        double al, adj;
    } cases[] = {{19.99, 3},  {20.00, 2}, {20.99, 2}, {20.995, 0}, {21.00, 1},    {21.99, 1},
                 {21.995, 0}, {22.00, 0}, {24.49, 0}, {24.50, 0},  {24.51, -0.5}, {30.0, -0.5}};
    for (const auto& c : cases)
        EXPECT_EQ(aConstantAdjustment(c.al), c.adj) << c.al;
}

// ---- formulas ----

EyeInputs workedEye(double dr) {
    EyeInputs e;
    e.AL = e.L = 23.40;
    e.K = 43.50;
    e.DR = dr;
    return e;
}

struct PowerCase {
    Formula formula;
    double dr;
    const char* power;
};

class WorkedEyePowers : public ::testing::TestWithParam<PowerCase> {};

TEST_P(WorkedEyePowers, PcLens) {
    const PowerCase c = GetParam();
    const LensOutcome o = computeLens(c.formula, LensKind::PC, workedEye(c.dr), 118.4);
    ASSERT_TRUE(o.ok()) << o.error.toStdString();
    EXPECT_EQ(format2(o.power->P), c.power);
}

INSTANTIATE_TEST_SUITE_P(
    AllFormulas, WorkedEyePowers,
    ::testing::Values(PowerCase{Formula::Regression, 0, "20.75"}, PowerCase{Formula::Regression, -1, "22.00"},
                      PowerCase{Formula::SrkT, 0, "20.81"}, PowerCase{Formula::SrkT, -1, "22.21"},
                      PowerCase{Formula::BinkhorstII, 0, "21.09"},
                      PowerCase{Formula::BinkhorstII, -1, "21.09"},
                      PowerCase{Formula::BinkhorstII, -2, "21.09"}, PowerCase{Formula::Holladay, 0, "20.94"},
                      PowerCase{Formula::Holladay, -1, "22.35"}));

TEST(Regression, FactorSwitchesAbovePemm14) {
    // A-constants chosen so that Pemm is exactly 14.00 and 14.01 for the worked eye.
    const LensOutcome at14 = computeLens(Formula::Regression, LensKind::PC, workedEye(-1), 111.65);
    ASSERT_TRUE(at14.ok());
    EXPECT_EQ(format2(at14.power->Pemm), "14.00");
    EXPECT_EQ(at14.power->CR, 1.0);
    EXPECT_EQ(format2(at14.power->P), "15.00");
    // 115 - 0.9 x 46.5 - 2.5 x 23.66 is 14 in decimals but a hair above it in binary.
    EyeInputs e = workedEye(-1);
    e.AL = e.L = 23.66;
    e.K = 46.5;
    const LensOutcome binaryNoise = computeLens(Formula::Regression, LensKind::PC, e, 115.0);
    ASSERT_TRUE(binaryNoise.ok());
    EXPECT_EQ(binaryNoise.power->CR, 1.0);
    const LensOutcome above = computeLens(Formula::Regression, LensKind::PC, workedEye(-1), 111.66);
    ASSERT_TRUE(above.ok());
    EXPECT_EQ(above.power->CR, 1.25);
    EXPECT_EQ(format2(above.power->P), "15.26");
    // The worked eye: adj 0, Pemm 20.75, CR 1.25.
    const LensOutcome w = computeLens(Formula::Regression, LensKind::PC, workedEye(0), 118.4);
    EXPECT_EQ(format2(w.power->Pemm), "20.75");
    EXPECT_EQ(w.power->CR, 1.25);
}

TEST(SrkT, LongEyeCorrectionStartsAbove24_2) {
    EXPECT_DOUBLE_EQ(srkTCorrectedLength(24.20), 24.20);
    EXPECT_NEAR(srkTCorrectedLength(24.21), 24.2072, 5e-5);
}

TEST(SrkT, NegativeRootIsAnErrorNotANumber) {
    EyeInputs e;
    e.AL = e.L = 30.0;
    e.K = 47.0;
    const LensOutcome o = computeLens(Formula::SrkT, LensKind::PC, e, 118.4);
    EXPECT_FALSE(o.ok());
    EXPECT_EQ(o.error, kErrInvalidCall);
    // The other formulas have no such limit on the same eye.
    for (Formula f : {Formula::Regression, Formula::BinkhorstII, Formula::Holladay})
        EXPECT_TRUE(computeLens(f, LensKind::PC, e, 118.4).ok());
}

TEST(Binkhorst, AcLensUsesItsOwnRetinalTerm) {
    const LensOutcome pc = computeLens(Formula::BinkhorstII, LensKind::PC, workedEye(0), 118.4);
    const LensOutcome ac = computeLens(Formula::BinkhorstII, LensKind::AC, workedEye(0), 118.4);
    ASSERT_TRUE(pc.ok() && ac.ok());
    EXPECT_NE(pc.power->P, ac.power->P);
    EXPECT_NEAR(pc.power->P, ac.power->P, 0.01);
}

TEST(Formulas, ReversedAtTheirOwnPower) {
    // REF at the emmetropic power is 0 for every formula, and REF at the ammetropic power is the
    // desired refraction for the formulas that aim at it (Binkhorst II always aims at 0).
    for (Formula f : {Formula::Regression, Formula::SrkT, Formula::BinkhorstII, Formula::Holladay}) {
        const LensOutcome emm = computeLens(f, LensKind::PC, workedEye(0), 118.4);
        ASSERT_TRUE(emm.ok());
        EXPECT_NEAR(emm.power->REF(emm.power->P), 0.0, 0.01) << formulaName(f).toStdString();
    }
}

TEST(FormulaNames, ExactTextsOnly) {
    for (Formula f : {Formula::Regression, Formula::SrkT, Formula::BinkhorstII, Formula::Holladay})
        EXPECT_EQ(formulaFromName(formulaName(f)), f);
    EXPECT_FALSE(formulaFromName(QStringLiteral("srk/t")));
    EXPECT_FALSE(formulaFromName(QStringLiteral("")));
    EXPECT_FALSE(formulaFromName(QStringLiteral("Holladay II")));
}

// ---- tables ----

struct TableCase {
    const char* name;
    Formula formula;
    double dr;
    const char* rows[9][2];
};

class ResultTables : public ::testing::TestWithParam<TableCase> {};

TEST_P(ResultTables, NineHalfDioptreRowsAroundTheCentre) {
    const TableCase& c = GetParam();
    const LensOutcome o = computeLens(c.formula, LensKind::PC, workedEye(c.dr), 118.4);
    ASSERT_TRUE(o.ok());
    const TableOutcome t = buildIolTable(o.power->P, o.power->REF);
    ASSERT_TRUE(t.ok());
    ASSERT_EQ(t.rows.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(format2(t.rows[size_t(i)].power), c.rows[i][0]) << c.name << " row " << i + 1;
        if (c.rows[i][1]) {
            EXPECT_EQ(format2(t.rows[size_t(i)].refraction), c.rows[i][1]) << c.name << " row " << i + 1;
        }
        // A stronger lens always leaves the eye more myopic.
        if (i > 0) {
            EXPECT_LT(t.rows[size_t(i)].refraction, t.rows[size_t(i - 1)].refraction);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    WorkedEye, ResultTables,
    ::testing::Values(TableCase{"regression",
                                Formula::Regression,
                                0,
                                {{"19.00", "1.40"},
                                 {"19.50", "1.00"},
                                 {"20.00", "0.60"},
                                 {"20.50", "0.20"},
                                 {"21.00", "-0.20"},
                                 {"21.50", "-0.60"},
                                 {"22.00", "-1.00"},
                                 {"22.50", "-1.40"},
                                 {"23.00", "-1.80"}}},
                      // Only the first, centre and last refraction of this eye are known by hand.
                      TableCase{"holladay",
                                Formula::Holladay,
                                -1,
                                {{"20.50", "0.30"},
                                 {"21.00", nullptr},
                                 {"21.50", nullptr},
                                 {"22.00", nullptr},
                                 {"22.50", "-1.11"},
                                 {"23.00", nullptr},
                                 {"23.50", nullptr},
                                 {"24.00", nullptr},
                                 {"24.50", "-2.59"}}}));

TEST(ResultTable, CentreFollowsTheRoundedPower) {
    const RefractionFn flat = [](double) { return 0.0; };
    EXPECT_DOUBLE_EQ(buildIolTable(20.24, flat).rows.front().power, 18.0);
    EXPECT_DOUBLE_EQ(buildIolTable(20.25, flat).rows.front().power, 18.5);
    EXPECT_DOUBLE_EQ(buildIolTable(20.25, flat).rows.back().power, 22.5);
    // P is taken to two decimals before the step: 20.245 becomes 20.24 (half to even).
    EXPECT_DOUBLE_EQ(buildIolTable(20.2449, flat).rows.front().power, 18.0);
    EXPECT_EQ(buildIolTable(20.0, flat, 5).rows.size(), 5u);
}

TEST(ResultTable, InfiniteRefractionIsAnError) {
    const TableOutcome t = buildIolTable(20.0, [](double p) { return 1.0 / (p - 20.0); });
    EXPECT_FALSE(t.ok());
    EXPECT_TRUE(t.rows.empty());
    EXPECT_FALSE(buildIolTable(std::numeric_limits<double>::quiet_NaN(), [](double) { return 0.0; }).ok());
}

// ---- statistics ----

TEST(ColumnStats, OverDisplayedValues) {
    const ColumnStats two = columnStats({23.46, 23.41});
    EXPECT_EQ(two.n, 2);
    EXPECT_EQ(format2(roundHalfEven2(two.avg)), "23.44");
    EXPECT_EQ(format2(roundHalfEven2(two.sd)), "0.04");

    const ColumnStats one = columnStats({0.0, 23.46, -1.0});
    EXPECT_EQ(one.n, 1);
    EXPECT_DOUBLE_EQ(one.avg, 23.46);
    EXPECT_EQ(one.sd, 0.0);

    const ColumnStats none = columnStats({0.0, 0.0});
    EXPECT_EQ(none.n, 0);
    EXPECT_EQ(none.avg, 0.0);
    EXPECT_EQ(none.sd, 0.0);

    const ColumnStats four = columnStats({23.1, 23.5, 23.3, 23.6});
    EXPECT_EQ(format2(roundHalfEven2(four.avg)), "23.38");
    EXPECT_EQ(format2(roundHalfEven2(four.sd)), "0.22");
}

TEST(HighLow, FirstOfEqualValuesWins) {
    const struct {
        std::vector<double> values;
        int highest, lowest;
    } cases[] = {{{23.1, 23.5, 23.3, 23.6}, 3, 0},        {{23.4}, 0, 0},   {{23.4, 0, 23.4}, 0, 0},
                 {{0, -1, 22.0, 24.0, 22.0, 24.0}, 3, 2}, {{0, 0}, -1, -1}, {{}, -1, -1}};
    for (const auto& c : cases) {
        const HighLow hl = findHighLow(c.values);
        EXPECT_EQ(hl.highest, c.highest);
        EXPECT_EQ(hl.lowest, c.lowest);
    }
}

} // namespace
} // namespace orvi
