// The arithmetic of the IOL calculation on the worked eyes the clinics check against.
#include "calc/biometry.h"
#include "common/errorreport.h"
#include "common/numbers.h"
#include "qstringprint.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace orvi {
namespace {

// ---- keratometry ----

struct KCase {
    // Keratometry as typed. The expected unit is "mm" or "D", or empty when the value lies in
    // neither range.
    double entered;
    const char* unit;
    double dioptres;
};

class KeratometryClasses : public ::testing::TestWithParam<KCase> {};

// A radius from 6.1 mm up to but not including 12.0 mm becomes 337.5 / radius dioptres, so 7.8 mm
// gives about 43.27 D. A power from 28.99 to 55.0 D is kept as it is. Anything else, including
// 12.0 to 28.98, zero and negatives, gets no unit, no power and a value of 0.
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
    // 337.5 / 7.8 is about 43.27 and 337.5 / 7.6 about 44.41, which average to 43.84. A radius
    // mixed with a power (43.27 and 44.0) gives 43.63. An entry in neither range (15.0) or a
    // missing one (0.0) makes the average 0.
    EXPECT_EQ(format2(averageK(7.8, 7.6)), "43.84");
    EXPECT_EQ(format2(averageK(7.8, 44.0)), "43.63");
    EXPECT_EQ(averageK(15.0, 7.8), 0.0);
    EXPECT_EQ(averageK(7.8, 0.0), 0.0);
    // cornealRadius turns dioptres back into a radius: 337.5 / 50 is 6.75 mm. Zero stays 0.
    EXPECT_DOUBLE_EQ(cornealRadius(50.0), 6.75);
    EXPECT_EQ(cornealRadius(0.0), 0.0);
}

// ---- half-dioptre rounding ----

TEST(MGetRndOff, FractionBands) {
    // Per these cases, a fraction below .25 rounds down to the whole dioptre, .25 to .50 goes to
    // the half, and above .50 goes up to the next whole. Negative powers follow their own cases:
    // -2.3 gives -2.0 and -2.6 gives -2.5.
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
    // The worked eye: axial length 23.40 mm and K 43.50 D.
    const AphakicPowers a = aphakicPowers(23.40, 43.50);
    EXPECT_EQ(format2(a.spectacle), "11.34");
    EXPECT_EQ(format2(a.contact), "12.90");
}

TEST(AConstantAdjustment, Bands) {
    // Adjustment by axial length: below 20 adds 3, from 20 to 20.99 adds 2, from 21 to 21.99 adds
    // 1, from 22 to 24.50 adds nothing, and above 24.50 takes off 0.5. Values between the
    // two-decimal edges, such as 20.995 and 21.995, give 0, as the cases expect.
    const struct {
        double al, adj;
    } cases[] = {{19.99, 3},  {20.00, 2}, {20.99, 2}, {20.995, 0}, {21.00, 1},    {21.99, 1},
                 {21.995, 0}, {22.00, 0}, {24.49, 0}, {24.50, 0},  {24.51, -0.5}, {30.0, -0.5}};
    for (const auto& c : cases)
        EXPECT_EQ(aConstantAdjustment(c.al), c.adj) << c.al;
}

// ---- formulas ----

EyeInputs workedEye(double dr) {
    // The worked eye, with AL and L both set to the axial length and DR the desired refraction.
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
    // 118.4 is the lens's A-constant for every case.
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
    // CR must still be 1.0, so the switch is not tripped by a value that is 14 in decimals.
    EXPECT_EQ(binaryNoise.power->CR, 1.0);
    const LensOutcome above = computeLens(Formula::Regression, LensKind::PC, workedEye(-1), 111.66);
    ASSERT_TRUE(above.ok());
    // At 14.01 CR is 1.25, so P is 14.01 + 1.25, which is 15.26.
    EXPECT_EQ(above.power->CR, 1.25);
    EXPECT_EQ(format2(above.power->P), "15.26");
    // The worked eye: adj 0, Pemm 20.75, CR 1.25.
    const LensOutcome w = computeLens(Formula::Regression, LensKind::PC, workedEye(0), 118.4);
    EXPECT_EQ(format2(w.power->Pemm), "20.75");
    EXPECT_EQ(w.power->CR, 1.25);
}

