#pragma once
// What the window needs of a grid: text cells by row and column, a current row, per-cell fore
// and back colour and bold over blocks, and the edit events. Row 0 (and column 0 where the
// layout says so) is fixed. Two implementations: TableGrid over a QTableWidget for the window,
// MemoryGrid for tests and headless use.
#include "common/validate.h"

#include <QColor>
#include <QString>
#include <functional>

namespace orvi {

// Colours as the window stores them: 24-bit BGR, red in the low byte (0xFF0000 is blue).
[[nodiscard]] inline QColor colorFromBgr(quint32 bgr) {
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}
[[nodiscard]] inline quint32 bgrFromColor(const QColor& c) {
    return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}

struct CellStyle {
    QColor fore = Qt::black;
    QColor back = Qt::white;
    bool bold = false;
};

// A mark of our own over a cell: a coloured frame drawn over the cell and a tooltip. It never
// changes the cell's fore or back colour, so colours that carry a meaning stay visible under
// it. An invalid colour means no mark.
struct CellMarker {
    QColor color;
    QString toolTip;
    [[nodiscard]] bool isSet() const { return color.isValid(); }
};

class Grid {
public:
    virtual ~Grid() = default;

    [[nodiscard]] virtual int rows() const = 0;
    [[nodiscard]] virtual int cols() const = 0;
    virtual void setRows(int n) = 0;
    virtual void setCols(int n) = 0;
    [[nodiscard]] virtual int fixedRows() const = 0;
    [[nodiscard]] virtual int fixedCols() const = 0;
    virtual void setFixed(int fixedRows, int fixedCols) = 0;

    // The current cell, at first the first non-fixed cell. Setting it fires afterRowColChange
    // when it changes.
    [[nodiscard]] virtual int row() const = 0;
    [[nodiscard]] virtual int col() const = 0;
    virtual void setCurrent(int row, int col) = 0;
    void setRow(int r) { setCurrent(r, col()); }

    // Out-of-range reads give "" and writes are ignored: a bad index never crashes the window.
    [[nodiscard]] virtual QString textMatrix(int row, int col) const = 0;
    virtual void setTextMatrix(int row, int col, const QString& text) = 0;
    // Text of the current cell.
    void setText(const QString& text) { setTextMatrix(row(), col(), text); }
    // What a key typed into the cell would change: while the cell is edited, the editor's text,
    // selection and caret; otherwise its text with the caret at the end.
    [[nodiscard]] virtual TextBoxState editState(int row, int col) const {
        TextBoxState s;
        s.text = textMatrix(row, col);
        return s;
    }

    [[nodiscard]] virtual CellStyle cellStyle(int row, int col) const = 0;
    // Block operations over rows r1..r2, columns c1..c2 (inclusive, in any order).
    virtual void setCellForeColor(int r1, int c1, int r2, int c2, const QColor& color) = 0;
    virtual void setCellBackColor(int r1, int c1, int r2, int c2, const QColor& color) = 0;
    virtual void setCellFontBold(int r1, int c1, int r2, int c2, bool bold) = 0;

    // The mark of one cell; out-of-range cells are ignored. Grids that cannot show a mark keep
    // none.
    virtual void setCellMarker(int row, int col, const CellMarker& marker) {
        (void)row;
        (void)col;
        (void)marker;
    }
    [[nodiscard]] virtual CellMarker cellMarker(int row, int col) const {
        (void)row;
        (void)col;
        return {};
    }

    virtual void setColWidthTwips(int col, int twips) = 0;
    [[nodiscard]] virtual int colWidthTwips(int col) const = 0;

    // Events, set by the subsystem that owns the grid's behaviour.
    std::function<void(int oldRow, int oldCol, int newRow, int newCol)> afterRowColChange;
    std::function<void(int& key)> keyPress;
    std::function<void(int row, int col, bool& cancel)> beforeEdit;
    // Every character that would enter a cell editor comes here first, typed or pasted.
    std::function<void(int row, int col, int& key)> keyPressEdit;
    std::function<void(int row, int col)> afterEdit;

    // Drives the edit events the way the widget does when the user types into a cell; both
    // implementations route user edits through here so tests and the window share the path.
    // Returns false when beforeEdit cancelled the edit.
    bool simulateEdit(int row, int col, const QString& typed);
};

} // namespace orvi
