/*
 * Tests the main window's display code by driving its widgets and checking texts, counters and
 * rendered pictures. The eye-type combo fills the velocity boxes, caption buttons toggle, and the
 * eye switch asks a question before resetting the entries. The readings grid picks the axial
 * length, clears rows, filters typing and parses stored traces. The chart tests cover zoom, the
 * deferred printable copy and skipping repaints of an unchanged frame. The fixtures provide
 * `form`, the `passes` and `freezes` counters, the message recorder `ui`, and the helpers `cell`,
 * `screen` and `setTrace`.
 */
#include "common/validate.h"
#include "display/chartrenderer.h"
#include "display/dispchart.h"
#include "display/echodetector.h"
#include "display/readingsgrid.h"
#include "display/selection.h"
#include "display/tracetext.h"
#include "displayfixture.h"
#include "model/readingsgridlayout.h"

#include <QSignalBlocker>
#include <QTest>

namespace orvi::test {
namespace {

// ---------------------------------------------------------------- eye type and toggles

struct VelocityCase {
    // Each case gives the eye type to select in cmbFld[2] (empty means no item), the expected
    // texts of velocity boxes 7, 8 and 9, and whether those boxes are enabled.
    const char* eyeType;
    const char *vitreous, *lens, *average;
    bool editable;
};
// Prints the eye type, so gtest names each parameter and failing case by it.
std::ostream& operator<<(std::ostream& os, const VelocityCase& c) {
    return os << c.eyeType;
}

class VelocityTableTest : public DisplayFixture, public ::testing::WithParamInterface<VelocityCase> {};

TEST_P(VelocityTableTest, SelectionWritesVelocities) {
    const VelocityCase& c = GetParam();
    // Starts on an item other than the one under test, so the later selection is always a real
    // change and its handler runs.
    form.cmbFld[2]->setCurrentText(c.editable ? QStringLiteral("Normal") : QStringLiteral("Manual"));
    // A non-empty average shows that the Manual and no-item cases really empty the box rather than
    // leave an old value.
    form.txtFld[9]->setText(QStringLiteral("1600"));
    if (*c.eyeType == '\0')
        form.cmbFld[2]->setCurrentIndex(-1); // only code can select no item
    else
        form.cmbFld[2]->setCurrentText(QString::fromLatin1(c.eyeType));
    EXPECT_EQ(form.txtFld[7]->text(), c.vitreous);
    EXPECT_EQ(form.txtFld[8]->text(), c.lens);
    EXPECT_EQ(form.txtFld[9]->text(), c.average);
    // All three velocity boxes are enabled only when Manual is selected; the no-item case leaves
    // them disabled.
    for (int i = 7; i <= 9; ++i)
        EXPECT_EQ(form.txtFld[size_t(i)]->isEnabled(), c.editable);
}

// Worked values: Normal gives vitreous 1532, lens 1641 and average 1548. Aphakic gives lens 0 and
// an average equal to the vitreous 1532.
INSTANTIATE_TEST_SUITE_P(EyeTypes, VelocityTableTest,
                         ::testing::Values(VelocityCase{"Normal", "1532", "1641", "1548", false},
                                           VelocityCase{"Mid Cataract", "1532", "1639", "1547", false},
                                           VelocityCase{"Moderate Cat", "1532", "1629", "1546", false},
                                           VelocityCase{"Dense Cat", "1532", "1619", "1544", false},
                                           VelocityCase{"Aphakic", "1532", "0", "1532", false},
                                           VelocityCase{"Pseudo(PMMA)", "1532", "2718", "1689", false},
                                           VelocityCase{"Pseudo(Silicon)", "1532", "1486", "1527", false},
                                           VelocityCase{"Pseudo(Acrylic)", "1532", "2200", "1621", false},
                                           VelocityCase{"Manual", "", "", "", true},
                                           VelocityCase{"", "", "", "", false}));

class SelectionTest : public DisplayFixture {};

// Sets each caption, clicks, and expects the other caption; an unrecognised caption such as "odd"
// ends at "Ma&le".
TEST_F(SelectionTest, CaptionToggles) {
    struct Toggle {
        QPushButton* button;
        const char *from, *to;
    };
    const Toggle toggles[] = {{form.cmdSex, "Ma&le", "Fema&le"},
                              {form.cmdSex, "Fema&le", "Ma&le"},
                              {form.cmdSex, "odd", "Ma&le"},
                              {form.cmdIMMCONTAC, "Contact &ON", "Immersion &ON"},
                              {form.cmdIMMCONTAC, "Immersion &ON", "Contact &ON"}};
    for (const Toggle& t : toggles) {
        t.button->setText(QString::fromLatin1(t.from));
        t.button->click();
        EXPECT_EQ(t.button->text(), t.to) << t.from;
    }
    // The freezing mode belongs to scan control, which connects its own handler.
    form.cmdAUTOMAN->click();
    EXPECT_EQ(form.cmdAUTOMAN->text(), "&Auto");
}

// Each change of the formula combo runs one pass, so two different selections count two.
TEST_F(SelectionTest, FormulaSelectionRunsThePass) {
    form.cmbFld[5]->setCurrentText(QStringLiteral("SRK/T"));
    form.cmbFld[5]->setCurrentText(QStringLiteral("Holladay"));
    EXPECT_EQ(passes, 2);
}

class EyeSwitchTest : public WiredFixture {
  protected:
    // Fills every entry the eye switch touches with recognisable text, then zeroes `passes` so
    // only the switch's own passes are counted.
    EyeSwitchTest() {
        form.cmbFld[2]->setCurrentText(QStringLiteral("Manual"));
        form.cmbFld[5]->setCurrentText(QStringLiteral("Holladay"));
        // Boxes 7 to 9 are included to show they are overwritten by the Dense Cat velocities. Box
        // 0 is included to show it survives the switch.
        for (int i : {3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0})
            form.txtFld[size_t(i)]->setText(QStringLiteral("v%1").arg(i));
        for (int r = 1; r <= 12; ++r)
            for (int c = 1; c <= 5; ++c)
                form.fgBR->setTextMatrix(r, c, QStringLiteral("%1.%2").arg(r).arg(c));
        // Selects IOL grid cell (2,1) so the following setText writes there.
        form.fgIOL1[0]->setCurrent(2, 1);
        form.fgIOL1[0]->setText(QStringLiteral("21.5"));
        form.fgIOL1[1]->setText(QStringLiteral("19.0"));
        form.txtALX->setText(QStringLiteral("23.10"));
        form.iReadIdx = 7;
        form.iStableCnt = 9;
        passes = 0;
    }
};

// With no answer queued the confirmation goes ahead, as with OK. The question is shown once with
// no title and OK/Cancel buttons.
TEST_F(EyeSwitchTest, OkClearsTheEyesEntries) {
    form.cmdEye->click();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, kEyeSwitchQuestion);
    EXPECT_EQ(ui.messages[0].title, QString());
    EXPECT_EQ(ui.messages[0].buttons, MsgButtons::OkCancel);
    EXPECT_EQ(form.cmdEye->text(), "&Left(OS)");
    // Every listed box is emptied, while box 0 keeps "v0".
    for (int i : {3, 4, 6, 10, 11, 12, 13, 14, 15})
        EXPECT_TRUE(form.txtFld[size_t(i)]->text().isEmpty()) << i;
    EXPECT_EQ(form.txtFld[0]->text(), "v0");
    EXPECT_EQ(form.txtALX->text(), "") << "the second eye has no axial length yet";
    // The switch resets the eye type to Dense Cat, whose velocity 1544 is written and locked, and
    // resets the formula.
    EXPECT_EQ(form.cmbFld[2]->currentText(), "Dense Cat");
    EXPECT_EQ(form.txtFld[9]->text(), "1544");
    EXPECT_FALSE(form.txtFld[9]->isEnabled());
    EXPECT_EQ(form.cmbFld[5]->currentText(), "REGRESSION EMM/AMMETROPIA");
    EXPECT_EQ(passes, 1) << "one pass over the emptied sheet";
    EXPECT_TRUE(form.fgIOL1[0]->textMatrix(2, 1).isEmpty());
    EXPECT_TRUE(form.fgIOL1[1]->textMatrix(1, 0).isEmpty());
    // Rows 1 to 10 lose all five columns, including the stored trace in column 5.
    for (int r = 1; r <= 10; ++r) {
        for (int c = 1; c <= 4; ++c)
            EXPECT_TRUE(cell(r, c).isEmpty()) << r << "," << c;
        EXPECT_TRUE(cell(r, 5).isEmpty()) << "stored traces go with their readings";
    }
    // The pass over the emptied sheet leaves no average of the first eye either.
    EXPECT_EQ(cell(11, 4), "0.00");
    EXPECT_EQ(cell(12, 1), "0.00");
    // The read index and the stable-reading count are not reset by the switch.
    EXPECT_EQ(form.iReadIdx, 7);
    EXPECT_EQ(form.iStableCnt, 9);

