// The window at its designed geometry with the fonts the setup installs: every caption, value,
// list item and grid cell fits the control that shows it, and the chart's hint and clock travel
// with the chart when it zooms.
#include "app/frmpatn.h"
#include "display/dispchart.h"
#include "model/tablegrid.h"
#include "support/recordingui.h"
#include "support/tempfolder.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace orvi;
using orvi::test::RecordingUi;
using orvi::test::TempProgramFolder;

namespace {

// Each test gets a fresh program folder, recording UI and window. Members are built in declaration
// order, so the folder and the UI exist before the window is made and outlive it. `f` refers into
// the window's form and is valid only while `window` lives.
class LayoutTest : public ::testing::Test {
  protected:
    TempProgramFolder folder;
    RecordingUi ui;
    std::unique_ptr<frmPatn> window = std::make_unique<frmPatn>();
    MainForm& f = window->form();

    // Every '&' is removed before measuring, so "&Stop Scan" is measured as "Stop Scan" and two
    // mnemonic placements of one caption measure the same.
    static int textWidth(const QFont& font, const QString& text) {
        QString shown = text;
        shown.remove(QLatin1Char('&')); // mnemonic marks are not drawn
        return QFontMetrics(font).horizontalAdvance(shown);
    }
    static std::string where(const QWidget* w, const QString& text) {
        return (w->objectName() + QStringLiteral(": \"") + text + QLatin1Char('"')).toStdString();
    }

    // Room for a label's text: its contents rectangle less its margins.
    static void expectLabelFits(QLabel* l, const QString& text) {
        // A wrapping label could fit by breaking lines, so the width check would say nothing; this
        // ASSERT returns from the helper only, and the test goes on.
        ASSERT_FALSE(l->wordWrap()) << where(l, text);
        // The indent counts only when positive, because a negative indent leaves the style to
        // choose one. Example: width 100, margin 2, indent -1 gives 100 - 4 - 0 = 96; with indent
        // 3 it gives 90.
        const int room = l->contentsRect().width() - 2 * l->margin() - 2 * l->indent() * (l->indent() > 0);
        EXPECT_LE(textWidth(l->font(), text), room) << where(l, text);
    }
    static void expectButtonFits(QPushButton* b, const QString& caption) {
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = caption;
        // The style works out the room the caption gets inside the button's bevel and padding, so
        // the test follows the running style rather than a fixed allowance.
        const QRect contents = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
        EXPECT_LE(textWidth(b->font(), caption), contents.width()) << where(b, caption);
    }
    static void expectListItemsFit(QComboBox* c) {
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.editable = c->isEditable();
        // Items are measured against the edit field, which excludes the drop-down arrow, not
        // against the popup list.
        const QRect field =
            c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
        for (int i = 0; i < c->count(); ++i)
            EXPECT_LE(textWidth(c->font(), c->itemText(i)), field.width()) << where(c, c->itemText(i));
    }
    // A cell's text is drawn inside the cell less the style's text margin on either side.
    static void expectCellFits(Grid* g, int row, int col, const QString& text) {
        // The grid passed in must be a TableGrid, since its table widget is reached through the
        // cast.
        QTableWidget* t = static_cast<TableGrid*>(g)->widget();
        // The margin is taken once on each side of the cell, hence the doubling below.
        const int margin = t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1;
        // The item's font is resolved against the table's, so attributes the item leaves unset,
        // such as size, come from the table, while a bold row keeps its weight.
        const QFont font = t->item(row, col)->font().resolve(t->font());
        EXPECT_LE(textWidth(font, text), t->columnWidth(col) - 2 * margin)
            << where(t, text) << " row " << row << " col " << col;
    }
};

TEST_F(LayoutTest, NamedTextsFitTheirControls) {
    expectCellFits(f.fgBR, 11, 0, QStringLiteral("AVG"));
    expectListItemsFit(f.cmbFld[5]);
    expectLabelFits(f.lblName[21], QStringLiteral("Aphakic Contact Lens :"));
    expectLabelFits(f.lblName[22], QStringLiteral("Aphakic Contact Lens :"));
    // ... and the contact-lens power beside it has room for a negative value.
    const std::pair<QLabel*, QLabel*> rows[] = {{f.lblName[21], f.lblFld[0]}, {f.lblName[22], f.lblFld[1]}};
    for (const auto& [caption, value] : rows) {
        expectLabelFits(value, QStringLiteral("-88.88"));
        // The caption must end strictly left of the value, so the two labels never touch or
        // overlap.
        EXPECT_LT(caption->geometry().right(), value->geometry().left()) << where(value, value->text());
    }
}

TEST_F(LayoutTest, EveryCaptionValueAndItemFits) {
    for (QLabel* l : f.root->findChildren<QLabel*>())
        if (!l->text().isEmpty()) expectLabelFits(l, l->text());
    for (QPushButton* b : f.root->findChildren<QPushButton*>())
        expectButtonFits(b, b->text());
    for (QComboBox* c : f.root->findChildren<QComboBox*>())
        expectListItemsFit(c);
    for (QGroupBox* g : f.root->findChildren<QGroupBox*>())
        EXPECT_LE(textWidth(g->font(), g->title()) + 16, g->width()) << where(g, g->title());

    // Texts the program writes later.
    const std::pair<QPushButton*, const char*> captions[] = {
        {f.cmdStartComm, "&Stop Scan"}, {f.cmdFREEZEDE, "De-&Freeze"},
        {f.cmdFREEZEDE, "&De-Freeze"},  {f.cmdContOnOff, "&Contineous OFF"},
        {f.cmdAUTOMAN, "M&anual"},      {f.cmdIMMCONTAC, "Immersion &ON"},
        {f.cmdEye, "&Left(OS)"},        {f.cmdSex, "Fema&le"}};
    for (const auto& [button, caption] : captions)
        expectButtonFits(button, QString::fromLatin1(caption));
    for (const char* status : {"COMM Open", "COMM Send", "COMM Read", "COMM Close"})
        expectLabelFits(f.lblStatus, QString::fromLatin1(status));
    for (QLabel* value : {f.lbl[1], f.lbl[2], f.lbl[8], f.lbl[10], f.lblFld[0], f.lblFld[1]})
        expectLabelFits(value, QStringLiteral("-88.88"));
    // This value is only checked with a positive reading.
    expectLabelFits(f.lbl[4], QStringLiteral("88.88"));
    for (const char* hint : {"Double click to zoom in", "Double click to zoom out"})
        expectLabelFits(f.Label11, QString::fromLatin1(hint));
    // The clock's longest text, over every weekday and month.
    QString longest;
    // Days 1 to 7 of each month cover all seven weekdays, and the twelve months give every month
    // name.
    for (int m = 1; m <= 12; ++m)
        for (int d = 1; d <= 7; ++d) {
            const QString t = frmPatn::clockText(QDateTime(QDate(2026, m, d), QTime(12, 58, 58)));
            // The longest text is chosen by drawn width, not by character count; the empty start
            // measures 0, so the first text always replaces it.
            if (textWidth(f.lbl[11]->font(), t) > textWidth(f.lbl[11]->font(), longest)) longest = t;
        }
    expectLabelFits(f.lbl[11], longest);

    // Every cell of the readings grid as designed, and readings in the plain and the bold rows.
    for (int r = 0; r < f.fgBR->rows(); ++r)
        for (int c = 0; c < 5; ++c) {
            // Only the first five columns are checked, each against the text the grid already
            // holds.
            expectCellFits(f.fgBR, r, c, f.fgBR->textMatrix(r, c));
            // The header row and first column are skipped for readings, since they hold captions.
            if (r > 0 && c > 0) expectCellFits(f.fgBR, r, c, QStringLiteral("-88.88"));
        }
    for (Grid* g : f.fgIOL1)
        for (int c = 0; c < 2; ++c) {
            expectCellFits(g, 0, c, g->textMatrix(0, c));
            // Row 5 is the reading row checked in each lens grid.
            expectCellFits(g, 5, c, QStringLiteral("-88.88"));
        }
}

TEST_F(LayoutTest, TheChartsHintAndClockBelongToItsFrameAndMoveWithIt) {
    // The window is shown and exposed first, so the geometries read below are the laid-out ones.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    for (QLabel* l : {f.Label11, f.lbl[11]}) {
        EXPECT_EQ(l->parentWidget(), f.FraGraph) << l->objectName().toStdString();
        EXPECT_TRUE(f.FraGraph->rect().contains(l->geometry())) << l->objectName().toStdString();
        EXPECT_FALSE(l->geometry().intersects(f.Picture1->geometry()))
            << l->objectName().toStdString() << " must not cover the trace";
    }
    EXPECT_FALSE(f.Label11->geometry().intersects(f.lbl[11]->geometry()));

