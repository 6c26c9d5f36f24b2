// The validation rules at and across every limit, keratometry in both of its units.
#include "calc/checks.h"
#include "qstringprint.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

namespace orvi {
namespace {

// Keeps only each finding's text, in the order runChecks returned them, so a case compares wording
// and order but not severity or targets. No findings give an empty list, which equals an expected
// `{}`.
QStringList textsOf(const std::vector<Finding>& findings) {
    QStringList texts;
    for (const Finding& f : findings)
        texts << f.text;
    return texts;
}

// ---------------------------------------------------------------- entries: K, AL, velocity

struct EntryCase {
    // Used both as the gtest parameter name, through the lambda at the end of the instantiation,
    // and by operator<< below. It must be unique among the cases and hold only letters, digits and
    // underscores.
    const char* name;
    // Each K may be a power in dioptres or a radius in mm. The cases convert a radius as 337.5 /
    // r, and treat 15.0 or 0.0 as no valid reading. Mean K and K difference are both judged in
    // dioptres.
    double k1, k2, al;
    // An empty optional means no velocity was given, and the rule stays silent. A present 0.0 is
    // judged like any other value and falls below 1000.
    std::optional<double> velocity;
    // Compared as a whole list, so an extra finding or a change of order fails the case.
    QStringList expected; // finding texts in their order
};
// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
std::ostream& operator<<(std::ostream& os, const EntryCase& c) {
    return os << c.name;
}

class EntryChecks : public ::testing::TestWithParam<EntryCase> {};

// Only K, AL and velocity are set. The cases that expect nothing therefore also show that the
// default CheckInputs raise no finding from any other rule.
TEST_P(EntryChecks, FindingsAtAndAcrossTheLimits) {
    const EntryCase& c = GetParam();
    CheckInputs in;
    in.k1 = c.k1;
    in.k2 = c.k2;
    in.axialLength = c.al;
    in.averageVelocity = c.velocity;
    EXPECT_EQ(textsOf(runChecks(in)), c.expected);
}

// Findings write K1−K2 and max−min with the Unicode minus sign U+2212, not the ASCII hyphen.
// Expected texts are built by concatenation with this constant so they match byte for byte.
const QString kMinus = QStringLiteral("\u2212");

// Each case sits exactly at a limit or one step past it. For example, "meanK_D_47_01" averages
// 47.00 and 47.02 to 47.01. In "kdiff_mm_2_55", 337.5 / 7.50 = 45.00 and 337.5 / 7.95 = 42.45,
// giving 2.55. With 7.94 the second value is 42.51 and the difference 2.49. An AL of 15.00 is
// still only look-again, against 21.30. An AL of 14.99 yields the single implausible finding
// against 15.00, not both findings.
INSTANTIATE_TEST_SUITE_P(
    Limits, EntryChecks,
    ::testing::Values(
        // Mean K in dioptres.
        EntryCase{"meanK_D_41_00", 41.00, 41.00, 23.0, {}, {}},
        EntryCase{"meanK_D_40_99", 40.99, 40.99, 23.0, {}, {"K 40.99 D < 41.00"}},
        EntryCase{"meanK_D_47_00", 47.00, 47.00, 23.0, {}, {}},
        EntryCase{"meanK_D_47_01", 47.00, 47.02, 23.0, {}, {"K 47.01 D > 47.00"}},
        // Mean K from radii: 337.5 / 8.23 = 41.01 D, 337.5 / 8.24 = 40.96 D, 337.5 / 7.19 = 46.94 D,
        // 337.5 / 7.18 = 47.01 D.
        EntryCase{"meanK_mm_8_23", 8.23, 8.23, 23.0, {}, {}},
        EntryCase{"meanK_mm_8_24", 8.24, 8.24, 23.0, {}, {"K 40.96 D < 41.00"}},
        EntryCase{"meanK_mm_7_19", 7.19, 7.19, 23.0, {}, {}},
        EntryCase{"meanK_mm_7_18", 7.18, 7.18, 23.0, {}, {"K 47.01 D > 47.00"}},
        // One radius, one power: (337.5 / 8.24 + 41.04) / 2 = 41.00; with 41.03 it is 40.99.
        EntryCase{"meanK_mixed_41_00", 8.24, 41.04, 23.0, {}, {}},
        EntryCase{"meanK_mixed_40_99", 8.24, 41.03, 23.0, {}, {"K 40.99 D < 41.00"}},
        // Astigmatism: |K1 - K2| in dioptres, either order, either unit.
        EntryCase{"kdiff_D_2_50", 44.00, 41.50, 23.0, {}, {}},
        EntryCase{"kdiff_D_2_51", 44.00, 41.49, 23.0, {}, {"K1" + kMinus + "K2 2.51 D > 2.50"}},
        EntryCase{"kdiff_D_reversed_2_51", 41.49, 44.00, 23.0, {}, {"K1" + kMinus + "K2 2.51 D > 2.50"}},
        EntryCase{"kdiff_mixed_2_50", 7.50, 42.50, 23.0, {}, {}}, // 7.50 mm is 45.00 D
        EntryCase{"kdiff_mixed_2_51", 7.50, 42.49, 23.0, {}, {"K1" + kMinus + "K2 2.51 D > 2.50"}},
        EntryCase{"kdiff_mm_2_49", 7.50, 7.94, 23.0, {}, {}}, // 45.00 - 42.51
        EntryCase{"kdiff_mm_2_55", 7.50, 7.95, 23.0, {}, {"K1" + kMinus + "K2 2.55 D > 2.50"}},
        // Without two valid readings there is no K to judge.
        EntryCase{"k_invalid", 15.0, 52.0, 23.0, {}, {}}, EntryCase{"k_missing", 0.0, 52.0, 23.0, {}, {}},
        // Axial length: look again inside 15..40, implausible outside, nothing when empty.
        EntryCase{"al_21_30", 43.5, 43.5, 21.30, {}, {}},
        EntryCase{"al_21_29", 43.5, 43.5, 21.29, {}, {"AL 21.29 mm < 21.30"}},
        EntryCase{"al_26_60", 43.5, 43.5, 26.60, {}, {}},
        EntryCase{"al_26_61", 43.5, 43.5, 26.61, {}, {"AL 26.61 mm > 26.60"}},
        EntryCase{"al_15_00", 43.5, 43.5, 15.00, {}, {"AL 15.00 mm < 21.30"}},
        EntryCase{"al_14_99", 43.5, 43.5, 14.99, {}, {"AL 14.99 mm < 15.00"}},
        EntryCase{"al_40_00", 43.5, 43.5, 40.00, {}, {"AL 40.00 mm > 26.60"}},
        EntryCase{"al_40_01", 43.5, 43.5, 40.01, {}, {"AL 40.01 mm > 40.00"}},
        EntryCase{"al_empty", 43.5, 43.5, 0.0, {}, {}},
        EntryCase{"al_negative", 43.5, 43.5, -1.0, {}, {"AL -1.00 mm \u2264 0"}},
        // Average sound velocity.
        EntryCase{"velocity_1000", 43.5, 43.5, 23.0, 1000.0, {}},
        EntryCase{"velocity_999", 43.5, 43.5, 23.0, 999.0, {"Avg velocity 999 m/s < 1000"}},
        EntryCase{"velocity_2000", 43.5, 43.5, 23.0, 2000.0, {}},
        EntryCase{"velocity_2001", 43.5, 43.5, 23.0, 2001.0, {"Avg velocity 2001 m/s > 2000"}},
        EntryCase{"velocity_empty_manual", 43.5, 43.5, 23.0, 0.0, {"Avg velocity 0 m/s < 1000"}}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

// With mean K (39 + 42) / 2 = 40.50 and a difference of 3.00, four rules fire at once. The
// implausible velocity finding comes first, then the look-again findings for AL, mean K and K
// difference, in that order.
TEST(Checks, OrderIsImplausibleFirstThenTheTable) {
    CheckInputs in;
    in.k1 = 39.0;
    in.k2 = 42.0;
    in.axialLength = 26.84;
    in.averageVelocity = 0.0;
    const std::vector<Finding> f = runChecks(in);
    // ASSERT rather than EXPECT stops the test here, so f[0] to f[2] below are never read past the
    // end.
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(textsOf(f), (QStringList{"Avg velocity 0 m/s < 1000", "AL 26.84 mm > 26.60",
                                       "K 40.50 D < 41.00", "K1" + kMinus + "K2 3.00 D > 2.50"}));
    EXPECT_EQ(f[0].severity, CheckSeverity::Implausible);
    // field() joins the names of a finding's targets with spaces. Both K findings therefore point
    // at both K boxes, as "txtFld(3) txtFld(4)".
    EXPECT_EQ(f[0].field(), "txtFld(9)");
    EXPECT_EQ(f[1].severity, CheckSeverity::LookAgain);
    EXPECT_EQ(f[1].field(), "txtALX");
    EXPECT_EQ(f[2].field(), "txtFld(3) txtFld(4)");
    // checksLine prefixes "Check: " and separates findings with "; " in the same order as the
    // vector.
    EXPECT_EQ(checksLine(f), "Check: Avg velocity 0 m/s < 1000; AL 26.84 mm > 26.60; K 40.50 D < 41.00; K1" +
                                 kMinus + "K2 3.00 D > 2.50");
    // No findings give an empty string, not a bare "Check: ".
    EXPECT_EQ(checksLine({}), "");
    EXPECT_EQ(severityName(CheckSeverity::LookAgain), "look-again");
    EXPECT_EQ(severityName(CheckSeverity::Implausible), "implausible");
}

// ---------------------------------------------------------------- readings grid

struct Row {
    // Cells stay text, as typed, because runChecks parses them itself. The "text_in_a_cell" case
    // shows that an unparsable "n" is judged as 0.00.
    const char *acd, *lt, *vit, *al;
};

struct ReadingsCase {
    const char* name;
    const char* eyeType;
    std::vector<Row> rows;
    const char* sd;
    QStringList expected;
    // An empty list means the targets are not checked at all, not that none are expected. The
    // all-ten-readings cases rely on this.
    std::vector<CheckTarget> targets; // of all findings together, in order
};
std::ostream& operator<<(std::ostream& os, const ReadingsCase& c) {
    return os << c.name;
}

class ReadingChecks : public ::testing::TestWithParam<ReadingsCase> {};

TEST_P(ReadingChecks, FindingsAtAndAcrossTheLimits) {
    const ReadingsCase& c = GetParam();
    ReadingsView view;
    // Only the first rows.size() rows of view.cells are filled. Any further rows keep their
    // default, empty cells.
    for (size_t r = 0; r < c.rows.size(); ++r)
        view.cells[r] = {QString::fromLatin1(c.rows[r].acd), QString::fromLatin1(c.rows[r].lt),
                         QString::fromLatin1(c.rows[r].vit), QString::fromLatin1(c.rows[r].al)};
    // The SD is handed over as text and is not computed from the cells. "sd_0_10" and "sd_0_11"
    // share the same cells and differ only here, which shows the rule reads sdAl.
    view.sdAl = QString::fromLatin1(c.sd);
    CheckInputs in;
    in.eyeType = QString::fromLatin1(c.eyeType);
    in.readings = view;
    const std::vector<Finding> findings = runChecks(in);
    EXPECT_EQ(textsOf(findings), c.expected);
    if (!c.targets.empty()) {
        std::vector<CheckTarget> all;
        // Targets of all findings are flattened in finding order, so the expected list follows
        // that order too.
        for (const Finding& f : findings)
            all.insert(all.end(), f.targets.begin(), f.targets.end());
        EXPECT_EQ(all, c.targets);
    }
}

// Every cell lies inside the phakic ACD, LT and AL limits, so ten of these raise nothing.
const Row kGood{"3.10", "4.50", "15.80", "23.40"};
std::vector<Row> tenOf(Row r) {
    return std::vector<Row>(10, r);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ReadingChecks,
    ::testing::Values(
        ReadingsCase{"normal_series", "Dense Cat", tenOf(kGood), "0.00", {}, {}},
        ReadingsCase{"empty_grid", "Dense Cat", {}, "0.00", {}, {}},
        // Repeatability of the AL series.
        ReadingsCase{"sd_0_10", "Dense Cat", {kGood, {"3.10", "4.50", "15.80", "23.50"}}, "0.10", {}, {}},
        ReadingsCase{"sd_0_11",
                     "Dense Cat",
                     {kGood, {"3.10", "4.50", "15.80", "23.50"}},
                     "0.11",
                     {"AL SD 0.11 mm > 0.10"},
                     {{"fgBR", 12, 4}}},
        ReadingsCase{"sd_of_one_reading_is_not_judged", "Dense Cat", {kGood}, "0.50", {}, {}},
        ReadingsCase{"spread_0_20",
                     "Dense Cat",
                     {{"3.10", "4.50", "15.80", "23.30"}, {"3.10", "4.50", "15.80", "23.50"}},
                     "0.00",
                     {},
                     {}},
        ReadingsCase{"spread_0_21",
                     "Dense Cat",
                     {{"3.10", "4.50", "15.80", "23.30"}, kGood, {"3.10", "4.50", "15.80", "23.51"}},
                     "0.00",
                     {"AL max\u2212min 0.21 mm > 0.20"},
                     {{"fgBR", 3, 4}, {"fgBR", 1, 4}}},
        // Distances at or below 0; a reading of the axial length alone keeps its zeros.
        ReadingsCase{"acd_zero_phakic",
                     "Dense Cat",
                     {{"0.00", "4.50", "15.80", "23.40"}},
                     "0.00",
                     {"ACD 0.00 mm \u2264 0 (reading 1)"},
                     {{"fgBR", 1, 1}}},
        ReadingsCase{"vit_negative",
                     "Normal",
                     {kGood, {"3.10", "4.50", "-0.20", "23.40"}},
                     "0.00",
                     {"VIT -0.20 mm \u2264 0 (reading 2)"},
                     {{"fgBR", 2, 3}}},
        ReadingsCase{"al_only_reading", "Dense Cat", {{"0", "0", "0", "23.40"}}, "0.00", {}, {}},
        ReadingsCase{"aphakic_series", "Aphakic", tenOf({"0", "0", "0", "23.40"}), "0.00", {}, {}},
        ReadingsCase{"ten_zero_readings",
                     "Manual",
                     tenOf({"0.00", "0.00", "0.00", "0.00"}),
                     "0.00",
                     {"ACD 0.00 mm \u2264 0 (10 readings)", "LT 0.00 mm \u2264 0 (10 readings)",
                      "VIT 0.00 mm \u2264 0 (10 readings)", "AL 0.00 mm \u2264 0 (10 readings)"},
                     {}},
        ReadingsCase{"text_in_a_cell",
                     "Dense Cat",
                     {{"3.10", "4.50", "15.80", "n"}},
                     "0.00",
                     {"AL 0.00 mm \u2264 0 (reading 1)"},
                     {{"fgBR", 1, 4}}},
        // Anterior chamber and lens of a phakic eye.
        ReadingsCase{"acd_1_50", "Dense Cat", {{"1.50", "4.50", "15.80", "23.40"}}, "0.00", {}, {}},
        ReadingsCase{"acd_1_49",
                     "Dense Cat",
                     {{"1.49", "4.50", "15.80", "23.40"}},
                     "0.00",
                     {"ACD 1.49 mm < 1.50 (reading 1)"},
                     {{"fgBR", 1, 1}}},
        ReadingsCase{"acd_5_00", "Normal", {{"5.00", "4.50", "15.80", "23.40"}}, "0.00", {}, {}},
        ReadingsCase{"acd_5_01",
                     "Normal",
                     {{"5.01", "4.50", "15.80", "23.40"}},
                     "0.00",
                     {"ACD 5.01 mm > 5.00 (reading 1)"},
                     {{"fgBR", 1, 1}}},
        ReadingsCase{"acd_low_after_calibration",
                     "Dense Cat",
                     tenOf({"0.33", "4.50", "15.80", "23.40"}),
                     "0.00",
                     {"ACD 0.33 mm < 1.50 (10 readings)"},
                     {}},
        ReadingsCase{"lt_2_00", "Mid Cataract", {{"3.10", "2.00", "15.80", "23.40"}}, "0.00", {}, {}},
        ReadingsCase{"lt_1_99",
                     "Mid Cataract",
                     {{"3.10", "1.99", "15.80", "23.40"}},
                     "0.00",
                     {"LT 1.99 mm < 2.00 (reading 1)"},
                     {{"fgBR", 1, 2}}},
        ReadingsCase{"lt_7_00", "Moderate Cat", {{"3.10", "7.00", "15.80", "23.40"}}, "0.00", {}, {}},
        ReadingsCase{"lt_7_01",
                     "Moderate Cat",
                     {{"3.10", "7.01", "15.80", "23.40"}},
                     "0.00",
                     {"LT 7.01 mm > 7.00 (reading 1)"},
                     {{"fgBR", 1, 2}}},
        // An implanted lens has a fixed thickness below 2 mm and is no phakic eye.
        ReadingsCase{
            "pseudophakic_lens", "Pseudo(PMMA)", {{"1.20", "0.7", "21.50", "23.40"}}, "0.00", {}, {}},
        // Axial lengths no eye has, below and above in separate findings, the extreme shown.
        ReadingsCase{"al_readings_implausible",
                     "Dense Cat",
                     {{"3.10", "4.50", "15.80", "40.01"},
                      {"3.10", "4.50", "15.80", "14.99"},
                      {"3.10", "4.50", "15.80", "41.00"},
                      {"3.10", "4.50", "15.80", "15.00"}},
                     "12.00",
                     {"AL 14.99 mm < 15.00 (reading 2)", "AL 41.00 mm > 40.00 (2 readings)",
                      "AL SD 12.00 mm > 0.10", "AL max\u2212min 26.01 mm > 0.20"},
                     {{"fgBR", 2, 4},
                      {"fgBR", 1, 4},
                      {"fgBR", 3, 4},
                      {"fgBR", 12, 4},
                      {"fgBR", 3, 4},
                      {"fgBR", 2, 4}}}),
    [](const ::testing::TestParamInfo<ReadingsCase>& info) { return std::string(info.param.name); });

// All other inputs keep their defaults, so exactly 1.00 gives no findings at all. The limit is
// strict: only more than 1.00 D is reported.
TEST(Checks, FormulasThatDisagreeByMoreThanOneDioptre) {
    CheckInputs in;
    in.formulaSpread = 1.00;
    EXPECT_TRUE(runChecks(in).empty());
    in.formulaSpread = 1.01;
    const std::vector<Finding> f = runChecks(in);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].text, "formulas disagree by 1.01 D");
    EXPECT_EQ(f[0].severity, CheckSeverity::LookAgain);
    EXPECT_EQ(f[0].field(), "cmdCompare");
}

TEST(Checks, EveryRuleHasOneLimitWithItsSource) {
    // Fourteen rules are listed by hand. A new CheckRule must be added here, or the size check
    // against checkLimits() fails.
    const CheckRule rules[] = {
        CheckRule::MeanK,           CheckRule::KDifference,       CheckRule::AxialLength,
        CheckRule::AxialLengthSd,   CheckRule::AxialLengthSpread, CheckRule::Distance,
        CheckRule::PhakicAcd,       CheckRule::PhakicLt,          CheckRule::PlausibleAl,
        CheckRule::AverageVelocity, CheckRule::FormulaSpread,     CheckRule::OtherEyeAl,
        CheckRule::OtherEyeMeanK,   CheckRule::OtherEyePower};
    EXPECT_EQ(checkLimits().size(), std::size(rules));
    for (CheckRule rule : rules) {
        // checkLimit must return the entry for the rule asked for, with a nonempty range and a
        // nonempty source text.
        const CheckLimit& l = checkLimit(rule);
        EXPECT_EQ(l.rule, rule);
        EXPECT_LT(l.low, l.high);
        EXPECT_STRNE(l.source, "");
    }
}
// ---------------------------------------------------------------- the two eyes

struct OtherEyeCase {
    const char* name;
    // Both K readings of this eye take the one value k, while the other eye carries a single K.
    double al, k, power; // this eye: AL, K (both K readings), PC-IOL power
    double otherAl, otherK, otherPower;
    const char* otherFormula; // the other eye's formula ("SRK/T" is this eye's)
    double otherA;            // the other eye's lens constant (118.4 is this eye's)
    QStringList expected;
};
std::ostream& operator<<(std::ostream& os, const OtherEyeCase& c) {
    return os << c.name;
}

class OtherEyeChecks : public ::testing::TestWithParam<OtherEyeCase> {};

TEST_P(OtherEyeChecks, FindingsAtAndAcrossTheLimits) {
    const OtherEyeCase& c = GetParam();
    CheckInputs in;
    // With equal readings, mean K equals c.k and the astigmatism rule cannot fire.
    in.k1 = in.k2 = c.k;
    in.axialLength = c.al;
    in.eye = QStringLiteral("OS");
    in.pcPower = c.power;
    in.formula = QStringLiteral("SRK/T");
    in.pcAConst = 118.4;
    // The fields are given in order: eye, measurement date, AL, K, IOL power, formula and lens
    // constant.
    in.otherEye = OtherEye{QStringLiteral("OD"),
                           QDate(2026, 11, 2),
                           c.otherAl,
                           c.otherK,
                           c.otherPower,
                           QString::fromLatin1(c.otherFormula),
                           c.otherA};
    EXPECT_EQ(textsOf(runChecks(in)), c.expected);
}

// Differences are absolute. "al_0_30" has the other eye longer, and "al_0_31" has it 0.31 shorter.
// Powers are compared only when formula and constant both match this eye's. A 0.0 on either side
// skips that comparison. The entries in "all_three" (AL 24.00, K 45.00) stay inside their own
// limits, so only the three cross-eye findings appear, in the order AL, K, IOL.
INSTANTIATE_TEST_SUITE_P(
    Limits, OtherEyeChecks,
    ::testing::Values(
        OtherEyeCase{"same", 23.40, 43.50, 21.00, 23.40, 43.50, 21.00, "SRK/T", 118.4, {}},
        OtherEyeCase{"al_0_30", 23.40, 43.50, 21.00, 23.70, 43.50, 21.00, "SRK/T", 118.4, {}},
        OtherEyeCase{"al_0_31",
                     23.40,
                     43.50,
                     21.00,
                     23.09,
                     43.50,
                     21.00,
                     "SRK/T",
                     118.4,
                     {"AL OS" + kMinus + "OD 0.31 mm > 0.30"}},
        OtherEyeCase{"k_1_00", 23.40, 43.50, 21.00, 23.40, 44.50, 21.00, "SRK/T", 118.4, {}},
        OtherEyeCase{"k_1_01",
                     23.40,
                     43.50,
                     21.00,
                     23.40,
                     42.49,
                     21.00,
                     "SRK/T",
                     118.4,
                     {"K OS" + kMinus + "OD 1.01 D > 1.00"}},
        OtherEyeCase{"power_1_00", 23.40, 43.50, 21.00, 23.40, 43.50, 22.00, "SRK/T", 118.4, {}},
        OtherEyeCase{"power_1_01",
                     23.40,
                     43.50,
                     21.00,
                     23.40,
                     43.50,
                     19.99,
                     "SRK/T",
                     118.4,
                     {"IOL OS" + kMinus + "OD 1.01 D > 1.00"}},
        // Powers of another formula or lens constant are not comparable.
        OtherEyeCase{"power_other_formula", 23.40, 43.50, 21.00, 23.40, 43.50, 19.00, "Holladay", 118.4, {}},
        OtherEyeCase{"power_other_constant", 23.40, 43.50, 21.00, 23.40, 43.50, 19.00, "SRK/T", 118.0, {}},
        // What either eye lacks is not compared.
        OtherEyeCase{"unknown_values", 23.40, 43.50, 0.0, 0.0, 0.0, 19.00, "SRK/T", 118.4, {}},
        OtherEyeCase{"all_three",
                     24.00,
                     45.00,
                     23.00,
                     23.00,
                     43.00,
                     21.00,
                     "SRK/T",
                     118.4,
                     {"AL OS" + kMinus + "OD 1.00 mm > 0.30", "K OS" + kMinus + "OD 2.00 D > 1.00",
                      "IOL OS" + kMinus + "OD 2.00 D > 1.00"}}),
    [](const ::testing::TestParamInfo<OtherEyeCase>& info) { return std::string(info.param.name); });

// Only the other AL is known: its K and power are 0.0 and its formula is empty. The single finding
// is therefore 23.40 − 22.90 = 0.50 mm > 0.30 on the AL box. Its detail names the other eye, its
// value and the day it was measured.
TEST(Checks, OtherEyeFindingsNameTheOtherEyesValueAndDate) {
    CheckInputs in;
    in.k1 = in.k2 = 43.50;
    in.axialLength = 23.40;
    in.eye = QStringLiteral("OD");
    in.otherEye = OtherEye{QStringLiteral("OS"), QDate(2026, 11, 2), 22.90, 0.0, 0.0, QString(), 0.0};
    const auto findings = runChecks(in);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].severity, CheckSeverity::LookAgain);
    EXPECT_EQ(findings[0].field(), QStringLiteral("txtALX"));
    EXPECT_EQ(findings[0].detail, QStringLiteral("OS 22.90 mm on 02 Nov 2026"));
}