    // A second switch flips the caption back and asks again, giving two messages in all.
    form.cmdEye->click();
    EXPECT_EQ(form.cmdEye->text(), "&Right(OD)");
    EXPECT_EQ(ui.messages.size(), 2u);
}

TEST_F(EyeSwitchTest, DenseCatAlreadySelectedStillRestoresItsVelocities) {
    {
        // Blocking signals leaves Dense Cat shown without its handler having run. Re-selecting it
        // during the switch then emits no change, yet the velocities must still be written.
        const QSignalBlocker block(form.cmbFld[2]);
        form.cmbFld[2]->setCurrentText(QStringLiteral("Dense Cat"));
    }
    form.cmdEye->click();
    EXPECT_EQ(form.txtFld[7]->text(), "1532");
    EXPECT_EQ(form.txtFld[9]->text(), "1544");
}

TEST_F(EyeSwitchTest, CancelChangesNothing) {
    // Queues Cancel for the next question, so the switch must leave every prepared value and the
    // pass count untouched.
    ui.answerNext(MsgResult::Cancel);
    form.cmdEye->click();
    EXPECT_EQ(form.cmdEye->text(), "&Right(OD)");
    EXPECT_EQ(form.txtFld[3]->text(), "v3");
    EXPECT_EQ(form.txtALX->text(), "23.10");
    EXPECT_EQ(form.cmbFld[2]->currentText(), "Manual");
    EXPECT_EQ(cell(1, 1), "1.1");
    EXPECT_EQ(form.fgIOL1[0]->textMatrix(2, 1), "21.5");
    EXPECT_EQ(passes, 0);
}

// ---------------------------------------------------------------- readings grid

TEST(ReadingsGridLayout, TheWindowsGridIsTheLayoutEveryProcedureAddresses) {
    // An in-memory grid, checked against the readings constants that the procedures use to address
    // cells.
    MainForm form{MainForm::GridKind::Memory};
    const Grid& g = *form.fgBR;
    EXPECT_EQ(g.rows(), readings::kRows);
    EXPECT_EQ(g.cols(), readings::kCols);
    EXPECT_EQ(readings::kCount, 10);
    EXPECT_EQ(g.textMatrix(readings::kFirstRow, readings::kNumberCol), "1");
    EXPECT_EQ(g.textMatrix(readings::kLastRow, readings::kNumberCol), "10");
    EXPECT_EQ(g.textMatrix(readings::kAvgRow, readings::kNumberCol), "AVG");
    EXPECT_EQ(g.textMatrix(readings::kSdRow, readings::kNumberCol), "SD");
    // The average row sits just before the SD row, which is the last row.
    EXPECT_EQ(readings::kAvgRow, g.rows() - 2) << "the pass colours the row before last";
    const std::pair<int, const char*> headers[] = {{readings::kAcdCol, "ACD"},
                                                   {readings::kLtCol, "LT"},
                                                   {readings::kVitCol, "VIT"},
                                                   {readings::kAlCol, "AL"},
                                                   {readings::kDataCol, "Data"}};
    for (const auto& [col, header] : headers)
        EXPECT_EQ(g.textMatrix(readings::kHeaderRow, col), header);
    EXPECT_FALSE(readings::isReadingRow(0));
    // Reading rows run from 1 to 10; the header row and the average row are excluded.
    EXPECT_TRUE(readings::isReadingRow(10));
    EXPECT_FALSE(readings::isReadingRow(readings::kAvgRow));
}

class GridTest : public DisplayFixture {
  protected:
    GridTest() {
        // Replaces the pass with a recorder. It counts calls, notes the axial length the pass saw,
        // and records then clears bAverageToALX, so each check sees only the latest request.
        form.hooks.calcAvgSD = [this] {
            ++passes;
            alxSeenByPass = form.txtALX->text();
            // Whether the pass was asked to put the readings' new average in the box.
            averageAsked = form.bAverageToALX;
            form.bAverageToALX = false;
        };
        // Row 3 holds 23.45 with a stored trace "0,255,0", row 4 holds 22.00 with no trace, and
        // the average row holds 22.72.
        form.fgBR->setTextMatrix(3, 4, QStringLiteral("23.45"));
        form.fgBR->setTextMatrix(3, 5, QStringLiteral("0,255,0"));
        form.fgBR->setTextMatrix(4, 4, QStringLiteral("22.00"));
        form.fgBR->setTextMatrix(11, 4, QStringLiteral("22.72"));
        setTrace({});
        disp_chart(form); // a known picture to compare against
        passes = 0;
    }
    QString alxSeenByPass;
    bool averageAsked = false;
};

// Row 3 takes 23.45 and draws its trace. Row 4 takes 22.00 and redraws only for the new caption.
// Row 11 takes 22.72, which equals the preset, so nothing changes. Row 12 leaves the box alone and
// runs no pass.
TEST_F(GridTest, SelectingRowsChoosesTheAxialLength) {
    struct Pick {
        int row;
        const char* alx; // null: unchanged
        int passes;
        bool stored; // the row's stored trace is drawn
        bool redraw; // the chart changes: another trace, or the caption of another axial length
    };
    const Pick picks[] = {{3, "23.45", 1, true, true},
                          {4, "22.00", 1, false, true},
                          {11, "22.72", 1, false, false},
                          {12, nullptr, 0, false, false}};
    for (const Pick& p : picks) {
        // Each pick starts from the same box value and the same empty live trace, so `before` is
        // the same picture each time.
        form.txtALX->setText(QStringLiteral("22.72"));
        setTrace({});
        disp_chart(form);
        passes = 0;
        const QImage before = screen();
        const QString alxBefore = form.txtALX->text(), lblBefore = form.lbl[4]->text();
        form.fgBR->setCurrent(p.row, 1);
        EXPECT_EQ(form.txtALX->text(), p.alx ? QString::fromLatin1(p.alx) : alxBefore) << "row " << p.row;
        EXPECT_EQ(alxSeenByPass, form.txtALX->text()) << "the pass computes with it, row " << p.row;
        EXPECT_EQ(form.lbl[4]->text(), p.alx ? QString::fromLatin1(p.alx) : lblBefore) << "row " << p.row;
        EXPECT_EQ(passes, p.passes) << "row " << p.row;
        const QImage after = screen();
        EXPECT_EQ(after != before, p.redraw) << "row " << p.row;
        if (p.stored) { // the stored trace: (0,20) to (1,275) and back down
            EXPECT_EQ(after.pixelColor(ChartRenderer::toPixel(after.size(), 1, 275)), QColor(0, 255, 0));
        }
    }
    EXPECT_EQ(cell(3, 4), "23.45");
}

TEST_F(GridTest, EscAndSpaceClearTheCurrentRow) {
    // Esc (27) and Space (32) are each tried on a reading row and on the average row.
    for (int key : {27, 32}) {
        for (int row : {3, 11}) {
            form.fgBR->setCurrent(row, 2);
            for (int c = 1; c <= 5; ++c)
                form.fgBR->setTextMatrix(row, c, QStringLiteral("x"));
            // A non-zero stable count shows that clearing resets it to 0.
            form.iStableCnt = 7;
            passes = freezes = 0;
            int k = key;
            form.fgBR->keyPress(k);
            for (int c = 1; c <= 5; ++c)
                EXPECT_TRUE(cell(row, c).isEmpty()) << key << " row " << row;
            EXPECT_TRUE(form.lbl[4]->text().isEmpty());
            // Clearing also empties lbl[4], runs exactly one pass and one freeze.
            EXPECT_TRUE(averageAsked) << "the pass gives the box the average of the readings left";
            EXPECT_EQ(form.iStableCnt, 0);
            EXPECT_EQ(passes, 1);
            EXPECT_EQ(freezes, 1);
        }
    }
}

TEST_F(GridTest, OtherKeysAndRowZeroClearNothing) {
    // Enter on a reading row and Esc on the header row must clear nothing. Only the counts after
    // the Esc are checked, since `passes` is zeroed again before it.
    form.fgBR->setCurrent(3, 1);
    passes = 0;
    int enter = 13;
    form.fgBR->keyPress(enter);
    form.fgBR->setCurrent(0, 1);
    passes = freezes = 0;
    form.iStableCnt = 7;
    int esc = 27;
    form.fgBR->keyPress(esc);
    EXPECT_EQ(cell(3, 4), "23.45");
    EXPECT_EQ(cell(0, 4), "AL");
    EXPECT_EQ(form.iStableCnt, 7);
    EXPECT_EQ(passes + freezes, 0);
}

// Only reading rows 1 to 10 in columns 1 to 5 accept edits; column 0, the average row and the SD
// row refuse them.
TEST_F(GridTest, OnlyReadingCellsCanBeEdited) {
    struct Edit {
        int row, col;
        bool allowed;
    };
    for (const Edit& e :
         {Edit{1, 1, true}, Edit{10, 5, true}, Edit{5, 0, false}, Edit{11, 2, false}, Edit{12, 4, false}}) {
        EXPECT_EQ(form.fgBR->simulateEdit(e.row, e.col, QString()), e.allowed) << e.row << "," << e.col;
    }
}

// A distance cell takes what the axial length box takes, judged on the text the key leaves
// (the whole cell is selected when typing starts over it).
TEST(DistanceKeyFilter, Rules) {
    // selStart -1 means no selection, so the key goes at the end of the text. The rules shown
    // allow at most two digits before the point and two after. For example "12" plus '3' is
    // refused, while "23.45" with 0..2 selected plus '1' gives "1.45", which is accepted.
    struct KeyCase {
        const char* text;
        int selStart, selLength;
        char key;
        bool accepted;
    };
    const KeyCase cases[] = {
        {"", -1, 0, '5', true},       {"", -1, 0, 'a', false},     {"", -1, 0, '.', true},
        {"", -1, 0, 'n', false},      {"", -1, 0, '-', false},     {"3.1", -1, 0, '2', true},
        {"3.12", -1, 0, '4', false},  {"3.12", -1, 0, '\b', true}, {"3.12", -1, 0, '.', false},
        {"23.45", -1, 0, '\b', true}, {"23.45", 0, 5, '2', true},  {"23.45", 0, 2, '1', true},
        {"12", -1, 0, '3', false},    {"12", -1, 0, ' ', false},   {"", -1, 0, 'e', false},
        {"1", -1, 0, '+', false},
    };
    for (const KeyCase& c : cases) {
        TextBoxState cell;
        cell.text = QString::fromLatin1(c.text);
        cell.selStart = c.selStart;
        cell.selLength = c.selLength;
        // distanceKey returns non-zero when it accepts the key.
        EXPECT_EQ(distanceKey(cell, c.key) != 0, c.accepted) << '"' << c.text << "\" key " << int(c.key);
    }
}

TEST_F(GridTest, TypingIsFilteredInEveryDistanceCellAndRecalculates) {
    form.fgBR->setTextMatrix(5, 4, QStringLiteral("3.1"));
    // Typing "29x" onto "3.1": '2' gives "3.12", then '9' (a third decimal) and 'x' are refused.
    EXPECT_TRUE(form.fgBR->simulateEdit(5, 4, QStringLiteral("29x")));
    EXPECT_EQ(cell(5, 4), "3.12");
    EXPECT_TRUE(averageAsked) << "the pass gives the box the new average";
    EXPECT_EQ(passes, 1);
    // Typing "ab3" into column 1 keeps only "3", which makes four refused keys in all.
    EXPECT_TRUE(form.fgBR->simulateEdit(5, 1, QStringLiteral("ab3")));
    EXPECT_EQ(cell(5, 1), "3") << "the chamber depth is a distance too";
    EXPECT_EQ(ui.beeps, 4) << "a third decimal, x, a and b refused";
    // What reached a cell some other way (an input method) and is no plain number is dropped.
    for (const char* text : {"1e308", "inf", "nan", "4,5"}) {
        form.fgBR->setTextMatrix(5, 2, QString::fromLatin1(text));
        // afterEdit empties cells whose text is not a plain decimal, whether overflowing,
        // non-finite or comma-separated.
        form.fgBR->afterEdit(5, 2);
        EXPECT_EQ(cell(5, 2), "") << text;
    }
}

// ---------------------------------------------------------------- stored traces and zoom

class StoredTraceTest : public DisplayFixture {
  protected:
    // Stores the text as row 2's trace, reviews that row on the chart and returns the screen
    // picture.
    QImage review(const QString& stored) {
        form.fgBR->setTextMatrix(2, 5, stored);
        disp_chart1(form, 2);
        return screen();
    }
};

TEST_F(StoredTraceTest, DrawsWhatTheTextHolds) {
    QString full, longer;
    // Builds exactly 501 values, 230 at every seventh sample and 40 elsewhere.
    for (int i = 0; i < 501; ++i)
        full += (i ? "," : "") + QString::number(i % 7 == 0 ? 230 : 40);
    longer = full + QStringLiteral(",255,255,0");
    EXPECT_EQ(review(longer), review(full)) << "values past 501 are ignored";
    // An unreadable entry counts as 0, and "7x" reads as 7.
    EXPECT_EQ(review(QStringLiteral("0,abc,255,7x")), review(QStringLiteral("0,0,255,7")));

    // With two values, the second is drawn at x = 1. The point at x = 100 keeps the colour of an
    // undrawn area, and the printable copy draws the same point in black.
    const QImage two = review(QStringLiteral("0,255"));
    EXPECT_EQ(two.pixelColor(ChartRenderer::toPixel(two.size(), 1, 275)), QColor(0, 255, 0));
    EXPECT_EQ(two.pixelColor(ChartRenderer::toPixel(two.size(), 100, 20)), QColor(255, 0, 0))
        << "nothing drawn right of the last value";
    const QImage print = form.Picture2->image();
    EXPECT_EQ(print.pixelColor(ChartRenderer::toPixel(print.size(), 1, 275)), QColor(0, 0, 0));
}

TEST(StoredTraceText, ReadsWholeNumbersHalvesToEven) {
    // Halves round to even (2.5 to 2, 3.5 to 4, -0.5 to 0). Empty or non-numeric entries give 0, a
    // leading number is kept ("7x" gives 7), and spaces are trimmed.
    const std::vector<double> v = parseStoredTrace(QStringLiteral("2.5,3.5,-0.5,abc,,7x, 12 ,255.49"), 501);
    const std::vector<double> expected = {2, 4, 0, 0, 0, 7, 12, 255};
    EXPECT_EQ(v, expected);
    // The second argument caps how many values are returned.
    EXPECT_EQ(parseStoredTrace(QStringLiteral("1,2,3,4"), 3).size(), 3u);
}

// Reviewing a stored trace only draws: the box, the stable count, the pass and the beep count stay
// as they were.
TEST_F(StoredTraceTest, ReviewLeavesGridCountersAndAlxAlone) {
    form.txtALX->setText(QStringLiteral("23.45"));
    form.iStableCnt = 2;
    (void)review(QStringLiteral("0,230,0"));
    EXPECT_EQ(form.txtALX->text(), "23.45");
    EXPECT_EQ(form.iStableCnt, 2);
    EXPECT_EQ(passes, 0);
    EXPECT_EQ(ui.beeps, 0);
}

TEST_F(StoredTraceTest, ZoomRoundTrip) {
    // Starts from arbitrary small geometries, to show that zooming sets fixed ones.
    setTwipsGeometry(form.Picture1, 30, 30, 4000, 3000);
    setTwipsGeometry(form.FraGraph, 10, 10, 4100, 3200);
    emit form.Picture1->doubleClicked();
    // Zoomed in, Picture1 is 8900 by 5600 twips and paints at 593 by 373 pixels, about 15 twips
    // per pixel.
    EXPECT_EQ(twipsGeometry(form.Picture1), QRect(80, 300, 8900, 5600));
    EXPECT_EQ(twipsGeometry(form.FraGraph), QRect(80, 500, 9000, 6000));
    EXPECT_EQ(form.Label11->text(), "Double click to zoom out");
    EXPECT_EQ(screen().size(), QSize(593, 373)) << "repainted at the new size";
    EXPECT_EQ(form.fraMain->children().last(), form.FraGraph) << "brought to the front";
    emit form.Picture1->doubleClicked();
    // Zoomed out, it is 5025 by 3270 twips and 335 by 218 pixels, which is not the starting
    // geometry.
    EXPECT_EQ(twipsGeometry(form.Picture1), QRect(45, 180, 5025, 3270));
    EXPECT_EQ(twipsGeometry(form.FraGraph), QRect(90, 3135, 5130, 3510));
    EXPECT_EQ(form.Label11->text(), "Double click to zoom in");
    EXPECT_EQ(screen().size(), QSize(335, 218));
}

TEST_F(StoredTraceTest, PrintCopyDoubleClickRepaintsUntilRowTenIsFilled) {
    // Takes the printable copy of an empty trace as the reference.
    setTrace({});
    disp_chart(form);
    const QImage flat = form.Picture2->image();
    setTrace({{250, 230}});
    // While row 10 holds an axial length, double-clicking the copy keeps the old picture despite
    // the new trace.
    form.fgBR->setTextMatrix(10, 4, QStringLiteral("23.00"));
    emit form.Picture2->doubleClicked();
    EXPECT_EQ(form.Picture2->image(), flat);
    // Text of spaces counts as empty, so the double-click now repaints the copy.
    form.fgBR->setTextMatrix(10, 4, QStringLiteral("  "));
    emit form.Picture2->doubleClicked();
    EXPECT_NE(form.Picture2->image(), flat);
}

} // namespace
} // namespace orvi::test

