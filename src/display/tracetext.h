#pragma once
// The trace as text, as the readings grid stores it with each reading: amplitudes joined by ","
// without blanks. Pure: no widgets.
#include <QString>
#include <QtGlobal>
#include <vector>

namespace orvi {

// "0,12,255,..." for trace[0..count-1].
[[nodiscard]] QString traceCsv(const quint8* trace, int count);

// A stored trace back to amplitudes: split at ",", at most maxValues pieces, each read as a
// number (no number gives 0) and rounded to a whole number with halves to the even neighbour.
[[nodiscard]] std::vector<double> parseStoredTrace(const QString& text, int maxValues);

} // namespace orvi
