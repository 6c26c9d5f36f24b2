#include "common/numbers.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace orvi {

namespace {
// Numbers written into fields are read back with mGet_Double, which knows only ASCII digits,
// "-", "." as the decimal point and drops every comma. A locale that writes anything else would
// change the number on the way back: a decimal comma turns 23,46 into 2346, a Swiss group mark
// turns 1'234.50 into 1, native digits read as 0. Such locales write numbers the English way;
// every other locale keeps its own symbols and grouping.
QLocale numberLocale() {
    const QLocale user;
    if (user.decimalPoint() == QLatin1String(".") && user.groupSeparator() == QLatin1String(",") &&
        user.zeroDigit() == QLatin1String("0") && user.negativeSign() == QLatin1String("-"))
        return user;
    return QLocale(QLocale::English, QLocale::UnitedStates);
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
    if (!std::isfinite(value))
        return value;
    const double scaled = value * 100.0;
    const double floorPart = std::floor(scaled);
    const double frac = scaled - floorPart;
    // A value written with a 5 in the third decimal is a half, even when its binary form lies a
    // hair above or below it (2.675 is stored as 2.67499999...): the user typed a half.
    // The hair grows with the value but must stay far below the half itself, or every large
    // value (above some millions) would count as a half.
    const double tolerance = std::min(1e-6, 1e-9 * std::max(1.0, std::fabs(scaled)));
    if (std::fabs(frac - 0.5) <= tolerance) {
        const bool floorEven = std::fmod(floorPart, 2.0) == 0.0;
        return (floorEven ? floorPart : floorPart + 1.0) / 100.0;
    }
    return std::nearbyint(scaled) / 100.0;
}

QString format2(double value) {
    const QLocale loc = numberLocale();
    QString s = loc.toString(value, 'f', 2);
    // A value that rounds to zero prints without a sign, as the user expects "0.00".
    const QString minusZero = loc.negativeSign() + loc.toString(0.0, 'f', 2);
    if (s == minusZero)
        s = loc.toString(0.0, 'f', 2);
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
    const double r = std::nearbyint(std::fabs(value) * 100.0) / 100.0;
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