// ---------------------------------------------------------------- the calculator

QString runCalc(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Fixes the locale so numbers print with a decimal point, and the expected "11.76" and finding
    // texts stay the same on any machine.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ORVI_CALC_PATH), args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(OrviCalcChecks, ListsTheFindingsOfItsEntries) {
    // AL 26.84 exceeds 26.60, and K 44.75 − 42 = 2.75 exceeds 2.50. Both K values are powers, so
    // no radius conversion applies.
    const QStringList entries = {"--al", "26.84", "--k1", "44.75", "--k2", "42", "--pc-a", "118.4"};
    const QJsonObject o =
        QJsonDocument::fromJson(runCalc(entries + QStringList{"--json", "--checks"}).toUtf8()).object();
    const QJsonArray expected = {
        QJsonObject{{"severity", "look-again"}, {"text", "AL 26.84 mm > 26.60"}, {"field", "txtALX"}},
        QJsonObject{{"severity", "look-again"},
                    {"text", "K1" + kMinus + "K2 2.75 D > 2.50"},
                    {"field", "txtFld(3) txtFld(4)"}},
        // On this long eye the regression formula lies 1.52 D above the lowest of the others.
        QJsonObject{
            {"severity", "look-again"}, {"text", "formulas disagree by 1.52 D"}, {"field", "cmdCompare"}}};
    EXPECT_EQ(o.value(QStringLiteral("checks")).toArray(), expected);
    // Plain --json keeps the keys it always had, and the numbers are the same either way.
    const QJsonObject plain =
        QJsonDocument::fromJson(runCalc(entries + QStringList{"--json"}).toUtf8()).object();
    // Without --checks the JSON has no "checks" key at all. Removing that key from the --checks
    // output must leave exactly the plain object.
    EXPECT_FALSE(plain.contains(QStringLiteral("checks")));
    QJsonObject withoutChecks = o;
    withoutChecks.remove(QStringLiteral("checks"));
    EXPECT_EQ(withoutChecks, plain);
    EXPECT_EQ(plain.value(QStringLiteral("pc")).toObject().value(QStringLiteral("power")).toString(),
              "11.76");

    // Without --checks, the text summary still prints a "Check:" line when there are findings.
    const QString summary = runCalc(entries);
    EXPECT_TRUE(summary.contains(QStringLiteral("\nCheck: AL 26.84 mm > 26.60; K1") + kMinus +
                                 "K2 2.75 D > 2.50; formulas disagree by 1.52 D\n"))
        << summary.toStdString();
    // Radii 7.8 and 7.7 give 43.27 and 43.83 D, a mean of 43.55 and a difference of 0.56. Nothing
    // fires, so --checks prints the "nothing outside" line and an empty JSON array.
    const QString normal =
        runCalc({"--al", "23.40", "--k1", "7.8", "--k2", "7.7", "--pc-a", "118.4", "--checks"});
    EXPECT_TRUE(normal.contains(QStringLiteral("\nCheck: nothing outside the usual ranges\n")))
        << normal.toStdString();
    const QJsonObject normalJson =
        QJsonDocument::fromJson(
            runCalc({"--al", "23.40", "--k1", "7.8", "--k2", "7.7", "--pc-a", "118.4", "--json", "--checks"})
                .toUtf8())
            .object();
    EXPECT_EQ(normalJson.value(QStringLiteral("checks")).toArray(), QJsonArray());
}

