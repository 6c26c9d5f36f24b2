#pragma once
// The folded form of a name that the archive searches on: lower case, accents and other marks
// removed, letters without a decomposition spelled out (ß ss, æ ae, ø o, ł l, đ d), runs of blanks
// made one. Computed here rather than by the database so the same search works on every engine.
#include <QString>

namespace orvi {
[[nodiscard]] QString searchKey(const QString& text);
} // namespace orvi
