#include "model/tablegrid.h"

#include "common/twips.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyledItemDelegate>
#include <algorithm>

namespace orvi {

// The table routes edits through the grid's events: edit() asks beforeEdit, the editor's
// key presses go through keyPressEdit, and committing the editor fires afterEdit.
class TableGridWidget final : public QTableWidget {
public:
    TableGridWidget(TableGrid* grid, int rows, int cols, QWidget* parent)
        : QTableWidget(rows, cols, parent), m_grid(grid) {}

    TableGrid* m_grid;
    int m_editRow = -1, m_editCol = -1;
    QLineEdit* m_editor = nullptr;

    // Tab passes the focus to the next control, as it does from every other control of the
    // window; the arrow keys move between cells.
    void passFocusOn(bool next) { focusNextPrevChild(next); }

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override {
        if (!index.isValid())
            return false;
        if (trigger != NoEditTriggers && trigger != CurrentChanged) {
            bool cancel = index.row() < m_grid->m_fixedRows || index.column() < m_grid->m_fixedCols;
            if (!cancel && m_grid->beforeEdit)
                m_grid->beforeEdit(index.row(), index.column(), cancel);
            if (cancel)
                return false;
        }
        return QTableWidget::edit(index, trigger, event);
    }

    void keyPressEvent(QKeyEvent* e) override {
        if (state() != EditingState && m_grid->keyPress) {
            int key = keyCode(e);
            if (key == 27 || key == 32) {
                m_grid->keyPress(key);
                return; // clearing keys never start an edit
            }
            if (key != 0) {
                m_grid->keyPress(key);
                if (key == 0)
                    return;
            }
        }
        QTableWidget::keyPressEvent(e);
    }

    // An editor leaves the grid's hands when it is closed, not only when it is deleted later:
    // from then on the cell's text is the committed one.
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
        if (editor == m_editor)
            m_editor = nullptr;
        QTableWidget::closeEditor(editor, hint);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_editor && m_grid->keyPressEdit) {
            // A paste goes in only as far as typing it would have: all of it or nothing.
            if (event->type() == QEvent::KeyPress &&
                static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
                pasteAsTyped(QGuiApplication::clipboard()->text());
                return true;
            }
            if (event->type() == QEvent::MouseButtonRelease &&
                static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton &&
                QGuiApplication::clipboard()->supportsSelection()) {
                pasteAsTyped(QGuiApplication::clipboard()->text(QClipboard::Selection));
                return true;
            }
        }
        if (watched == m_editor && event->type() == QEvent::KeyPress && m_grid->keyPressEdit) {
            auto* ke = static_cast<QKeyEvent*>(event);
            int key = keyCode(ke);
            if (key != 0 && key != 13 && key != 27) {
                m_grid->keyPressEdit(m_editRow, m_editCol, key);
                if (key == 0)
                    return true;
            }
        }
        return QTableWidget::eventFilter(watched, event);
    }

  private:
    // Each character is offered to the grid's key filter against the editor as it then stands;
    // the first one refused takes the whole paste back out.
    void pasteAsTyped(const QString& text) {
        QLineEdit* editor = m_editor;
        const QString before = editor->text();
        const int cursor = editor->cursorPosition();
        const int selStart = editor->selectionStart(), selLength = int(editor->selectedText().size());
        for (QChar c : text) {
            int key = c.unicode();
            m_grid->keyPressEdit(m_editRow, m_editCol, key);
            if (m_editor != editor) return; // the edit ended under the filter
            if (key == 0) {
                editor->setText(before);
                if (selLength > 0)
                    editor->setSelection(selStart, selLength);
                else
                    editor->setCursorPosition(cursor);
                return;
            }
            editor->insert(QString(QChar(key)));
        }
    }

public:
    static int keyCode(QKeyEvent* e) {
        switch (e->key()) {
        case Qt::Key_Escape: return 27;
        case Qt::Key_Backspace: return 8;
        case Qt::Key_Return:
        case Qt::Key_Enter: return 13;
        case Qt::Key_Space: return 32;
        default: break;
        }
        // Delete types nothing, although X11 attaches the control character DEL to it. The
        // control characters of Ctrl combinations (Ctrl+V is 22) do count as typed keys, so the
        // filter keeps pasted text out of a cell.
        const QString t = e->text();
        if (t.size() != 1 || t.at(0).unicode() >= 256 || t.at(0).unicode() == 127)
            return 0;
        return t.at(0).unicode();
    }
};