TEST(OrviCalcChecks, ComparesWithTheOtherEye) {
    const QStringList entries = {"--al", "23.40", "--k1", "7.8", "--k2", "7.7", "--pc-a", "118.4"};
    // No eye is named, so these texts read "both eyes" rather than OS−OD. The AL differs by 23.71
    // − 23.40 = 0.31, and the K by 44.6 − 43.55 = 1.05. Both lines appear even without --checks.
    const QString across =
        runCalc(entries + QStringList{"--other-al", "23.71", "--other-k1", "44.6", "--other-k2", "44.6"});
    EXPECT_TRUE(
        across.contains(QStringLiteral("\nCheck: AL both eyes 0.31 mm > 0.30; K both eyes 1.05 D > 1.00\n")))
        << across.toStdString();
    // At exactly 0.30 mm and 1.00 D, 44.55 − 43.55, nothing is reported.
    const QString at = runCalc(entries + QStringList{"--other-al", "23.70", "--other-k1", "44.55",
                                                     "--other-k2", "44.55", "--checks"});
    EXPECT_TRUE(at.contains(QStringLiteral("\nCheck: nothing outside the usual ranges\n")))
        << at.toStdString();
    // The other eye's K box refuses what this eye's refuses.
    QProcess p;
    // A negative other-eye K is rejected, and the run must end with exit code 2.
    p.start(QStringLiteral(ORVI_CALC_PATH), entries + QStringList{"--other-k1", "-44"});
    // Asserted so that the exit code is never read from a process that is still running.
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 2);
}

} // namespace
} // namespace orvi