namespace orvi::test {
namespace {

// ---------------------------------------------------------------- the printable copy

// The hidden printable copy is drawn when it is read. Read after every frame or only after the
// last, it must hold the same picture: the last frame in the print colours, caption included,
// and a stored trace reviewed after a live frame must not be overwritten by that frame.
class PrintCopyTest : public DisplayFixture {
  protected:
    // Two frames that differ in every sample: a flat level with two peaks at different places.
    static void frameA(MainForm& f) {
        f.bytTrace.fill(90);
        f.bytTrace[40] = 230;
        f.bytTrace[300] = 250;
    }
    static void frameB(MainForm& f) {
        f.bytTrace.fill(20);
        f.bytTrace[120] = 200;
        f.bytTrace[450] = 255;
    }
};

TEST_F(PrintCopyTest, EveryReaderSeesTheLastFrameWhenever) {
    // A second form gets the same inputs but its copy is read only at the end, so both reading
    // orders can be compared.
    MainForm other{MainForm::GridKind::Memory};
    installDisplay(other);
    other.cmbFld[2]->setCurrentText(QStringLiteral("Dense Cat"));
    other.lblStatus->setText(QStringLiteral("COMM Close"));
    form.lblStatus->setText(QStringLiteral("COMM Close"));
    form.txtALX->setText(QStringLiteral("23.45"));
    other.txtALX->setText(QStringLiteral("23.45"));
    form.fgBR->setTextMatrix(form.fgBR->row(), 4, QStringLiteral("23.45"));
    other.fgBR->setTextMatrix(other.fgBR->row(), 4, QStringLiteral("23.45"));

    frameA(form);
    disp_chart(form);
    // Reading through a const reference still yields the drawn copy.
    const QImage afterA = std::as_const(*form.Picture2).image(); // read between the frames
    frameB(form);
    disp_chart(form);

    frameA(other);
    disp_chart(other);
    frameB(other);
    disp_chart(other); // never read in between

    const QImage read = form.Picture2->image();
    EXPECT_EQ(std::as_const(*other.Picture2).image(), read);
    // The copy read at the end shows frame B, not the frame A read in between.
    EXPECT_NE(afterA, read);

    // The same frame drawn directly, without the deferral and without the renderer's caches.
    ChartRenderer direct(printChartColors());
    direct.setCaching(false);
    QImage expected(read.size(), QImage::Format_RGB32);
    direct.drawBackground(expected);
    direct.drawTrace(expected, form.bytTrace.data(), kTraceSamples);
    direct.drawCaption(expected, QStringLiteral("23.45"));
    EXPECT_EQ(read, expected);

    // A stored trace reviewed right after a live frame that nobody read stays in the copy.
    QString stored;
    for (int i = 0; i < 501; ++i)
        stored += (i ? "," : "") + QString::number(i % 50 == 0 ? 240 : 60);
    other.fgBR->setTextMatrix(2, 5, stored);
    form.fgBR->setTextMatrix(2, 5, stored);
    // `other` draws a live frame that nobody reads before the review. `form` reviews straight
    // after its earlier, already-read frame, so the two copies must still match.
    frameA(other);
    disp_chart(other);
    disp_chart1(other, 2);
    disp_chart1(form, 2);
    EXPECT_EQ(other.Picture2->image(), form.Picture2->image());
}

} // namespace
} // namespace orvi::test

