/*
 * Tests reading and writing numbers. mGet_Double reads the leading number of cleaned text whatever
 * the user locale is; roundHalfEven2 rounds to two decimals with ties to even; format2,
 * formatPattern00 and shortestText write doubles as text. The rounding and the writing must agree
 * on every half, decided on the decimal text rather than on the nearest double. Every written form
 * must also read back through mGet_Double in many locales. Tests that change the default locale
 * set it back to en_US, whose comma grouping the other tests expect.
 */
#include "common/numbers.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace orvi;

namespace {
// A text and the value mGet_Double must read from it.
struct TextCase {
    const char* text;
    double value;
};
} // namespace

// "2,5" reads 25 and "1,234.5" reads 1234.5, so commas are dropped rather than taken as decimal
// points; "2 . 5" reads 2.5, so spaces go too. Reading stops where the number cannot go on:
// "12.5mm", "7.8.9" gives 7.8 and "1e" gives 1. Text with no number in front, such as "x1" or "-",
// gives 0, as do the out-of-range "1e999" and "0x10".
TEST(MGetDouble, ReadsTheLeadingNumberOfCleanedText) {
    const TextCase cases[] = {
        {"2,5", 25},      {"2 . 5", 2.5},  {"50%", 50},   {"", 0},        {"   ", 0},    {"-3", -3},
        {"x1", 0},        {"12.5mm", 12.5}, {"abc", 0},   {"1e3", 1000},  {"1e", 1},     {".5", 0.5},
        {"-", 0},         {"+7", 7},       {"23.40", 23.4}, {"1,234.5", 1234.5}, {"7.8.9", 7.8}, {"-.25", -0.25},
        {"1e999", 0},     {"0x10", 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(mGet_Double(QString::fromLatin1(c.text)), c.value) << c.text;
}

// Under a German default locale, where the comma is the decimal separator, "2.5" still reads 2.5;
// the locale is then set back for the other tests.
TEST(MGetDouble, IgnoresTheUserLocale) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_DOUBLE_EQ(mGet_Double(QStringLiteral("2.5")), 2.5);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Ties go to the even second decimal: 0.125 gives 0.12 and 0.135 gives 0.14. The first three cases
// are judged as the halves their text shows, so 2.675 gives 2.68 and 1.005 gives 1.00. A value
// just past a half, like 0.1251, rounds up as usual.
TEST(Numbers, RoundHalfEvenToTwoDecimals) {
    const std::pair<double, double> cases[] = {
        {2.675, 2.68}, {1.015, 1.02}, {1.005, 1.0}, // halves although their doubles lie off the half
        {0.125, 0.12}, {0.135, 0.14}, {0.015, 0.02}, {0.025, 0.02}, {0.005, 0.0}, {23.445, 23.44},
        {-0.125, -0.12}, {-2.755, -2.76}, {43.8386, 43.84}, {1.44992, 1.45}, {5.198688, 5.2}, {0.1251, 0.13},
    };
    for (const auto& [in, out] : cases)
        EXPECT_DOUBLE_EQ(roundHalfEven2(in), out) << in;
}

TEST(Numbers, RoundingAndWritingJudgeAHalfAlike) {
    // Readings as the capture writes them (15 significant digits), and values that lie a hair
    // off a half: written and rounded, each goes the same way.
    const std::pair<double, const char*> cases[] = {
        {23.205, "23.20"},
        {25.155, "25.16"},
        {22.905, "22.90"},
        {38.175, "38.18"},
        {38.675, "38.68"},
        {42.225, "42.22"},
        {17.235, "17.24"},
        {21.065, "21.06"},
        {21.285, "21.28"},
        {36.765, "36.76"},
        {2.675, "2.68"},
        {1.005, "1.00"},
        {-2.755, "-2.76"},
        {-0.005, "0.00"},
        {99.995, "100.00"},
        {23.454999999068939, "23.45"},
        {23.455000000931061, "23.46"},
        {0.0049999999999999, "0.00"},
        {1e-300, "0.00"},
        {0.005000000000001, "0.01"},
    };
    // format2 must write exactly the expected text, and roundHalfEven2 must give the double strtod
    // reads from that same text. Values a billionth off a half round by the side they truly lie
    // on, and -0.005 is written "0.00" with no minus sign.
    for (const auto& [v, text] : cases) {
        EXPECT_EQ(format2(v), QString::fromLatin1(text)) << v;
        EXPECT_EQ(roundHalfEven2(v), std::strtod(text, nullptr)) << v;
    }
}

TEST(Numbers, EveryWrittenHalfGoesToTheEvenNeighbour) {
    // All halves 0.005 .. 999.995 as they are written: the rule decides on the text, never on
    // which side of it the nearest double happens to lie.
    QLocale::setDefault(QLocale::c()); // no digit grouping above 999
    for (int k = 0; k < 100000; ++k) {
        char text[32], even[32];
        std::snprintf(text, sizeof text, "%d.%02d5", k / 100, k % 100);
        // For k = 1234 the text is "12.345" and, k being even, the even neighbour is "12.34"; for
        // k = 1235 the text is "12.355" and to = 1236 gives "12.36". Negated, format2 adds a minus
        // sign unless the result is zero, so -0.005 gives "0.00". ASSERT stops at the first
        // mismatch rather than reporting thousands.
        const int to = k % 2 == 0 ? k : k + 1;
        std::snprintf(even, sizeof even, "%d.%02d", to / 100, to % 100);
        const double v = std::strtod(text, nullptr);
        ASSERT_EQ(format2(v), QString::fromLatin1(even)) << text;
        ASSERT_EQ(roundHalfEven2(v), std::strtod(even, nullptr)) << text;
        ASSERT_EQ(format2(-v), (to == 0 ? QString() : QStringLiteral("-")) + QString::fromLatin1(even))
            << text;
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Large inputs must come back finite. Values already on hundredths stay, such as 5e6 + 0.25 and
// 1e13 + 0.5; 123456789.125 still ties to the even .12. An odd integer near 2^52 and ±DBL_MAX
// return unchanged.
TEST(Numbers, LargeValuesAreNoHalvesAndStayFinite) {
    const std::pair<double, double> cases[] = {
        {5e6 + 0.25, 5e6 + 0.25},
        {5e6 + 0.001, 5e6},
        {123456789.125, 123456789.12},
        {1e13 + 0.5, 1e13 + 0.5},
        {4503599627370497.0, 4503599627370497.0},
        {1.8e306, 1.8e306},
        {DBL_MAX, DBL_MAX},
        {-DBL_MAX, -DBL_MAX},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(roundHalfEven2(in), out) << in;
        EXPECT_TRUE(std::isfinite(roundHalfEven2(in))) << in;
    }
    // format2 groups thousands with commas in the en_US default.
    EXPECT_EQ(format2(5e6 + 0.25), "5,000,000.25");
    EXPECT_TRUE(std::isnan(roundHalfEven2(NAN)));
    EXPECT_EQ(roundHalfEven2(INFINITY), INFINITY);
}

// format2 rounds to two decimals with grouping, and a value that rounds to zero from below loses
// its minus sign.
TEST(Numbers, FormatsWithTwoDecimalsInTheUserLocale) {
    EXPECT_EQ(format2(23.456), "23.46");
    EXPECT_EQ(format2(1234.5), "1,234.50");
    EXPECT_EQ(format2(-0.5), "-0.50");
    EXPECT_EQ(format2(-0.001), "0.00");
    EXPECT_EQ(format2(0), "0.00");
}

// At most 15 significant digits and no trailing zeros: 1/3 gives fifteen threes, 0.1 + 0.2 gives
// "0.3", and negative zero gives "0".
TEST(Numbers, ShortestTextOfADouble) {
    const std::pair<double, const char*> cases[] = {
        {0.7, "0.7"}, {1.5, "1.5"}, {-2.5, "-2.5"}, {3, "3"}, {1.0 / 3, "0.333333333333333"},
        {24.2072, "24.2072"}, {-2.755, "-2.755"}, {0.1 + 0.2, "0.3"}, {-0.0, "0"},
    };
    for (const auto& [v, text] : cases)
        EXPECT_EQ(shortestText(v), QString::fromLatin1(text)) << v;
}

// The whole part is padded to at least two digits after the sign, and a longer one is never cut.
// It rounds like format2: 23.455 gives 23.46.
TEST(Numbers, PatternWithTwoIntegerDigits) {
    const std::pair<double, const char*> cases[] = {
        {9.5, "09.50"}, {23.444, "23.44"}, {123.4, "123.40"}, {-9.5, "-09.50"}, {0, "00.00"}, {23.455, "23.46"},
    };
    for (const auto& [v, text] : cases)
        EXPECT_EQ(formatPattern00(v), QString::fromLatin1(text)) << v;
}

// A locale name, and whether format2 writes 1234.5 exactly as that locale does.
struct LocaleCase {
    const char* name;
    bool ownFormat; // the locale's own writing reads back, so it is kept
};
std::ostream& operator<<(std::ostream& os, const LocaleCase& c) {
    return os << c.name;
}

class WrittenNumbersReadBack : public ::testing::TestWithParam<LocaleCase> {
  protected:
    // TearDown restores en_US even when an assertion in the test has failed.
    void TearDown() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

// In each locale, text from format2 and formatPattern00 must read back as the rounded value, and
// text from shortestText as the value itself. For the locales marked false, format2 differs from
// the locale's own writing yet still reads back.
TEST_P(WrittenNumbersReadBack, InTheUsersLocale) {
    const QLocale locale(QString::fromLatin1(GetParam().name));
    QLocale::setDefault(locale);
    for (double v : {23.456, -0.5, 1234.5, -1234567.891, 9.5, 0.0, 23.205}) {
        EXPECT_EQ(mGet_Double(format2(v)), roundHalfEven2(v)) << v << " " << format2(v).toStdString();
        EXPECT_EQ(mGet_Double(formatPattern00(v)), roundHalfEven2(v)) << v;
        EXPECT_EQ(mGet_Double(shortestText(v)), v) << v;
    }
    const QString own = locale.toString(1234.5, 'f', 2);
    EXPECT_EQ(format2(1234.5) == own, GetParam().ownFormat) << own.toStdString();
}

// The lambda names each instance after its locale.
INSTANTIATE_TEST_SUITE_P(Locales, WrittenNumbersReadBack,
                         ::testing::Values(LocaleCase{"en_US", true}, LocaleCase{"en_IN", true},
                                           LocaleCase{"C", true}, LocaleCase{"de_DE", false},
                                           LocaleCase{"fr_FR", false}, LocaleCase{"de_CH", false},
                                           LocaleCase{"mr_IN", false}, LocaleCase{"bn_BD", false},
                                           LocaleCase{"ar_EG", false}, LocaleCase{"fa_IR", false},
                                           LocaleCase{"he_IL", true}, LocaleCase{"hi_IN", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Numbers, WrittenNumbersReadBackInADecimalCommaLocale) {
    // A field written in one pass is read in the next; 23,46 must not come back as 2346.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (double v : {23.456, -0.5, 1234.5, 9.5}) {
        EXPECT_DOUBLE_EQ(mGet_Double(format2(v)), roundHalfEven2(v)) << v;
        EXPECT_DOUBLE_EQ(mGet_Double(formatPattern00(v)), roundHalfEven2(v)) << v;
        EXPECT_DOUBLE_EQ(mGet_Double(shortestText(v)), v) << v;
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}