namespace {

// The grids' columns are narrow by design ("#" is 26 pixels and holds the bold "AVG"): cell text
// gets one pixel of margin on either side instead of the style's three.
class GridStyle final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_FocusFrameHMargin)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// One style for every grid; the application owns it, so it outlives the windows.
QStyle* gridStyle() {
    static QPointer<GridStyle> style;
    if (!style) {
        style = new GridStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

// Where a cell keeps its mark's colour; the mark's text is the cell's own tooltip.
constexpr int kMarkerRole = Qt::UserRole + 1;

class GridDelegate final : public QStyledItemDelegate {
public:
    explicit GridDelegate(TableGridWidget* table) : QStyledItemDelegate(table), m_table(table) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        auto* editor = new QLineEdit(parent);
        editor->setFrame(false);
        // Whatever enters a cell goes through the grid's key filter: nothing is dropped in, and
        // the editor's own menu (whose Paste would pass the filter by) is not offered.
        editor->setAcceptDrops(false);
        editor->setContextMenuPolicy(Qt::NoContextMenu);
        m_table->m_editRow = index.row();
        m_table->m_editCol = index.column();
        m_table->m_editor = editor;
        editor->installEventFilter(m_table);
        QObject::connect(editor, &QObject::destroyed, m_table, [t = m_table, editor] {
            if (t->m_editor == editor)
                t->m_editor = nullptr;
        });
        Q_UNUSED(option);
        return editor;
    }
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* editor = qobject_cast<QWidget*>(object);
        if (!editor || event->type() != QEvent::KeyPress)
            return QStyledItemDelegate::eventFilter(object, event);
        auto* key = static_cast<QKeyEvent*>(event);
        if (editor != m_table->m_editor) {
            // Keys typed ahead reach an editor that has already been closed (the Tab that the
            // window sends for Enter, say); they belong to the table, which has the focus now.
            QCoreApplication::sendEvent(m_table, key);
            return true;
        }
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Commit at once rather than through the queue, so whatever is queued behind Enter
            // finds the edit over and the focus back on the table.
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            m_table->passFocusOn(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            return true;
        default:
            return QStyledItemDelegate::eventFilter(object, event);
        }
    }

    // The mark is a frame drawn after the cell itself, so the cell's own colours stay visible.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        const QVariant mark = index.data(kMarkerRole);
        if (!mark.isValid()) return;
        const QColor color = mark.value<QColor>();
        if (!color.isValid()) return;
        painter->save();
        painter->setPen(QPen(color, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(option.rect).adjusted(1, 1, -1, -1));
        painter->restore();
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        QStyledItemDelegate::setModelData(editor, model, index);
        if (m_table->m_editor == editor)
            m_table->m_editor = nullptr;
        if (m_table->m_grid->afterEdit)
            m_table->m_grid->afterEdit(index.row(), index.column());
    }

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // A stored trace is some 1,800 characters of which the cell shows a dozen: laying out
        // and eliding all of it on every repaint cost more than the rest of the window. No glyph
        // is narrower than 2 pixels, so a prefix of half the cell's width in characters still
        // overflows the cell and is elided to the very same picture. The cell keeps its text.
        const qsizetype shown = qMax(16, option->rect.width() / 2 + 2);
        if (option->text.size() > shown) option->text.truncate(shown);
    }

private:
    TableGridWidget* m_table;
};
} // namespace

TableGrid::TableGrid(const QString& objectName, int rows, int cols, int fixedRows, int fixedCols, QWidget* parent)
    : m_table(new TableGridWidget(this, rows, cols, parent)), m_fixedRows(fixedRows), m_fixedCols(fixedCols) {
    m_table->setObjectName(objectName);
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setMinimumSectionSize(12);
    m_table->verticalHeader()->setDefaultSectionSize(17);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setTabKeyNavigation(false);
    m_table->setStyle(gridStyle());
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    m_table->setItemDelegate(new GridDelegate(m_table));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            m_table->setItem(r, c, new QTableWidgetItem());
    styleFixed();
    // A new grid starts on its first non-fixed cell, so "the current row" of a fresh grid is the
    // first reading row and never the header.
    if (rows > fixedRows && cols > fixedCols)
        m_table->setCurrentCell(fixedRows, fixedCols);
    QObject::connect(m_table, &QTableWidget::currentCellChanged, m_table,
                     [this](int curRow, int curCol, int prevRow, int prevCol) {
                         if (afterRowColChange && !m_inSetCurrent && curRow >= 0)
                             afterRowColChange(std::max(0, prevRow), std::max(0, prevCol), curRow, curCol);
                     });
}

TableGrid::~TableGrid() = default; // the table belongs to its parent widget

QTableWidget* TableGrid::widget() const { return m_table; }

QTableWidgetItem* TableGrid::item(int row, int col) const {
    if (row < 0 || col < 0 || row >= m_table->rowCount() || col >= m_table->columnCount())
        return nullptr;
    QTableWidgetItem* it = m_table->item(row, col);
    if (!it) {
        it = new QTableWidgetItem();
        m_table->setItem(row, col, it);
    }
    return it;
}

void TableGrid::styleFixed() {
    const QColor headerBack = m_table->palette().color(QPalette::Button);
    for (int r = 0; r < m_table->rowCount(); ++r)
        for (int c = 0; c < m_table->columnCount(); ++c) {
            QTableWidgetItem* it = item(r, c);
            const bool fixed = r < m_fixedRows || c < m_fixedCols;
            Qt::ItemFlags f = Qt::ItemIsEnabled;
            if (!fixed)
                f |= Qt::ItemIsSelectable | Qt::ItemIsEditable;
            it->setFlags(f);
            if (fixed && !it->background().style())
                it->setBackground(headerBack);
        }
}

