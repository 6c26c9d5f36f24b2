/*
 * Runs each parameterised test on both grid kinds, an in-memory grid and a widget-backed table, so
 * the two must agree on styling, clipping, the current cell, change events and edit events. The
 * form-level tests that follow build a whole MainForm and check the table widget it shows, how
 * mClear_All clears only what its flags ask for, and how setEditText leaves an unchanged box
 * alone.
 */
#include "model/mainform.h"
#include "model/memorygrid.h"
#include "model/tablegrid.h"

#include <QTableWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace orvi;

namespace {
enum class Kind { Memory, Table };
class GridTest : public ::testing::TestWithParam<Kind> {
protected:
    // SetUp runs before every test, so each test starts on a fresh 13 by 6 grid.
    void SetUp() override {
        if (GetParam() == Kind::Memory)
            grid = std::make_unique<MemoryGrid>(13, 6, 1, 1);
        else
            grid = std::make_unique<TableGrid>(QStringLiteral("fgBR"), 13, 6, 1, 1, &parent);
    }
    // Declared before grid, so grid is destroyed first and the table never outlives the widget it
    // was given as parent.
    QWidget parent;
    std::unique_ptr<Grid> grid;
};
} // namespace

TEST_P(GridTest, BlockStyleChangesExactlyTheBlock) {
    grid->setTextMatrix(11, 2, QStringLiteral("23.44"));
    // Both column bounds are inclusive: 0 to cols() - 1 covers the whole of row 11.
    grid->setCellForeColor(11, 0, 11, grid->cols() - 1, QColor(248, 98, 7));
    grid->setCellFontBold(11, 0, 11, grid->cols() - 1, true);
    // Every cell is checked, so styling that spills into rows 10 or 12 fails, and so does styling
    // that misses a column.
    for (int r = 0; r < grid->rows(); ++r)
        for (int c = 0; c < grid->cols(); ++c) {
            const CellStyle s = grid->cellStyle(r, c);
            EXPECT_EQ(s.bold, r == 11) << r << "," << c;
            EXPECT_EQ(s.fore == QColor(248, 98, 7), r == 11) << r << "," << c;
        }
    // colorFromBgr reads the value as blue-green-red, so 0xFF0000 gives full blue, QColor(0, 0,
    // 255).
    grid->setCellBackColor(5, 0, 5, 1, colorFromBgr(0xFF0000));
    EXPECT_EQ(grid->cellStyle(5, 1).back, QColor(0, 0, 255));
    EXPECT_EQ(grid->textMatrix(11, 2), "23.44") << "colours leave the text alone";
}

TEST_P(GridTest, OutOfRangeCellsAreHarmless) {
    // Row 13 is one past the last row and row -1 is before the first; neither write may throw or
    // land anywhere.
    grid->setTextMatrix(13, 0, QStringLiteral("x"));
    grid->setTextMatrix(-1, 2, QStringLiteral("x"));
    EXPECT_EQ(grid->textMatrix(99, 99), "");
    // The rectangle overruns every edge, so clipping must still reach the last cell (12, 5).
    grid->setCellForeColor(-5, -5, 40, 40, Qt::red); // clipped to the grid
    EXPECT_EQ(grid->cellStyle(12, 5).fore, QColor(Qt::red));
}

TEST_P(GridTest, StartsOnTheFirstNonFixedCell) {
    // The chart copies "the current row's AL" into the AL box at start; the header is no row.
    EXPECT_EQ(grid->row(), 1);
    EXPECT_EQ(grid->col(), 1);
}

TEST_P(GridTest, CurrentRowChangeFiresOnceWithOldAndNew) {
    std::vector<std::array<int, 4>> seen;
    grid->afterRowColChange = [&](int orow, int ocol, int nrow, int ncol) { seen.push_back({orow, ocol, nrow, ncol}); };
    grid->setCurrent(3, 1);
    grid->setCurrent(3, 1);
    grid->setRow(11);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0][2], 3);
    EXPECT_EQ(seen[1][0], 3);
    EXPECT_EQ(seen[1][2], 11);
    EXPECT_EQ(grid->row(), 11);
}

