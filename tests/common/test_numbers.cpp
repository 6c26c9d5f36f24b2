#include "common/numbers.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace orvi;

namespace {
struct TextCase {
    const char* text;
    double value;
};
} // namespace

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

TEST(MGetDouble, IgnoresTheUserLocale) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_DOUBLE_EQ(mGet_Double(QStringLiteral("2.5")), 2.5);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

TEST(Numbers, RoundHalfEvenToTwoDecimals) {
    const std::pair<double, double> cases[] = {
        {2.675, 2.68}, {1.015, 1.02}, {1.005, 1.0}, // halves although their doubles lie off the half
        {0.125, 0.12}, {0.135, 0.14}, {0.015, 0.02}, {0.025, 0.02}, {0.005, 0.0}, {23.445, 23.44},
        {-0.125, -0.12}, {-2.755, -2.76}, {43.8386, 43.84}, {1.44992, 1.45}, {5.198688, 5.2}, {0.1251, 0.13},
        {80908582.912, 80908582.91}, {123456789.994, 123456789.99}, {1000000.005, 1000000.0}, // large values
    };
    for (const auto& [in, out] : cases)
        EXPECT_DOUBLE_EQ(roundHalfEven2(in), out) << in;
}

TEST(Numbers, FormatsWithTwoDecimalsInTheUserLocale) {
    EXPECT_EQ(format2(23.456), "23.46");
    EXPECT_EQ(format2(1234.5), "1,234.50");
    EXPECT_EQ(format2(-0.5), "-0.50");
    EXPECT_EQ(format2(-0.001), "0.00");
    EXPECT_EQ(format2(0), "0.00");
}

TEST(Numbers, ShortestTextOfADouble) {
    const std::pair<double, const char*> cases[] = {
        {0.7, "0.7"}, {1.5, "1.5"}, {-2.5, "-2.5"}, {3, "3"}, {1.0 / 3, "0.333333333333333"},
        {24.2072, "24.2072"}, {-2.755, "-2.755"}, {0.1 + 0.2, "0.3"}, {-0.0, "0"},
    };
    for (const auto& [v, text] : cases)
        EXPECT_EQ(shortestText(v), QString::fromLatin1(text)) << v;
}

TEST(Numbers, PatternWithTwoIntegerDigits) {
    const std::pair<double, const char*> cases[] = {
        {9.5, "09.50"}, {23.444, "23.44"}, {123.4, "123.40"}, {-9.5, "-09.50"}, {0, "00.00"}, {23.455, "23.46"},
    };
    for (const auto& [v, text] : cases)
        EXPECT_EQ(formatPattern00(v), QString::fromLatin1(text)) << v;
}

TEST(Numbers, WrittenNumbersReadBackInEveryLocale) {
    // A field written in one pass is read in the next: 23,46 must not come back as 2346, a Swiss
    // 1'234.50 not as 1, Marathi or Bengali digits not as 0.
    for (const char* name : {"de_DE", "de_CH", "it_CH", "mr_IN", "bn_BD", "ar_EG", "hi_IN", "fr_CH"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        for (double v : {23.456, -0.5, 1234.5, 9.5, -2.75}) {
            EXPECT_DOUBLE_EQ(mGet_Double(format2(v)), roundHalfEven2(v)) << name << " " << v;
            EXPECT_DOUBLE_EQ(mGet_Double(formatPattern00(v)), roundHalfEven2(v)) << name << " " << v;
            EXPECT_DOUBLE_EQ(mGet_Double(shortestText(v)), v) << name << " " << v;
        }
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}