int TableGrid::rows() const { return m_table->rowCount(); }
int TableGrid::cols() const { return m_table->columnCount(); }
void TableGrid::setRows(int n) {
    m_table->setRowCount(std::max(0, n));
    styleFixed();
}
void TableGrid::setCols(int n) {
    m_table->setColumnCount(std::max(0, n));
    styleFixed();
}
void TableGrid::setFixed(int fixedRows, int fixedCols) {
    m_fixedRows = fixedRows;
    m_fixedCols = fixedCols;
    styleFixed();
}
int TableGrid::row() const { return std::max(0, m_table->currentRow()); }
int TableGrid::col() const { return std::max(0, m_table->currentColumn()); }

void TableGrid::setCurrent(int row, int col) {
    if (row < 0 || col < 0 || row >= rows() || col >= cols())
        return;
    const int oldRow = this->row(), oldCol = this->col();
    m_inSetCurrent = true;
    m_table->setCurrentCell(row, col);
    m_inSetCurrent = false;
    if ((oldRow != row || oldCol != col) && afterRowColChange)
        afterRowColChange(oldRow, oldCol, row, col);
}

QString TableGrid::textMatrix(int row, int col) const {
    // While the user edits this cell, its text is what the editor shows.
    if (m_table->m_editor && m_table->m_editRow == row && m_table->m_editCol == col)
        return m_table->m_editor->text();
    QTableWidgetItem* it = item(row, col);
    return it ? it->text() : QString();
}

void TableGrid::setTextMatrix(int row, int col, const QString& text) {
    if (m_table->m_editor && m_table->m_editRow == row && m_table->m_editCol == col)
        m_table->m_editor->setText(text);
    if (QTableWidgetItem* it = item(row, col))
        it->setText(text);
}

TextBoxState TableGrid::editState(int row, int col) const {
    const QLineEdit* editor = m_table->m_editor;
    if (!editor || m_table->m_editRow != row || m_table->m_editCol != col) return Grid::editState(row, col);
    TextBoxState s;
    s.text = editor->text();
    s.maxLength = editor->maxLength();
    s.selLength = int(editor->selectedText().size());
    s.selStart = editor->hasSelectedText() ? editor->selectionStart() : editor->cursorPosition();
    return s;
}

CellStyle TableGrid::cellStyle(int row, int col) const {
    CellStyle s;
    if (QTableWidgetItem* it = item(row, col)) {
        if (it->foreground().style() != Qt::NoBrush)
            s.fore = it->foreground().color();
        if (it->background().style() != Qt::NoBrush)
            s.back = it->background().color();
        s.bold = it->font().bold();
    }
    return s;
}

template <typename F> void TableGrid::forBlock(int r1, int c1, int r2, int c2, F f) {
    for (int r = std::max(0, std::min(r1, r2)); r <= std::min(rows() - 1, std::max(r1, r2)); ++r)
        for (int c = std::max(0, std::min(c1, c2)); c <= std::min(cols() - 1, std::max(c1, c2)); ++c)
            f(item(r, c));
}

void TableGrid::setCellForeColor(int r1, int c1, int r2, int c2, const QColor& color) {
    forBlock(r1, c1, r2, c2, [&](QTableWidgetItem* it) { it->setForeground(color); });
}
void TableGrid::setCellBackColor(int r1, int c1, int r2, int c2, const QColor& color) {
    forBlock(r1, c1, r2, c2, [&](QTableWidgetItem* it) { it->setBackground(color); });
}
void TableGrid::setCellFontBold(int r1, int c1, int r2, int c2, bool bold) {
    forBlock(r1, c1, r2, c2, [&](QTableWidgetItem* it) {
        QFont f = it->font();
        f.setBold(bold);
        it->setFont(f);
    });
}

void TableGrid::setCellMarker(int row, int col, const CellMarker& marker) {
    QTableWidgetItem* it = item(row, col);
    if (!it) return;
    it->setData(kMarkerRole, marker.isSet() ? QVariant(marker.color) : QVariant());
    it->setToolTip(marker.isSet() ? marker.toolTip : QString());
}

CellMarker TableGrid::cellMarker(int row, int col) const {
    QTableWidgetItem* it = item(row, col);
    if (!it) return {};
    const QVariant mark = it->data(kMarkerRole);
    if (!mark.isValid()) return {};
    return {mark.value<QColor>(), it->toolTip()};
}

void TableGrid::setColWidthTwips(int col, int twips) {
    if (col >= 0 && col < cols())
        m_table->setColumnWidth(col, twipsToPx(twips));
}
int TableGrid::colWidthTwips(int col) const {
    return (col >= 0 && col < cols()) ? pxToTwips(m_table->columnWidth(col)) : 0;
}

} // namespace orvi