namespace orvi::test {
namespace {

// ---------------------------------------------------------------- repaints

// A frame that brings the trace and the caption the chart shows already repaints nothing (a
// scanner that keeps sending one picture); a new trace or a new axial length repaints it, with
// the picture a drawing from scratch gives.
class ChartRepaintTest : public DisplayFixture {
  protected:
    // Reference picture from an uncached renderer in screen colours, at the current screen size.
    [[nodiscard]] QImage drawnAfresh(const QString& alx) {
        ChartRenderer direct(screenChartColors());
        direct.setCaching(false);
        QImage image(screen().size(), QImage::Format_RGB32);
        direct.drawBackground(image);
        direct.drawTrace(image, form.bytTrace.data(), kTraceSamples);
        direct.drawCaption(image, alx);
        return image;
    }
};

TEST_F(ChartRepaintTest, OnlyAFrameWithSomethingNewRepaintsTheChart) {
    // Counts paint events reaching Picture1 without consuming them.
    struct PaintCount final : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++paints;
            return false;
        }
    } count;
    form.lblStatus->setText(QStringLiteral("COMM Close"));
    form.txtALX->setText(QStringLiteral("23.45"));
    setPhakicTrace();
    disp_chart(form);
    // Shows the window and waits, so the first frame's paints finish before counting starts.
    form.root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.root));
    QTest::qWait(20);
    form.Picture1->installEventFilter(&count);

    disp_chart(form);
    QTest::qWait(20);
    // Drawing an identical frame with an identical caption must cause no paint, while the screen
    // still equals a fresh drawing.
    EXPECT_EQ(count.paints, 0) << "the same frame again";
    EXPECT_EQ(screen(), drawnAfresh(QStringLiteral("23.45")));

    form.txtALX->setText(QStringLiteral("23.50"));
    disp_chart(form);
    QTest::qWait(20);
    EXPECT_GT(count.paints, 0) << "the same trace under a new caption";
    EXPECT_EQ(screen(), drawnAfresh(QStringLiteral("23.50")));

    // Resets the count so the new-trace check is not satisfied by the caption change.
    count.paints = 0;
    setPhakicTrace(320);
    disp_chart(form);
    QTest::qWait(20);
    EXPECT_GT(count.paints, 0) << "a new trace";
    EXPECT_EQ(screen(), drawnAfresh(QStringLiteral("23.50")));
}

} // namespace
} // namespace orvi::test
