/*
 * Holds each cell's text, style and marker in nested vectors that resize keeps at the grid's size,
 * with one width per column and the current cell pulled back inside the grid. Single-cell reads
 * and writes check valid first, so an out-of-range cell reads as empty text, a default style or no
 * marker and ignores writes; the block setters clamp their rectangle instead.
 */
#include "model/memorygrid.h"

#include <algorithm>

namespace orvi {

MemoryGrid::MemoryGrid(int rows, int cols, int fixedRows, int fixedCols)
    : m_fixedRows(fixedRows), m_fixedCols(fixedCols) {
    resize(rows, cols);
    // Like the window's grid, a new grid starts on its first non-fixed cell.
    m_row = std::min(fixedRows, std::max(0, m_rows - 1));
    m_col = std::min(fixedCols, std::max(0, m_cols - 1));
}

void MemoryGrid::resize(int rows, int cols) {
    m_rows = std::max(0, rows);
    m_cols = std::max(0, cols);
    m_cells.resize(size_t(m_rows));
    for (auto& r : m_cells)
        r.resize(size_t(m_cols));
    // Only columns added here get 960 twips; columns already present keep their width.
    m_widths.resize(size_t(m_cols), 960);
    // This clamp fires no afterRowColChange, and it leaves 0 on a grid with no rows or columns.
    m_row = std::min(m_row, std::max(0, m_rows - 1));
    m_col = std::min(m_col, std::max(0, m_cols - 1));
}

void MemoryGrid::setRows(int n) { resize(n, m_cols); }
void MemoryGrid::setCols(int n) { resize(m_rows, n); }

void MemoryGrid::setCurrent(int row, int col) {
    if (!valid(row, col))
        return;
    const int oldRow = m_row, oldCol = m_col;
    m_row = row;
    m_col = col;
    // Fires only when the position actually moved, passing both the old and the new cell.
    if ((oldRow != row || oldCol != col) && afterRowColChange)
        afterRowColChange(oldRow, oldCol, row, col);
}

QString MemoryGrid::textMatrix(int row, int col) const {
    return valid(row, col) ? m_cells[size_t(row)][size_t(col)].text : QString();
}

void MemoryGrid::setTextMatrix(int row, int col, const QString& text) {
    if (valid(row, col))
        m_cells[size_t(row)][size_t(col)].text = text;
}

CellStyle MemoryGrid::cellStyle(int row, int col) const {
    return valid(row, col) ? m_cells[size_t(row)][size_t(col)].style : CellStyle{};
}

template <typename F> void MemoryGrid::forBlock(int r1, int c1, int r2, int c2, F f) {
    // The corners may come in any order and lie outside the grid: on 4 rows by 3 columns, (5, 3)
    // to (2, -1) covers rows 2 to 3 and columns 0 to 2.
    for (int r = std::max(0, std::min(r1, r2)); r <= std::min(m_rows - 1, std::max(r1, r2)); ++r)
        for (int c = std::max(0, std::min(c1, c2)); c <= std::min(m_cols - 1, std::max(c1, c2)); ++c)
            f(m_cells[size_t(r)][size_t(c)].style);
}

void MemoryGrid::setCellForeColor(int r1, int c1, int r2, int c2, const QColor& color) {
    forBlock(r1, c1, r2, c2, [&](CellStyle& s) { s.fore = color; });
}
void MemoryGrid::setCellBackColor(int r1, int c1, int r2, int c2, const QColor& color) {
    forBlock(r1, c1, r2, c2, [&](CellStyle& s) { s.back = color; });
}
void MemoryGrid::setCellFontBold(int r1, int c1, int r2, int c2, bool bold) {
    forBlock(r1, c1, r2, c2, [&](CellStyle& s) { s.bold = bold; });
}

void MemoryGrid::setCellMarker(int row, int col, const CellMarker& marker) {
    if (valid(row, col)) m_cells[size_t(row)][size_t(col)].marker = marker;
}

CellMarker MemoryGrid::cellMarker(int row, int col) const {
    return valid(row, col) ? m_cells[size_t(row)][size_t(col)].marker : CellMarker{};
}

void MemoryGrid::setColWidthTwips(int col, int twips) {
    if (col >= 0 && col < m_cols)
        m_widths[size_t(col)] = twips;
}
int MemoryGrid::colWidthTwips(int col) const {
    return (col >= 0 && col < m_cols) ? m_widths[size_t(col)] : 0;
}

} // namespace orvi