TEST(SrkT, LongEyeCorrectionStartsAbove24_2) {
    // A length of 24.20 is used unchanged; just above it, the length is corrected slightly
    // downward.
    EXPECT_DOUBLE_EQ(srkTCorrectedLength(24.20), 24.20);
    EXPECT_NEAR(srkTCorrectedLength(24.21), 24.2072, 5e-5);
}

TEST(SrkT, NegativeRootIsAnErrorNotANumber) {
    EyeInputs e;
    e.AL = e.L = 30.0;
    e.K = 47.0;
    // AL 30 with K 47 makes a square root in SRK/T negative. This is reported as kErrInvalidCall
    // and not as a NaN power.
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
    // AC and PC powers differ, but by less than 0.01 D on this eye.
    EXPECT_NE(pc.power->P, ac.power->P);
    EXPECT_NEAR(pc.power->P, ac.power->P, 0.01);
}

TEST(Formulas, ReversedAtTheirOwnPower) {
    // REF at the emmetropic power is 0 for every formula, and REF at the ammetropic power is the
    // desired refraction for the formulas that aim at it (Binkhorst II always aims at 0).
    for (Formula f : {Formula::Regression, Formula::SrkT, Formula::BinkhorstII, Formula::Holladay}) {
        // Each formula's refraction function, given its own emmetropic power, must return about 0.
        const LensOutcome emm = computeLens(f, LensKind::PC, workedEye(0), 118.4);
        ASSERT_TRUE(emm.ok());
        EXPECT_NEAR(emm.power->REF(emm.power->P), 0.0, 0.01) << formulaName(f).toStdString();
    }
}

TEST(FormulaNames, ExactTextsOnly) {
    // Names must match exactly. Other case, other spelling or an empty name gives no formula.
    for (Formula f : {Formula::Regression, Formula::SrkT, Formula::BinkhorstII, Formula::Holladay})
        EXPECT_EQ(formulaFromName(formulaName(f)), f);
    EXPECT_FALSE(formulaFromName(QStringLiteral("srk/t")));
    EXPECT_FALSE(formulaFromName(QStringLiteral("")));
    EXPECT_FALSE(formulaFromName(QStringLiteral("Holladay II")));
}

// ---- Hoffer Q and Haigis ----

EyeInputs eyeOf(double L, double K, double dr = 0.0) {
    EyeInputs e;
    e.AL = e.L = L;
    e.K = K;
    e.DR = dr;
    return e;
}

LensConstants hofferQConstants(double pACD) {
    // Only pACD is set; the other constants keep their defaults.
    LensConstants c;
    c.pACD = pACD;
    return c;
}

TEST(HofferQ, PublishedValues) {
    EXPECT_NEAR(hofferQElp(23.5, 43.5, 4.50), 4.40887, 5e-6);
    EXPECT_NEAR(hofferQElp(22.0, 46.0, 3.50), 3.14482, 5e-6);
    const LensOutcome normal =
        computeLens(Formula::HofferQ, LensKind::PC, eyeOf(23.5, 43.5), hofferQConstants(4.50));
    const LensOutcome shortEye =
        computeLens(Formula::HofferQ, LensKind::PC, eyeOf(22.0, 46.0), hofferQConstants(3.50));
    ASSERT_TRUE(normal.ok() && shortEye.ok());
    EXPECT_NEAR(normal.power->P, 19.27599, 5e-6);
    EXPECT_NEAR(shortEye.power->P, 19.35878, 5e-6);
}

