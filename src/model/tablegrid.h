/*
 * TableGrid implements the program's Grid interface over a Qt table widget, through a
 * TableGridWidget it owns by pointer in m_table. Cells are addressed by row and column, and the
 * range setters take a corner pair from r1,c1 to r2,c2. The grid keeps its own fixed row and
 * column counts in m_fixedRows and m_fixedCols. TableGridWidget is a friend, so the widget can
 * reach item(), styleFixed() and m_inSetCurrent as well as the public interface.
 */
#pragma once
// The window's grid: a QTableWidget whose row 0 (and fixed column 0) are ordinary table rows
// drawn as headers, so row and column numbers are the same as everywhere else in the program.
#include "model/grid.h"

#include <QTableWidget>

namespace orvi {

class TableGridWidget;

class TableGrid final : public Grid {
public:
    TableGrid(const QString& objectName, int rows, int cols, int fixedRows, int fixedCols, QWidget* parent);
    ~TableGrid() override;

    [[nodiscard]] QTableWidget* widget() const;

    [[nodiscard]] int rows() const override;
    [[nodiscard]] int cols() const override;
    void setRows(int n) override;
    void setCols(int n) override;
    [[nodiscard]] int fixedRows() const override { return m_fixedRows; }
    [[nodiscard]] int fixedCols() const override { return m_fixedCols; }
    void setFixed(int fixedRows, int fixedCols) override;
    [[nodiscard]] int row() const override;
    [[nodiscard]] int col() const override;
    void setCurrent(int row, int col) override;
    [[nodiscard]] QString textMatrix(int row, int col) const override;
    void setTextMatrix(int row, int col, const QString& text) override;
    [[nodiscard]] TextBoxState editState(int row, int col) const override;
    [[nodiscard]] CellStyle cellStyle(int row, int col) const override;
    void setCellForeColor(int r1, int c1, int r2, int c2, const QColor& color) override;
    void setCellBackColor(int r1, int c1, int r2, int c2, const QColor& color) override;
    void setCellFontBold(int r1, int c1, int r2, int c2, bool bold) override;
    void setCellMarker(int row, int col, const CellMarker& marker) override;
    [[nodiscard]] CellMarker cellMarker(int row, int col) const override;
    void setColWidthTwips(int col, int twips) override;
    [[nodiscard]] int colWidthTwips(int col) const override;

private:
    // Friendship lets TableGridWidget call the private helpers below and read or set
    // m_inSetCurrent directly.
    friend class TableGridWidget;
    QTableWidgetItem* item(int row, int col) const;
    void styleFixed();
    // forBlock is a member template, so its definition has to be visible in every file that
    // instantiates it.
    template <typename F> void forBlock(int r1, int c1, int r2, int c2, F f);

    TableGridWidget* m_table;
    int m_fixedRows, m_fixedCols;
    // Starts false for each grid; as a private member it is reached only by TableGrid and its
    // friend TableGridWidget.
    bool m_inSetCurrent = false;
};

} // namespace orvi