    const QPoint hintBefore = f.Label11->mapTo(f.root, QPoint());
    const QPoint frameBefore = f.FraGraph->mapTo(f.root, QPoint());
    // The distance from the frame's right edge to the clock is kept, so it can be compared after
    // the frame resizes.
    const int clockGap = f.FraGraph->width() - f.lbl[11]->geometry().right();
    Picture1_DblClick(f);
    // If the frame did not move, the offset checks below would pass trivially, so the test stops
    // here.
    ASSERT_NE(f.FraGraph->mapTo(f.root, QPoint()), frameBefore);
    EXPECT_EQ(f.Label11->mapTo(f.root, QPoint()) - f.FraGraph->mapTo(f.root, QPoint()),
              hintBefore - frameBefore)
        << "the hint keeps its place in the frame";
    for (QLabel* l : {f.Label11, f.lbl[11]}) {
        EXPECT_TRUE(f.FraGraph->rect().contains(l->geometry())) << l->objectName().toStdString();
        EXPECT_FALSE(l->geometry().intersects(f.Picture1->geometry())) << l->objectName().toStdString();
        EXPECT_TRUE(l->isVisibleTo(f.root)) << "seen over the groups the zoomed chart covers";
    }
    EXPECT_EQ(f.FraGraph->width() - f.lbl[11]->geometry().right(), clockGap)
        << "the clock keeps to the right edge";
    // A second double-click zooms back out, and the hint must return to its first position
    // relative to the root.
    Picture1_DblClick(f);
    EXPECT_EQ(f.Label11->mapTo(f.root, QPoint()), hintBefore);
}

} // namespace
