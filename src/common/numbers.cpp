#include "common/numbers.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace orvi {

namespace {
// Numbers written into fields are read back with mGet_Double, which reads ASCII digits with "."
// as the decimal point and drops every ",", blank and "%". Whether the user's locale can be used
// is decided by that round trip itself: a probe with a sign, digit grouping and decimals must
// come back unchanged. A decimal comma (23,46 would read back as 2346), another script's digits
// (२३.४६ reads as 0) or an apostrophe between groups (1’234.50 reads as 1) fail it, and such
// locales write numbers the English way.
QLocale numberLocale() {
    static QLocale lastUser(QLocale::C);
    static bool lastUsable = true;
    const QLocale user;
    if (!(user == lastUser)) {
        constexpr double kProbe = -1234567.25;
        lastUser = user;
        lastUsable = mGet_Double(user.toString(kProbe, 'f', 2)) == kProbe;
    }
    return lastUsable ? user : QLocale(QLocale::English, QLocale::UnitedStates);
}

// Above this magnitude every double is a whole number, so it already has two decimals.
constexpr double kWholeNumbersFrom = 4503599627370496.0; // 2^52

// The value rounded to two decimals as plain text ("-23.46", "0.00"), the half judged on the
// decimal number the user reads: the double's 15 significant digits, the precision in which
// readings are written into the grid. A reading written as "23.205" is a half even though its
// nearest double lies a hair below it; a double of 23.454999999068939 is no half at all.
std::string roundedDecimalText(double value) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value)); // d.dddddddddddddde[+-]x
    std::string digits;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits.push_back(*p);
    const int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    // Digits down to the hundredths stay; digits[i] stands for 10^(exponent - i).
    const int keep = exponent + 3;
    std::string hundredths; // the kept digits as a count of hundredths
    if (keep >= int(digits.size())) {
        hundredths = digits + std::string(size_t(keep) - digits.size(), '0');
    } else {
        hundredths = keep > 0 ? digits.substr(0, size_t(keep)) : std::string("0");
        bool up = false;
        if (keep >= 0) {
            const std::string dropped = digits.substr(size_t(keep));
            const bool rest = dropped.find_first_not_of('0', 1) != std::string::npos;
            if (dropped[0] > '5' || (dropped[0] == '5' && rest))
                up = true;
            else if (dropped[0] == '5') // exactly a half: to the even neighbour
                up = (hundredths.back() - '0') % 2 == 1;
        }
        if (up) {
            int i = int(hundredths.size()) - 1;
            while (i >= 0 && hundredths[size_t(i)] == '9')
                hundredths[size_t(i--)] = '0';
            if (i >= 0)
                ++hundredths[size_t(i)];
            else
                hundredths.insert(hundredths.begin(), '1');
        }
    }
    const size_t firstNonZero = hundredths.find_first_not_of('0');
    const bool zero = firstNonZero == std::string::npos;
    hundredths = zero ? std::string("0") : hundredths.substr(firstNonZero);
    if (hundredths.size() < 3) hundredths.insert(0, 3 - hundredths.size(), '0');
    hundredths.insert(hundredths.size() - 2, 1, '.');
    // A value that rounds to zero carries no sign: the user expects "0.00", not "-0.00".
    return (value < 0 && !zero ? "-" : "") + hundredths;
}
} // namespace

double mGet_Double(const QString& text) {
    QString s;
    s.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char(',') || c == QLatin1Char(' ') || c == QLatin1Char('%'))
            continue;
        s.append(c);
    }
    s = s.trimmed();
    if (s.isEmpty())
        return 0.0;

    // Longest leading number: [sign] digits [. digits] [e [sign] digits], at least one digit.
    const std::string a = s.toStdString();
    size_t i = 0;
    if (i < a.size() && (a[i] == '+' || a[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < a.size() && std::isdigit(static_cast<unsigned char>(a[i]))) {
        ++i;
        ++digits;
    }
    if (i < a.size() && a[i] == '.') {
        ++i;
        while (i < a.size() && std::isdigit(static_cast<unsigned char>(a[i]))) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0.0;
    size_t end = i;
    if (i < a.size() && (a[i] == 'e' || a[i] == 'E')) {
        size_t j = i + 1;
        if (j < a.size() && (a[j] == '+' || a[j] == '-'))
            ++j;
        size_t expDigits = 0;
        while (j < a.size() && std::isdigit(static_cast<unsigned char>(a[j]))) {
            ++j;
            ++expDigits;
        }
        if (expDigits > 0)
            end = j;
    }
    // std::strtod honours the C locale only, which keeps "." as the decimal point.
    const std::string number = a.substr(0, end);
    const double v = std::strtod(number.c_str(), nullptr);
    if (!std::isfinite(v))
        return 0.0;
    return v;
}

double roundHalfEven2(double value) {
    if (!std::isfinite(value) || std::fabs(value) >= kWholeNumbersFrom) return value;
    // The nearest double of the rounded decimal, read with the C locale's "." by strtod.
    return std::strtod(roundedDecimalText(value).c_str(), nullptr);
}

namespace {
// What format2 needs of the locale, worked out once for each user locale rather than on every
// call: a frame's recalculation pass writes some 75 numbers.
struct TwoDecimals {
    QLocale user{QLocale::C};
    QLocale loc;
    QString zero, minusZero;
    bool ready = false;
};

const TwoDecimals& twoDecimals() {
    static TwoDecimals t;
    const QLocale user;
    if (!t.ready || !(user == t.user)) {
        t.user = user;
        t.loc = numberLocale();
        t.zero = t.loc.toString(0.0, 'f', 2);
        t.minusZero = t.loc.negativeSign() + t.zero;
        t.ready = true;
    }
    return t;
}
} // namespace

QString format2(double value) {
    const TwoDecimals& t = twoDecimals();
    if (!std::isfinite(value)) return t.loc.toString(value, 'f', 2);
    // Written from the rounded value, so a half goes the way roundHalfEven2 sends it. Below 2^52
    // the nearest double of a two-decimal number prints back as that number.
    QString s = t.loc.toString(roundHalfEven2(value), 'f', 2);
    // A value that rounds to zero prints without a sign, as the user expects "0.00".
    if (s == t.minusZero) s = t.zero;
    return s;
}

QString shortestText(double value) {
    if (value == 0.0)
        return QStringLiteral("0");
    QString s = QString::number(value, 'g', 15);
    const QString dp = numberLocale().decimalPoint();
    if (dp != QLatin1String("."))
        s.replace(QLatin1Char('.'), dp);
    return s;
}

QString formatPattern00(double value) {
    const double r = std::fabs(roundHalfEven2(value));
    QString body = QString::number(r, 'f', 2);
    const int point = body.indexOf(QLatin1Char('.'));
    if (point < 2)
        body.prepend(QString(2 - point, QLatin1Char('0')));
    const QString dp = numberLocale().decimalPoint();
    if (dp != QLatin1String("."))
        body.replace(QLatin1Char('.'), dp);
    if (value < 0 && r != 0.0)
        body.prepend(QLatin1Char('-'));
    return body;
}

} // namespace orvi
