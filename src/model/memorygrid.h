/*
 * Implements the Grid interface without a widget, keeping every cell and setting in plain members
 * so the grid can be filled and read back without a window. setCurrent reports moves through
 * afterRowColChange as the table-backed grid does.
 */
#pragma once
#include "model/grid.h"

#include <vector>

namespace orvi {

class MemoryGrid final : public Grid {
public:
    MemoryGrid(int rows = 2, int cols = 2, int fixedRows = 1, int fixedCols = 0);

    [[nodiscard]] int rows() const override { return m_rows; }
    [[nodiscard]] int cols() const override { return m_cols; }
    void setRows(int n) override;
    void setCols(int n) override;
    [[nodiscard]] int fixedRows() const override { return m_fixedRows; }
    [[nodiscard]] int fixedCols() const override { return m_fixedCols; }
    // Stores the counts as given; the cells' contents and the current cell are left untouched.
    void setFixed(int fixedRows, int fixedCols) override {
        m_fixedRows = fixedRows;
        m_fixedCols = fixedCols;
    }
    [[nodiscard]] int row() const override { return m_row; }
    [[nodiscard]] int col() const override { return m_col; }
    void setCurrent(int row, int col) override;
    [[nodiscard]] QString textMatrix(int row, int col) const override;
    void setTextMatrix(int row, int col, const QString& text) override;
    [[nodiscard]] CellStyle cellStyle(int row, int col) const override;
    void setCellForeColor(int r1, int c1, int r2, int c2, const QColor& color) override;
    void setCellBackColor(int r1, int c1, int r2, int c2, const QColor& color) override;
    void setCellFontBold(int r1, int c1, int r2, int c2, bool bold) override;
    void setCellMarker(int row, int col, const CellMarker& marker) override;
    [[nodiscard]] CellMarker cellMarker(int row, int col) const override;
    void setColWidthTwips(int col, int twips) override;
    [[nodiscard]] int colWidthTwips(int col) const override;

private:
    struct Cell {
        QString text;
        CellStyle style;
        CellMarker marker;
    };
    void resize(int rows, int cols);
    // The bounds check behind every single-cell accessor; a grid with zero rows or columns has no
    // valid cell.
    [[nodiscard]] bool valid(int r, int c) const { return r >= 0 && c >= 0 && r < m_rows && c < m_cols; }
    template <typename F> void forBlock(int r1, int c1, int r2, int c2, F f);

    // m_row and m_col are the current cell, kept inside the grid by resize whenever it has cells.
    int m_rows = 0, m_cols = 0, m_fixedRows = 1, m_fixedCols = 0, m_row = 0, m_col = 0;
    // Indexed [row][col]; each inner vector holds m_cols cells.
    std::vector<std::vector<Cell>> m_cells;
    // One width in twips per column, parallel to the inner vectors.
    std::vector<int> m_widths;
};

} // namespace orvi
