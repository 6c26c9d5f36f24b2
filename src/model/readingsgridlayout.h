#pragma once
// Where things stand in the readings grid fgBR. Every procedure that reads or writes readings
// addresses rows and columns through these names, so the layout is defined once.
namespace orvi::readings {

inline constexpr int kHeaderRow = 0;
inline constexpr int kFirstRow = 1; // ten reading rows, filled in order by the capture
inline constexpr int kLastRow = 10;
inline constexpr int kCount = kLastRow - kFirstRow + 1;
inline constexpr int kAvgRow = 11; // "AVG"
inline constexpr int kSdRow = 12;  // "SD"
inline constexpr int kRows = 13;

inline constexpr int kNumberCol = 0; // "#", the row numbers
inline constexpr int kAcdCol = 1;
inline constexpr int kLtCol = 2;
inline constexpr int kVitCol = 3;
inline constexpr int kAlCol = 4;
inline constexpr int kDataCol = 5; // the reading's trace as text
inline constexpr int kFirstValueCol = kAcdCol;
inline constexpr int kLastValueCol = kAlCol;
inline constexpr int kCols = 6;

[[nodiscard]] constexpr bool isReadingRow(int row) {
    return row >= kFirstRow && row <= kLastRow;
}

} // namespace orvi::readings