TEST(Haigis, PublishedValues) {
    const HaigisConstants h = haigisFromA(118.4);
    // Haigis constants derived from the A-constant 118.4.
    EXPECT_NEAR(h.a0, 1.52693, 5e-6);
    EXPECT_EQ(h.a1, 0.4);
    EXPECT_EQ(h.a2, 0.1);
    EyeInputs e = eyeOf(23.5, 43.5);
    e.K1 = e.K2 = 43.5;
    e.ACD = 3.20;
    const LensOutcome o = computeLens(Formula::Haigis, LensKind::PC, e, 118.4);
    ASSERT_TRUE(o.ok()) << o.error.toStdString();
    EXPECT_NEAR(o.power->P, 21.669, 5e-4);
    // The lens's own constants take the place of those derived from A.
    LensConstants own;
    own.A = 118.4;
    own.haigis = HaigisConstants{h.a0, h.a1, h.a2};
    // The derived constants given as the lens's own yield exactly the same power. Raising a0 by
    // 0.5 moves the power by more than 0.5 D.
    EXPECT_DOUBLE_EQ(computeLens(Formula::Haigis, LensKind::PC, e, own).power->P, o.power->P);
    own.haigis->a0 += 0.5;
    EXPECT_GT(computeLens(Formula::Haigis, LensKind::PC, e, own).power->P, o.power->P + 0.5);
}

// Expected powers from the published equations worked through apart from this code; each eye's
// refraction function takes the power back to the desired refraction, and a stronger lens leaves
// the eye more myopic.
struct CurrentCase {
    const char* name;
    Formula formula;
    double L, K1, K2, acd, dr;
    double power;
};

class CurrentFormulas : public ::testing::TestWithParam<CurrentCase> {};

