#pragma once
// The number semantics every window procedure leans on. Each rule lives here once:
// measured values travel as text in controls and grid cells, so reading and writing
// them must be identical everywhere or a displayed digit would differ from a computed one.
#include <QString>

namespace orvi {

// Text to number: drops every ",", blank and "%", then reads the longest leading number
// ("." as decimal point, locale ignored). No leading number gives 0.
[[nodiscard]] double mGet_Double(const QString& text);

// Rounds to two decimals with a half going to the even neighbour: 0.125 -> 0.12, 0.135 -> 0.14.
// A half is judged exactly on the decimal number of 15 significant digits (the precision in
// which values are written as text), not on the binary double: 2.675 -> 2.68, while
// 23.454999999068939 -> 23.45. Values from 2^52 up are whole numbers and come back unchanged.
[[nodiscard]] double roundHalfEven2(double value);

// Two decimals through the user's locale (decimal symbol and digit grouping): 23.456 -> "23.46".
// The digits are those of roundHalfEven2, so a half is written the way it is rounded. A locale
// whose numbers would not read back through mGet_Double (decimal comma, other digits, an
// apostrophe between groups) writes the English way.
[[nodiscard]] QString format2(double value);

// The shortest text that reads back as the value, at most 15 significant digits, no grouping,
// the locale's decimal symbol: 0.7 -> "0.7", 1.5 -> "1.5", -2.5 -> "-2.5", 3 -> "3".
[[nodiscard]] QString shortestText(double value);

// The pattern "#00.00": at least two integer digits, two decimals, no grouping: 9.5 -> "09.50".
[[nodiscard]] QString formatPattern00(double value);

} // namespace orvi