TEST_P(GridTest, EditsRunThroughTheEditEvents) {
    // Cancels edits in column 0 and in rows past 10, so the edit at (11, 2) returns false and
    // never reaches afterEdit.
    grid->beforeEdit = [](int r, int c, bool& cancel) { cancel = c < 1 || r > 10; };
    // Setting the key to 0 drops it, so typing "2-3.5" stores "23.5".
    grid->keyPressEdit = [](int, int, int& key) {
        if (key == '-')
            key = 0;
    };
    int after = 0;
    grid->afterEdit = [&](int, int) { ++after; };
    EXPECT_FALSE(grid->simulateEdit(11, 2, QStringLiteral("5")));
    EXPECT_TRUE(grid->simulateEdit(2, 4, QStringLiteral("2-3.5")));
    EXPECT_EQ(grid->textMatrix(2, 4), "23.5");
    EXPECT_EQ(after, 1);
}

// Every TEST_P above runs twice, once per Kind.
INSTANTIATE_TEST_SUITE_P(BothGrids, GridTest, ::testing::Values(Kind::Memory, Kind::Table));

TEST(TableGridWidget, ShowsTheCellTextsAndHeaders) {
    // fgBR is looked up by object name, the name the table grid gives its QTableWidget.
    MainForm form(MainForm::GridKind::Table);
    auto* table = form.root->findChild<QTableWidget*>(QStringLiteral("fgBR"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 13);
    EXPECT_EQ(table->columnCount(), 6);
    EXPECT_EQ(table->item(0, 5)->text(), "Data");
    EXPECT_EQ(table->item(12, 0)->text(), "SD");
    EXPECT_EQ(form.fgBR->colWidthTwips(0), 390);
    EXPECT_EQ(form.fgBR->colWidthTwips(5), 960);
}

TEST(MClearAll, EmptiesTextBoxesOnlyWhenAskedForText) {
    MainForm form(MainForm::GridKind::Memory);
    for (QLineEdit* e : form.txtFld)
        e->setText(QStringLiteral("x"));
    form.txtALX->setText(QStringLiteral("23.40"));
    form.txtCF->setText(QStringLiteral("1"));
    form.cmbFld[5]->setCurrentIndex(1);
    form.lbl[8]->setText(QStringLiteral("20.75"));
    form.fgBR->setTextMatrix(1, 4, QStringLiteral("23.40"));
    // With only the first flag set, the text boxes are emptied, but the list selection, the labels
    // and the grid keep their values.
    mClear_All(form, true, false, false, false);
    for (QLineEdit* e : form.txtFld)
        EXPECT_TRUE(e->text().isEmpty()) << e->objectName().toStdString();
    EXPECT_TRUE(form.txtALX->text().isEmpty());
    EXPECT_TRUE(form.txtCF->text().isEmpty());
    EXPECT_EQ(form.cmbFld[5]->currentText(), "SRK/T");
    EXPECT_EQ(form.lbl[8]->text(), "20.75");
    EXPECT_EQ(form.fgBR->textMatrix(1, 4), "23.40");
    // These flags clear the list's selection and the labels.
    mClear_All(form, false, true, false, true);
    EXPECT_EQ(form.cmbFld[5]->currentIndex(), -1) << "a list keeps its items, loses its selection";
    EXPECT_EQ(form.cmbFld[5]->count(), 6);
    EXPECT_TRUE(form.lbl[8]->text().isEmpty());
}

// A box that shows the text already, cursor at the end and nothing selected, is left alone (its
// undo history stays); otherwise the text is set as setText sets it.
TEST(SetEditText, TouchesABoxOnlyWhereSetTextWouldChangeIt) {
    struct Case {
        const char *before, *after;
        bool select;
        bool undoKept;
    };
    const Case cases[] = {{"7.50", "7.50", false, true},
                          {"7.50", "7.50", true, false},
                          {"7.5", "7.50", false, false},
                          {"", "", false, true}};
    for (const Case& c : cases) {
        QLineEdit box;
        // insert records an undo step and sets the modified flag, as typing would.
        box.insert(QString::fromLatin1(c.before)); // typed: undo history, modified
        if (c.select) box.selectAll();
        setEditText(&box, QString::fromLatin1(c.after));
        EXPECT_EQ(box.text(), c.after) << c.before;
        EXPECT_FALSE(box.isModified()) << c.before;
        EXPECT_FALSE(box.hasSelectedText()) << c.before;
        EXPECT_EQ(box.cursorPosition(), box.text().size()) << c.before;
        // Inserting an empty string records nothing to undo, so the empty case expects none even
        // though its history is kept.
        EXPECT_EQ(box.isUndoAvailable(), c.undoKept && *c.before != '\0') << c.before;
    }
}