TEST_P(CurrentFormulas, PowerAndItsRefraction) {
    const CurrentCase& c = GetParam();
    // K is the mean of K1 and K2, and K1 and K2 are also set separately.
    EyeInputs e = eyeOf(c.L, (c.K1 + c.K2) / 2.0, c.dr);
    e.K1 = c.K1;
    e.K2 = c.K2;
    e.ACD = c.acd;
    // A and pACD are both set, so either formula finds its constant. Haigis also uses the measured
    // ACD, which the Hoffer Q cases leave at 0.
    LensConstants k;
    k.A = 118.4;
    k.pACD = 5.2;
    const LensOutcome o = computeLens(c.formula, LensKind::PC, e, k);
    ASSERT_TRUE(o.ok()) << c.name << ": " << o.error.toStdString();
    EXPECT_NEAR(o.power->P, c.power, 5e-5) << c.name;
    // Both formulas aim the lens at the desired refraction, so the aimed power is P itself.
    EXPECT_EQ(o.power->aimed, o.power->P);
    EXPECT_NEAR(o.power->REF(o.power->P), c.dr, 1e-9) << c.name;
    const TableOutcome t = buildIolTable(o.power->P, o.power->REF);
    ASSERT_TRUE(t.ok()) << c.name;
    // The centre row, the fifth of nine, is P rounded to two decimals (half to even) and then to
    // the half dioptre.
    EXPECT_DOUBLE_EQ(t.rows[4].power, mGetRnd_Off(roundHalfEven2(o.power->P)));
    for (size_t i = 1; i < t.rows.size(); ++i)
        EXPECT_LT(t.rows[i].refraction, t.rows[i - 1].refraction) << c.name << " row " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(
    ShortNormalLongFlatSteep, CurrentFormulas,
    ::testing::Values(
        CurrentCase{"HofferQ short steep", Formula::HofferQ, 20.0, 47.0, 47.0, 0, 0, 30.3398},
        CurrentCase{"HofferQ short flat", Formula::HofferQ, 21.0, 41.0, 41.0, 0, 0, 32.8220},
        CurrentCase{"HofferQ normal myopic aim", Formula::HofferQ, 23.5, 43.5, 43.5, 0, -1, 21.9807},
        CurrentCase{"HofferQ long flat", Formula::HofferQ, 26.0, 41.0, 41.0, 0, 0, 16.2003},
        CurrentCase{"HofferQ long steep", Formula::HofferQ, 29.0, 47.0, 47.0, 0, -2, 1.7476},
        // Beyond the clamp of the lens position at 31.0 and 18.5 mm.
        CurrentCase{"HofferQ very long", Formula::HofferQ, 33.0, 44.0, 44.0, 0, 0, -5.7453},
        CurrentCase{"HofferQ very short", Formula::HofferQ, 17.0, 44.0, 44.0, 0, 0, 52.6239},
        CurrentCase{"Haigis short steep", Formula::Haigis, 20.0, 46.5, 47.5, 2.5, 0, 31.6262},
        CurrentCase{"Haigis short flat", Formula::Haigis, 21.0, 41.0, 41.0, 2.8, 0, 35.2043},
        CurrentCase{"Haigis normal myopic aim", Formula::Haigis, 23.5, 43.5, 43.5, 3.2, -1, 23.0796},
        CurrentCase{"Haigis long flat", Formula::Haigis, 26.0, 40.5, 41.5, 3.8, 0, 17.1179},
        CurrentCase{"Haigis long steep", Formula::Haigis, 29.0, 47.0, 47.0, 3.9, -2, 2.9193}));

TEST(CurrentFormulas, FailCleanlyWhereTheEquationsDo) {
    // The eye has no measured ACD until a case sets one.
    EyeInputs e = eyeOf(23.5, 43.5);
    e.K1 = e.K2 = 43.5;
    const struct {
        const char* name;
        Formula formula;
        EyeInputs eye;
        LensConstants constants;
        const char* error;
    } cases[] = {
        {"Hoffer Q without pACD", Formula::HofferQ, e, hofferQConstants(0), kErrNoPacd},
        // The lens would sit behind the retina.
        {"Hoffer Q lens position beyond the eye", Formula::HofferQ, e, hofferQConstants(30.0),
         kErrInvalidCall},
        {"Haigis without measured ACD", Formula::Haigis, e, LensConstants{118.4, 0, {}}, kErrNoMeasuredAcd},
        {"Haigis lens position beyond the eye", Formula::Haigis,
         [&] {
             auto x = e;
             x.ACD = 3.2;
             return x;
         }(),
         LensConstants{118.4, 0, HaigisConstants{30.0, 0.4, 0.1}}, kErrInvalidCall},
        // d between the corneal image distance and the axial length: the vergence at the lens is
        // past infinity.
        {"Haigis cornea focuses before the lens", Formula::Haigis,
         [&] {
             auto x = eyeOf(35.0, 43.5);
             x.K1 = x.K2 = 43.5;
             x.ACD = 3.2;
             return x;
         }(),
         LensConstants{118.4, 0, HaigisConstants{32.0, 0.0, 0.0}}, kErrInvalidCall},
    };
    // Each case must fail with its named error and give no power.
    for (const auto& c : cases) {
        const LensOutcome o = computeLens(c.formula, LensKind::PC, c.eye, c.constants);
        EXPECT_FALSE(o.ok()) << c.name;
        EXPECT_EQ(o.error, QString::fromLatin1(c.error)) << c.name;
    }
}

TEST(CurrentFormulas, TrialLensBeyondTheEyeHasNoRefraction) {
    EyeInputs e = eyeOf(23.5, 43.5);
    e.K1 = e.K2 = 43.5;
    e.ACD = 3.2;
    for (Formula f : {Formula::HofferQ, Formula::Haigis}) {
        LensConstants k;
        k.A = 118.4;
        k.pACD = 5.2;
        // The constants suffice for either formula, so the calculation itself succeeds.
        const LensOutcome o = computeLens(f, LensKind::PC, e, k);
        // A table centred on 498 reaches 498 + 4 x 0.5, which is the 500 D lens with no
        // refraction, so the whole table fails.
        ASSERT_TRUE(o.ok());
        // A lens as strong as the whole eye's vergence at its plane has no image at all.
        EXPECT_TRUE(std::isnan(o.power->REF(500.0))) << formulaName(f).toStdString();
        // A table that would reach such a lens is an error, not rows with "nan".
        EXPECT_FALSE(buildIolTable(498.0, o.power->REF).ok());
    }
}

TEST(FormulaList, CurrentFormulasFollowTheFour) {
    const std::vector<Formula> expected = {Formula::Regression, Formula::SrkT,    Formula::BinkhorstII,
                                           Formula::Holladay,   Formula::HofferQ, Formula::Haigis};
    // The four older formulas come first, then Hoffer Q and Haigis. The comparison rows follow
    // this order, so rows[4] is Hoffer Q and rows[5] is Haigis.
    EXPECT_EQ(allFormulas(), expected);
    EXPECT_EQ(formulaName(Formula::HofferQ), "Hoffer Q");
    EXPECT_EQ(formulaName(Formula::Haigis), "Haigis");
    EXPECT_EQ(formulaFromName(QStringLiteral("Hoffer Q")), Formula::HofferQ);
    EXPECT_FALSE(formulaFromName(QStringLiteral("HofferQ")));
}

// ---- comparison ----

TEST(Comparison, EveryFormulaAimsAtTheDesiredRefraction) {
    EyeInputs e = eyeOf(23.40, 43.50, -1.0);
    e.K1 = e.K2 = 43.5;
    e.ACD = 3.2;
    LensConstants k;
    k.A = 118.4;
    k.pACD = 5.2;
    // Holladay is passed as the formula in use, so only its row is marked.
    const Comparison c = compareFormulas(LensKind::PC, e, k, Formula::Holladay);
    ASSERT_EQ(c.rows.size(), allFormulas().size());
    for (const ComparisonRow& r : c.rows) {
        ASSERT_TRUE(r.ok()) << formulaName(r.formula).toStdString();
        EXPECT_EQ(r.inUse, r.formula == Formula::Holladay);
        EXPECT_LE(r.below, r.power);
        EXPECT_GT(r.above, r.power);
        // below and above are the half-dioptre powers on either side: Holladay's 22.35 gives 22.0
        // and 22.5.
        EXPECT_EQ(r.above - r.below, 0.5);
        // The weaker lens leaves the eye less myopic than desired, the stronger one more.
        ASSERT_TRUE(r.refBelow && r.refAbove);
        // The weaker lens may leave the eye at exactly -1 D; 1e-9 absorbs rounding.
        EXPECT_GE(*r.refBelow, -1.0 - 1e-9) << formulaName(r.formula).toStdString();
        EXPECT_LT(*r.refAbove, -1.0) << formulaName(r.formula).toStdString();
    }
    // The window's own figures for this eye.
    EXPECT_EQ(format2(c.rows[0].power), "22.00");
    EXPECT_EQ(format2(c.rows[3].power), "22.35");
    EXPECT_EQ(c.rows[3].below, 22.0);
    // Binkhorst II is compared with its power for -1 D, not the emmetropic power it shows.
    EXPECT_GT(c.rows[2].power, 22.0);
    // The spread is the highest power minus the lowest, rounded half to even to two decimals.
    double lo = 1e9, hi = -1e9;
    for (const ComparisonRow& r : c.rows) {
        lo = std::min(lo, r.power);
        hi = std::max(hi, r.power);
    }
    ASSERT_TRUE(c.spread);
    EXPECT_DOUBLE_EQ(*c.spread, roundHalfEven2(hi - lo));
}

TEST(Comparison, FailedFormulaHasNoPowerAndNoPartInTheSpread) {
    // No measured ACD and no pACD: only the four older formulas answer.
    const Comparison c = compareFormulas(LensKind::PC, eyeOf(23.40, 43.50), LensConstants{118.4, 0, {}}, {});
    EXPECT_EQ(c.rows[4].error, kErrNoPacd);
    EXPECT_EQ(c.rows[5].error, kErrNoMeasuredAcd);
    EXPECT_FALSE(c.rows[4].refBelow);
    ASSERT_TRUE(c.spread);
    // SRK/T's 20.81 and Holladay's 20.94 lie between these two.
    EXPECT_NEAR(*c.spread, 0.34, 1e-12); // Binkhorst II 21.09 minus regression 20.75
    EXPECT_FALSE(c.disagrees());
    // A lone power has no spread; a long steep eye where SRK/T fails still compares the rest.
    EXPECT_FALSE(Comparison{}.spread);
    // This is the same eye on which SRK/T's square root goes negative; the other formulas still
    // give a spread.
    const Comparison longSteep =
        compareFormulas(LensKind::PC, eyeOf(30.0, 47.0), LensConstants{118.4, 5.2, {}}, {});
    EXPECT_FALSE(longSteep.rows[1].ok());
    EXPECT_TRUE(longSteep.spread);
}

TEST(Comparison, SpreadAboveOneDioptreDisagrees) {
    Comparison c;
    // Exactly 1.00 D still counts as agreement; only a spread above it disagrees.
    c.spread = 1.00;
    EXPECT_FALSE(c.disagrees());
    c.spread = 1.01;
    EXPECT_TRUE(c.disagrees());
}

// ---- tables ----

struct TableCase {
    const char* name;
    Formula formula;
    double dr;
    // Each expected row holds power and refraction as text. A null refraction skips that check.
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

// On the regression table each half dioptre moves the refraction by 0.40 D. The centre is 21.00,
// since 20.75 rounds up.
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
    // A constant refraction leaves only the power column to check.
    const RefractionFn flat = [](double) { return 0.0; };
    // 20.24 rounds to a centre of 20.0, so the first row is 20.0 - 4 x 0.5, which is 18.0. 20.25
    // gives a centre of 20.5, with rows from 18.5 to 22.5.
    EXPECT_DOUBLE_EQ(buildIolTable(20.24, flat).rows.front().power, 18.0);
    EXPECT_DOUBLE_EQ(buildIolTable(20.25, flat).rows.front().power, 18.5);
    EXPECT_DOUBLE_EQ(buildIolTable(20.25, flat).rows.back().power, 22.5);
    // P is taken to two decimals before the step: 20.245 becomes 20.24 (half to even).
    EXPECT_DOUBLE_EQ(buildIolTable(20.2449, flat).rows.front().power, 18.0);
    // A third argument sets the row count.
    EXPECT_EQ(buildIolTable(20.0, flat, 5).rows.size(), 5u);
}

TEST(ResultTable, InfiniteRefractionIsAnError) {
    // The refraction is infinite at the centre power 20.0. The table fails and keeps no rows, and
    // a NaN power fails the same way.
    const TableOutcome t = buildIolTable(20.0, [](double p) { return 1.0 / (p - 20.0); });
    EXPECT_FALSE(t.ok());
    EXPECT_TRUE(t.rows.empty());
    EXPECT_FALSE(buildIolTable(std::numeric_limits<double>::quiet_NaN(), [](double) { return 0.0; }).ok());
}

// ---- statistics ----

TEST(ColumnStats, OverDisplayedValues) {
    // Values of 0 or below are left out, and the SD divides by n - 1. For 23.46 and 23.41 the SD
    // is 0.05 / sqrt 2, about 0.035, shown as 0.04.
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

    // The mean is 23.375, shown as 23.38. The squared deviations sum to 0.1475, and 0.1475 / 3
    // gives an SD of about 0.222.
    const ColumnStats four = columnStats({23.1, 23.5, 23.3, 23.6});
    EXPECT_EQ(format2(roundHalfEven2(four.avg)), "23.38");
    EXPECT_EQ(format2(roundHalfEven2(four.sd)), "0.22");
}

// Expected results are indexes of the highest and lowest value. Zeros and negatives are skipped,
// the first of equal values wins, and -1 means no usable value.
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
