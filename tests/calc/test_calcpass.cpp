// The recalculation pass and the entry-field handlers on the window model.
#include "calc/biometry.h"
#include "calc/calcpass.h"
#include "calc/calcwiring.h"
#include "common/errorreport.h"
#include "common/numbers.h"
#include "model/formulacomparison.h"
#include "model/mainform.h"
#include "qstringprint.h"
#include "support/recordingui.h"

#include "model/tablegrid.h"

#include <QFocusEvent>
#include <QLabel>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace orvi {
namespace {

using test::RecordingUi;

// Fixture for driving the recalculation pass directly. `form` uses the Memory grid kind, so no
// window has to be shown. `br`, `pcTable` and `acTable` are bound from the form's grids in
// declaration order, so `form` must stay declared before them. `ui` holds the message boxes the
// pass shows, read back through `ui.messages` and `ui.texts()`.
class CalcPass : public ::testing::Test {
  protected:
    RecordingUi ui;
    MainForm form{MainForm::GridKind::Memory};
    Grid& br = *form.fgBR;
    Grid& pcTable = *form.fgIOL1[0];
    Grid& acTable = *form.fgIOL1[1];

    void SetUp() override {
        // Each test starts as if the port had been opened, with the refraction field holding its
        // reset text. ComputesWithoutAPortEverOpened then clears the flag to show that the pass
        // does not depend on it.
        form.bPortOpened = true;
        form.txtFld[6]->setText(QStringLiteral("0.00"));
    }

    // The formula is chosen by the combo's text, so the selection goes through `formulaName` and
    // the combo's item list rather than through an index.
    void selectFormula(Formula f) { form.cmbFld[5]->setCurrentText(formulaName(f)); }

    // The worked eye as the operator enters it: AL 23.40, K 43.50 twice, PC A-constant 118.4.
    void enterWorkedEye(Formula f, const QString& dr = QStringLiteral("0")) {
        form.txtALX->setText(QStringLiteral("23.40"));
        form.txtFld[3]->setText(QStringLiteral("43.5"));
        form.txtFld[4]->setText(QStringLiteral("43.5"));
        form.txtFld[10]->setText(QStringLiteral("118.4"));
        form.txtFld[6]->setText(dr);
        applyRefractionRule(form);
        Calc_IOLConst(form);
        selectFormula(f);
    }

    // Result labels are addressed by index. Power labels reset to "00.00" and `lbl(5)` resets to
    // "0.00", which is why the reset checks compare against those texts.
    QString lbl(int i) const { return form.lbl[size_t(i)]->text(); }
    // Collects one column from row 1 to the last row, skipping row 0. Joining the result and
    // testing `isEmpty` checks that every one of those cells is blank.
    static QStringList column(const Grid& g, int col) {
        QStringList out;
        for (int r = 1; r < g.rows(); ++r)
            out << g.textMatrix(r, col);
        return out;
    }
    // `values[i]` goes to row i+1 of column 4, the axial-length column. Empty strings leave a row
    // blank, so `{"", "", "23.4"}` puts the only reading in row 3. Rows 11 and 12 of this column
    // are where the pass writes the average and the deviation.
    void setAl(const std::vector<const char*>& values) {
        for (size_t i = 0; i < values.size(); ++i)
            br.setTextMatrix(int(i) + 1, 4, QString::fromLatin1(values[i]));
    }
};

TEST_F(CalcPass, ComputesWithoutAPortEverOpened) {
    enterWorkedEye(Formula::Holladay);
    form.bPortOpened = false;
    // A stale text in the PC power label shows the pass overwrites it rather than keeping what was
    // there.
    form.lbl[8]->setText(QStringLiteral("stale"));
    form.txtALX->setText(QStringLiteral("23.40"));
    CalcAvgSD(form);
    EXPECT_EQ(lbl(8), "20.94");
    EXPECT_EQ(lbl(5), "43.50");
    EXPECT_FALSE(column(pcTable, 0).join(QString()).isEmpty());
}

// One row of a parameterised window check. `centreRef` may be null, and then the reference cell of
// the centre row is not compared.
struct WindowCase {
    Formula formula;
    const char* dr;
    const char* power;
    const char* caption;
    const char* centre;
    const char* centreRef;
};

class WorkedEyeOnTheWindow : public CalcPass, public ::testing::WithParamInterface<WindowCase> {};

// Row 5 is the centre row of the lens table. Its background turns blue and its reference cell gets
// white text, as the checks below require. The aphakic labels (11.34) and the K average do not
// depend on the formula, so they are checked the same way in every case.
TEST_P(WorkedEyeOnTheWindow, LabelsTableAndHighlight) {
    const WindowCase c = GetParam();
    enterWorkedEye(c.formula, QString::fromLatin1(c.dr));
    CalcAvgSD(form);
    EXPECT_EQ(lbl(5), "43.50");
    EXPECT_EQ(lbl(1), "11.34");
    EXPECT_EQ(lbl(2), "11.34");
    EXPECT_EQ(form.lblFld[0]->text(), "12.90");
    EXPECT_EQ(form.lblFld[1]->text(), "12.90");
    EXPECT_EQ(lbl(6), "0.00");
    EXPECT_EQ(lbl(8), c.power);
    EXPECT_EQ(form.lblName[19]->text(), c.caption);
    EXPECT_EQ(pcTable.textMatrix(5, 0), c.centre);
    if (c.centreRef) {
        EXPECT_EQ(pcTable.textMatrix(5, 1), c.centreRef);
    }
    EXPECT_EQ(pcTable.cellStyle(5, 0).back, QColor(0, 0, 255));
    EXPECT_EQ(pcTable.cellStyle(5, 1).fore, QColor(255, 255, 255));
    // No AC-IOL constant: its power and table stay at their reset texts.
    EXPECT_EQ(lbl(10), "00.00");
    EXPECT_TRUE(column(acTable, 0).join(QString()).isEmpty());
    EXPECT_TRUE(ui.messages.empty());
}

// For Regression the refraction only shifts the power by its factor. At 0 the power is 20.75 and
// the centre is 21.00. At -1 the power is 20.75 + 1.25 = 22.00, and the centre is 22.00 with
// reference -1.00.
INSTANTIATE_TEST_SUITE_P(
    Formulas, WorkedEyeOnTheWindow,
    ::testing::Values(WindowCase{Formula::Regression, "0", "20.75", "Emmetropia IOL :", "21.00", "-0.20"},
                      WindowCase{Formula::Regression, "-1", "22.00", "Ammetropia IOL :", "22.00", "-1.00"},
                      WindowCase{Formula::SrkT, "-1", "22.21", "Ammetropia IOL :", "22.00", nullptr},
                      WindowCase{Formula::BinkhorstII, "-1", "21.09", "Emmetropia IOL :", "21.00", nullptr},
                      WindowCase{Formula::Holladay, "-1", "22.35", "Ammetropia IOL :", "22.50", "-1.11"}));

// With A 118.4, AL 23.40 and K 43.50, Pemm is 118.4 - 58.5 - 39.15 = 20.75. It is above 14, so the
// factor is 1.25, and at refraction -1 the PC power is 20.75 + 1.25 = 22.00. The AC-IOL does the
// same sum with its own constant, giving 17.65 + 1.25 = 18.90. Its table runs from 17.00 in row 1
// to 21.00 in row 9, so the rows step by 0.5 D around a centre of 19.00.
TEST_F(CalcPass, RegressionShowsItsIntermediatesForBothLenses) {
    enterWorkedEye(Formula::Regression, QStringLiteral("-1"));
    form.txtFld[15]->setText(QStringLiteral("115.3"));
    Calc_IOLConst(form);
    CalcAvgSD(form);
    EXPECT_EQ(lbl(0), "20.75");
    EXPECT_EQ(lbl(7), "1.25");
    // AC: 115.3 - 39.15 - 58.5 = 17.65 > 14.
    EXPECT_EQ(lbl(3), "17.65");
    EXPECT_EQ(lbl(9), "1.25");
    EXPECT_EQ(lbl(10), "18.90");
    EXPECT_EQ(acTable.textMatrix(1, 0), "17.00");
    EXPECT_EQ(acTable.textMatrix(9, 0), "21.00");

    form.txtFld[10]->setText(QStringLiteral("111.6")); // Pemm 13.95: factor 1, written plainly
    CalcAvgSD(form);
    // A factor of exactly 1 is written without decimals. With Pemm 13.95 and refraction -1, the
    // power is 13.95 + 1 = 14.95.
    EXPECT_EQ(lbl(7), "1");
    EXPECT_EQ(lbl(8), "14.95");
}

// Clearing the PC A-constant stops both lenses. Even with an AC constant of 115.3 entered, the AC
// power and table stay at their reset texts.
TEST_F(CalcPass, WithoutPcConstantNoLensIsComputed) {
    enterWorkedEye(Formula::Holladay);
    form.txtFld[10]->clear();
    form.txtFld[15]->setText(QStringLiteral("115.3"));
    CalcAvgSD(form);
    EXPECT_EQ(lbl(2), "11.34"); // aphakic powers need no lens
    EXPECT_EQ(lbl(8), "00.00");
    EXPECT_EQ(lbl(10), "00.00");
    EXPECT_TRUE(column(pcTable, 0).join(QString()).isEmpty());
    EXPECT_TRUE(column(acTable, 0).join(QString()).isEmpty());
}

TEST_F(CalcPass, UnknownFormulaTextComputesOnlyAphakicAndAdjustment) {
    enterWorkedEye(Formula::Holladay);
    form.cmbFld[5]->setCurrentIndex(-1);
    form.txtALX->setText(QStringLiteral("19.99"));
    CalcAvgSD(form);
    EXPECT_EQ(lbl(6), "3.00");
    EXPECT_NE(lbl(2), "00.00");
    EXPECT_EQ(lbl(8), "00.00");
    EXPECT_EQ(lbl(0), "00.00");
}

// A K2 of 15 is rejected on the second pass: the field is rewritten to "0.00" and its unit is
// cleared. Every result the first pass wrote then goes back to its reset text, so no number from
// the earlier eye survives.
TEST_F(CalcPass, SecondPassResetsWhatCanNoLongerBeComputed) {
    enterWorkedEye(Formula::Holladay);
    CalcAvgSD(form);
    ASSERT_EQ(lbl(8), "20.94");
    form.txtFld[4]->setText(QStringLiteral("15"));
    CalcAvgSD(form);
    EXPECT_EQ(form.txtFld[4]->text(), "0.00");
    EXPECT_EQ(form.lblUnit[1]->text(), "");
    // Labels 4 and 11 are left out because the pass does not reset them (see
    // ResetLeavesTheSelectedReadingAndTheClock).
    for (int i : {0, 1, 2, 3, 5, 6, 7, 8, 9, 10})
        EXPECT_EQ(lbl(i), i == 5 ? "0.00" : "00.00") << i;
    EXPECT_TRUE(column(pcTable, 1).join(QString()).isEmpty());
    // The highlight of the centre row is not reset.
    EXPECT_EQ(pcTable.cellStyle(5, 0).back, QColor(0, 0, 255));
}

// With AL 30 and K 47, SRK/T fails for each lens, and each failure is shown as an error report
// naming `frmPatn` and `CalcAvgSD` with number 0. The failed lens stays at reset, but the rest of
// the pass still runs.
TEST_F(CalcPass, SrkTOnALongSteepEyeReportsAndLeavesThatLensAtReset) {
    form.txtALX->setText(QStringLiteral("30"));
    form.txtFld[3]->setText(QStringLiteral("47"));
    form.txtFld[4]->setText(QStringLiteral("47"));
    form.txtFld[10]->setText(QStringLiteral("118.4"));
    form.txtFld[15]->setText(QStringLiteral("115.3"));
    Calc_IOLConst(form);
    selectFormula(Formula::SrkT);
    // A reading is written so that the statistics and the highest/lowest marking have something to
    // act on after the formula fails.
    setAl({"30.00"});
    CalcAvgSD(form);
    const QString report = errorReportText(QString::fromLatin1(kErrInvalidCall), QStringLiteral("frmPatn"),
                                           QStringLiteral("CalcAvgSD"), 0);
    ASSERT_EQ(ui.texts(), QStringList({report, report})); // one for each lens
    EXPECT_EQ(lbl(8), "00.00");
    EXPECT_EQ(lbl(10), "00.00");
    EXPECT_TRUE(column(pcTable, 0).join(QString()).isEmpty());
    EXPECT_TRUE(column(acTable, 0).join(QString()).isEmpty());
    // The pass goes on: aphakic powers, statistics and marking are still done.
    EXPECT_NE(lbl(2), "00.00");
    EXPECT_EQ(br.textMatrix(11, 4), "30.00");
    EXPECT_TRUE(br.cellStyle(1, 4).bold);
}

// The box is shown rounded to 23.40, but SRK/T is given the 23.404 that was typed. `expected` uses
// L = 23.404 and `rounded` uses L = 23.40. `ASSERT_NE` makes sure the two differ at two decimals,
// so the label check can tell which one the pass used.
TEST_F(CalcPass, FormulasThatWantTheEnteredLengthGetItUnrounded) {
    enterWorkedEye(Formula::SrkT);
    form.txtALX->setText(QStringLiteral("23.404"));
    CalcAvgSD(form);
    EXPECT_EQ(form.txtALX->text(), "23.40");
    EyeInputs eye{23.40, 23.404, 43.50, 0.0};
    const LensOutcome expected = computeLens(Formula::SrkT, LensKind::PC, eye, 118.4);
    eye.L = 23.40;
    const LensOutcome rounded = computeLens(Formula::SrkT, LensKind::PC, eye, 118.4);
    ASSERT_NE(format2(expected.power->P), format2(rounded.power->P));
    EXPECT_EQ(lbl(8), format2(expected.power->P));
}

// Readings are rounded in place to two decimals, and the statistics come from those displayed
// values. The deviation of 23.46 and 23.41 with an n-1 divisor is 0.05/√2 ≈ 0.035, shown as 0.04.
// A cell that is not a number ("abc") is kept as it is and left out, so column 1 averages its one
// reading, 3.10, with a deviation of 0.00.
TEST_F(CalcPass, StatisticsAreThoseOfTheDisplayedReadings) {
    br.setTextMatrix(1, 4, QStringLiteral("23.456"));
    br.setTextMatrix(2, 4, QStringLiteral("23.414"));
    br.setTextMatrix(1, 1, QStringLiteral("3.1"));
    br.setTextMatrix(2, 1, QStringLiteral("abc")); // not a reading
    form.bAverageToALX = true;                     // as the capture and the grid say
    CalcAvgSD(form);
    EXPECT_EQ(br.textMatrix(1, 4), "23.46");
    EXPECT_EQ(br.textMatrix(2, 4), "23.41");
    EXPECT_EQ(br.textMatrix(11, 4), "23.44");
    EXPECT_EQ(br.textMatrix(12, 4), "0.04");
    EXPECT_EQ(br.textMatrix(1, 1), "3.10");
    EXPECT_EQ(br.textMatrix(2, 1), "abc");
    EXPECT_EQ(br.textMatrix(11, 1), "3.10");
    EXPECT_EQ(br.textMatrix(12, 1), "0.00");
    EXPECT_EQ(br.textMatrix(11, 2), "0.00");
    EXPECT_EQ(br.textMatrix(12, 2), "0.00");
    // Changed readings put their AL average in the box.
    EXPECT_EQ(form.txtALX->text(), "23.44");
    // No keratometry or constant was entered, so no power can be computed.
    EXPECT_EQ(lbl(8), "00.00");
}

// The cases cover every combination of a box before the pass, a reading and the flag. "9.5" shows
// that a changed average is written with two decimals and a leading zero ("09.50"). {"23.4", "",
// true} shows that when no readings are left the box is emptied.
TEST_F(CalcPass, AxialLengthBoxAfterThePass) {
    // Only a pass for changed readings puts their average in the box (none left: the box is
    // emptied); any other pass keeps the box's axial length, shown with two decimals, and an
    // empty box stays empty rather than showing an axial length of "0.00".
    const struct {
        const char* before;
        const char* al;
        bool readingsChanged;
        const char* after;
    } cases[] = {{"", "9.5", true, "09.50"}, {"23.4", "", true, ""}, {"23.4", "23.45", false, "23.40"},
                 {"", "23.45", false, ""},   {"", "", true, ""},     {"24", "23.45", true, "23.45"}};
    // Each case rewrites only row 1 of column 4 and sets the flag again, because every pass clears
    // `bAverageToALX`, as the last check in the loop requires.
    for (const auto& c : cases) {
        form.txtALX->setText(QString::fromLatin1(c.before));
        br.setTextMatrix(1, 4, QString::fromLatin1(c.al));
        form.bAverageToALX = c.readingsChanged;
        CalcAvgSD(form);
        EXPECT_EQ(form.txtALX->text(), c.after) << c.before << " / " << c.al;
        EXPECT_FALSE(form.bAverageToALX);
    }
}

TEST_F(CalcPass, ChangedReadingsGiveTheBoxTheirAverageAndItsPower) {
    // Holladay with K 43.50 and A 118.4: 20.78 D at 23.45 mm (20.94 D at 23.40).
    enterWorkedEye(Formula::Holladay);
    form.txtALX->clear();
    setAl({"23.40", "23.50"});
    form.bAverageToALX = true;
    CalcAvgSD(form);
    // 23.40 and 23.50 average to 23.45, and the PC power is recomputed from that average.
    EXPECT_EQ(form.txtALX->text(), "23.45");
    EXPECT_EQ(lbl(8), "20.78");
    const QString power = lbl(8), spectacle = lbl(2), centre = pcTable.textMatrix(5, 0);
    // The first pass cleared `bAverageToALX`, so this pass keeps the box at 23.45, and the power,
    // the spectacle label and the centre cell must stay as they are.
    CalcAvgSD(form); // a further pass finds nothing to change
    EXPECT_EQ(lbl(8), power);
    EXPECT_EQ(lbl(2), spectacle);
    EXPECT_EQ(pcTable.textMatrix(5, 0), centre);
}

TEST_F(CalcPass, MarksHighestAndLowestWithTheLegendColours) {
    // The marking colours are read from the legend labels' palettes, so changing the legend
    // changes the marking.
    const QColor high = form.lblH->palette().color(QPalette::WindowText);
    const QColor low = form.lblL->palette().color(QPalette::WindowText);
    ASSERT_EQ(high, QColor(171, 16, 44));
    ASSERT_EQ(low, QColor(21, 106, 15));
    // Row 4 (23.6) is the highest and row 1 (23.1) the lowest. Every column of those rows is
    // coloured and made bold, and every other reading row is set back to black and not bold. That
    // clears the stale red bold on row 3. The average row 11 is always orange and bold.
    setAl({"23.1", "23.5", "23.3", "23.6"});
    br.setCellForeColor(3, 0, 3, 5, Qt::red); // stale marking from an earlier pass
    br.setCellFontBold(3, 0, 3, 5, true);
    CalcAvgSD(form);
    for (int col = 0; col < br.cols(); ++col) {
        EXPECT_EQ(br.cellStyle(4, col).fore, high);
        EXPECT_TRUE(br.cellStyle(4, col).bold);
        EXPECT_EQ(br.cellStyle(1, col).fore, low);
        EXPECT_TRUE(br.cellStyle(1, col).bold);
        for (int row : {2, 3, 5, 10}) {
            EXPECT_EQ(br.cellStyle(row, col).fore, QColor(Qt::black)) << row;
            EXPECT_FALSE(br.cellStyle(row, col).bold) << row;
        }
        EXPECT_EQ(br.cellStyle(11, col).fore, QColor(248, 98, 7));
        EXPECT_TRUE(br.cellStyle(11, col).bold);
    }
}

// A single reading is both highest and lowest, and it takes the lowest colour. The palette is
// changed just before the pass, so the check fails if the colour were cached from construction.
TEST_F(CalcPass, SingleReadingShowsAsLowestAndColoursAreReadEachPass) {
    QPalette p = form.lblL->palette();
    p.setColor(QPalette::WindowText, QColor(1, 2, 3));
    form.lblL->setPalette(p);
    setAl({"", "", "23.4"});
    CalcAvgSD(form);
    EXPECT_EQ(br.cellStyle(3, 0).fore, QColor(1, 2, 3));
    EXPECT_TRUE(br.cellStyle(3, 4).bold);
}

// A pass over unchanged entries and readings (every frame of a scan that takes no reading) leaves
// every caption and result cell as it stood, so nothing of them is repainted; a pass that changes
// a result repaints it.
TEST(CalcPassOnTheShownWindow, RepaintsOnlyWhatChanged) {
    RecordingUi ui;
    // The Table grid kind uses real widgets, so the window is shown and exposed before paint
    // events can be seen. The first pass and wait let every first paint finish before anything is
    // watched.
    MainForm form{MainForm::GridKind::Table};
    form.bPortOpened = true;
    form.txtALX->setText(QStringLiteral("23.40"));
    form.txtFld[3]->setText(QStringLiteral("43.5"));
    form.txtFld[4]->setText(QStringLiteral("43.5"));
    form.txtFld[10]->setText(QStringLiteral("118.4"));
    form.txtFld[15]->setText(QStringLiteral("115.3"));
    form.txtFld[6]->setText(QStringLiteral("0"));
    Calc_IOLConst(form);
    form.cmbFld[5]->setCurrentText(formulaName(Formula::SrkT));
    form.fgBR->setTextMatrix(1, 4, QStringLiteral("23.10"));
    form.fgBR->setTextMatrix(2, 4, QStringLiteral("23.60"));
    form.root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.root));
    CalcAvgSD(form);
    QTest::qWait(20);
    ASSERT_NE(form.lbl[8]->text(), QStringLiteral("00.00"));

    // Paint events are credited to the nearest ancestor that has an object name, or to "?" if
    // there is none. This way a grid viewport's paint is logged under its grid. The filter returns
    // false, so the paint still happens.
    struct PaintLog final : QObject {
        QStringList painted;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint) {
                QObject* named = o;
                while (named && named->objectName().isEmpty())
                    named = named->parent();
                painted << (named ? named->objectName() : QStringLiteral("?"));
            }
            return false;
        }
    } log;
    QList<QWidget*> watched;
    for (QLabel* l : form.root->findChildren<QLabel*>())
        watched << l;
    // Only `TableGrid` grids have a viewport widget to watch; the `dynamic_cast` skips any other
    // kind.
    for (Grid* g : {form.fgBR, form.fgIOL1[0], form.fgIOL1[1]})
        if (auto* t = dynamic_cast<TableGrid*>(g)) watched << t->widget()->viewport();
    for (QWidget* w : watched)
        w->installEventFilter(&log);

    CalcAvgSD(form);
    QTest::qWait(20);
    EXPECT_TRUE(log.painted.isEmpty()) << log.painted.join(QLatin1Char(' ')).toStdString();

    // Changing the refraction to -1.00 changes the PC power, so `lbl(8)`, whose object name is
    // "lbl(8)", must repaint.
    form.txtFld[6]->setText(QStringLiteral("-1.00"));
    applyRefractionRule(form);
    CalcAvgSD(form);
    QTest::qWait(20);
    EXPECT_TRUE(log.painted.contains(QStringLiteral("lbl(8)")))
        << log.painted.join(QLatin1Char(' ')).toStdString();
}

// Labels 4 and 11 are outside what the pass resets. They keep their texts while the power label
// goes back to "00.00".
TEST_F(CalcPass, ResetLeavesTheSelectedReadingAndTheClock) {
    form.lbl[4]->setText(QStringLiteral("23.40"));
    form.lbl[11]->setText(QStringLiteral("Saturday,05 Dec 2026 04:31:42 pm"));
    CalcAvgSD(form);
    EXPECT_EQ(lbl(4), "23.40");
    EXPECT_EQ(lbl(11), "Saturday,05 Dec 2026 04:31:42 pm");
    EXPECT_EQ(lbl(8), "00.00");
}

// ---- keratometry on the window ----

TEST_F(CalcPass, KeratometryFieldsUnitsAndAverage) {
    const struct {
        const char *k1, *k2;
        const char *f1, *f2, *u1, *u2, *avg;
    } cases[] = {
        {"7.8", "7.6", "7.80", "7.60", "mm", "mm", "43.84"},
        {"7.8", "44.0", "7.80", "44.00", "mm", "D", "43.63"},
        {"15", "7.8", "0.00", "7.80", "", "mm", "0.00"},
        // Fields untouched until both are entered; each unit says how its own entry was read.
        {"7.8", "", "7.8", "", "mm", "", "0.00"},
        {"abc", "44", "abc", "44", "", "D", "0.00"},
    };
    // The units are set to "?" before each case, so a unit the pass never writes would show up as
    // "?". A radius in mm is read as 337.5/r dioptres, for example 7.8 mm ≈ 43.27 D. With 7.6 mm
    // (≈44.41 D) the average is 43.84, and with 44.00 D it is 43.63.
    for (const auto& c : cases) {
        form.lblUnit[0]->setText(QStringLiteral("?"));
        form.lblUnit[1]->setText(QStringLiteral("?"));
        form.txtFld[3]->setText(QString::fromLatin1(c.k1));
        form.txtFld[4]->setText(QString::fromLatin1(c.k2));
        CalcAvgSD(form);
        EXPECT_EQ(form.txtFld[3]->text(), c.f1) << c.k1 << " " << c.k2;
        EXPECT_EQ(form.txtFld[4]->text(), c.f2) << c.k1 << " " << c.k2;
        EXPECT_EQ(form.lblUnit[0]->text(), c.u1) << c.k1 << " " << c.k2;
        EXPECT_EQ(form.lblUnit[1]->text(), c.u2) << c.k1 << " " << c.k2;
        EXPECT_EQ(lbl(5), c.avg) << c.k1 << " " << c.k2;
    }
}

// ---- constants and refraction ----

TEST_F(CalcPass, IolConstantsFromTheAConstant) {
    // A PC constant in field 10 fills ACD into field 11 and SF into field 12. An AC constant in
    // field 15 fills fields 14 and 13. An A-constant outside 100–130 (PC) or 110–120 (AC) clears
    // the constant and both derived fields. Derived values lose trailing zeros ("5.2", "0.3"). The
    // "x" placed in both fields first shows that every case overwrites them.
    const struct {
        int aField;
        const char* a;
        const char *sf, *acd, *aAfter;
    } cases[] = {{10, "118.4", "1.45", "5.2", "118.4"},
                 {10, "100", "-8.97", "-5.54", "100"},
                 {10, "130", "8.02", "11.97", "130"},
                 {10, "99", "", "", ""},
                 {10, "131", "", "", ""},
                 {15, "115.3", "-0.31", "3.39", "115.3"},
                 {15, "110", "-3.31", "0.3", "110"},
                 {15, "121", "", "", ""},
                 {15, "109", "", "", ""}};
    for (const auto& c : cases) {
        const bool pc = c.aField == 10;
        QLineEdit* sf = form.txtFld[pc ? 12 : 13];
        QLineEdit* acd = form.txtFld[pc ? 11 : 14];
        sf->setText(QStringLiteral("x"));
        acd->setText(QStringLiteral("x"));
        form.txtFld[size_t(c.aField)]->setText(QString::fromLatin1(c.a));
        Calc_IOLConst(form);
        EXPECT_EQ(sf->text(), c.sf) << c.a;
        EXPECT_EQ(acd->text(), c.acd) << c.a;
        EXPECT_EQ(form.txtFld[size_t(c.aField)]->text(), c.aAfter) << c.a;
    }
}

TEST_F(CalcPass, RefractionFieldRule) {
    const struct {
        const char *typed, *text, *caption;
    } cases[] = {{"-0.5", "-0.50", "Ammetropia IOL :"},  {"12", "0.00", "Emmetropia IOL :"},
                 {"0", "0.00", "Emmetropia IOL :"},      {"9.99", "9.99", "Ammetropia IOL :"},
                 {"-9.99", "-9.99", "Ammetropia IOL :"}, {"-10", "0.00", "Emmetropia IOL :"},
                 {"abc", "0.00", "Emmetropia IOL :"},    {"-0.001", "0.00", "Emmetropia IOL :"}};
    // Validating field 6 keeps refractions from -9.99 to 9.99, formatted with two decimals.
    // Anything else, including text, becomes 0.00. -0.001 rounds to 0.00 and so counts as
    // emmetropia. Both captions, `lblName[19]` and `lblName[24]`, follow the rule.
    for (const auto& c : cases) {
        form.txtFld[6]->setText(QString::fromLatin1(c.typed));
        txtFld_Validate(form, 6);
        EXPECT_EQ(form.txtFld[6]->text(), c.text) << c.typed;
        EXPECT_EQ(form.lblName[19]->text(), c.caption) << c.typed;
        EXPECT_EQ(form.lblName[24]->text(), c.caption) << c.typed;
    }
}

// ---- handlers ----

TEST_F(CalcPass, ValidationDerivesConstantsAndRunsThePass) {
    // Re-deriving happens only when the A-constant value changes. "118.40" equals 118.4, so the
    // hand-typed ACD 9.9 survives. 119 is new and gives ACD 5.55 and SF 1.79. Validating any field
    // also runs the pass, which is why the cleared `lbl(8)` comes back as 20.94.
    enterWorkedEye(Formula::Holladay);
    form.txtFld[11]->setText(QStringLiteral("9.9")); // typed by hand: it stays while A does
    txtFld_Validate(form, 11);
    EXPECT_EQ(form.txtFld[11]->text(), "9.9");
    EXPECT_EQ(lbl(8), "20.94");
    txtFld_Validate(form, 10);
    EXPECT_EQ(form.txtFld[11]->text(), "9.9");
    form.txtFld[10]->setText(QStringLiteral("118.40")); // the same A-constant
    txtFld_Validate(form, 10);
    EXPECT_EQ(form.txtFld[11]->text(), "9.9");
    form.txtFld[10]->setText(QStringLiteral("119")); // a new one: both derived again
    txtFld_Validate(form, 10);
    EXPECT_EQ(form.txtFld[11]->text(), "5.55");
    EXPECT_EQ(form.txtFld[12]->text(), "1.79");
    form.txtFld[10]->setText(QStringLiteral("118.4"));
    txtFld_Validate(form, 10);
    EXPECT_EQ(form.txtFld[11]->text(), "5.2");
    form.txtFld[12]->setText(QStringLiteral("9.9")); // a surgeon factor is left as typed
    form.lbl[8]->clear();
    txtFld_Validate(form, 12);
    EXPECT_EQ(form.txtFld[12]->text(), "9.9");
    EXPECT_EQ(lbl(8), "20.94");
    form.lbl[8]->clear();
    txtALX_Validate(form);
    EXPECT_EQ(lbl(8), "20.94");
}

TEST_F(CalcPass, KeratometryKeysGoThroughTheDecimalFilter) {
    QLineEdit* k1 = form.txtFld[3];
    // The loop does what the installed handler does: a returned 0 means the key is dropped, and
    // anything else is inserted. "43.256" keeps only two decimals. After that a second '.' is
    // refused in K1, '-' is refused in K2, and backspace (8) always passes.
    for (QChar ch : QStringLiteral("43.256")) {
        const int key = txtFld_KeyPress(form, 3, ch.unicode());
        if (key) k1->insert(QString(QChar(key)));
    }
    EXPECT_EQ(k1->text(), "43.25");
    EXPECT_EQ(txtFld_KeyPress(form, 3, '.'), 0);
    EXPECT_EQ(txtFld_KeyPress(form, 4, '-'), 0);
    EXPECT_EQ(txtFld_KeyPress(form, 3, 8), 8);
    // Fields without the filter take every key.
    EXPECT_EQ(txtFld_KeyPress(form, 6, '-'), '-');
    EXPECT_EQ(txtFld_KeyPress(form, 10, 'x'), 'x');
}

TEST_F(CalcPass, MarkerFollowsTheConstantTypedLastInEachFrame) {
    // The six markers are read as a string, with 'E' for shown and '-' for hidden. Typing in field
    // 10 or 11 moves the marker within the PC frame (positions 0 and 1), and typing in 13 or 14
    // moves it within the AC frame (3 and 4). Neither frame touches the other. A key in K1 changes
    // nothing.
    auto shown = [this] {
        QString s;
        for (QLabel* l : form.Label10)
            s += l->isHidden() ? QLatin1Char('-') : QLatin1Char('E');
        return s;
    };
    EXPECT_EQ(shown(), "------");
    (void)txtFld_KeyPress(form, 11, '5');
    EXPECT_EQ(shown(), "-E----");
    (void)txtFld_KeyPress(form, 10, '1');
    EXPECT_EQ(shown(), "E-----");
    (void)txtFld_KeyPress(form, 14, '3');
    EXPECT_EQ(shown(), "E---E-");
    (void)txtFld_KeyPress(form, 13, '1');
    EXPECT_EQ(shown(), "E--E--");
    (void)txtFld_KeyPress(form, 3, '1');
    EXPECT_EQ(shown(), "E--E--");
}

TEST_F(CalcPass, FocusSelectsTheWholeText) {
    form.txtFld[16]->setText(QStringLiteral("note text"));
    form.txtFld[16]->setCursorPosition(2);
    // The whole text is selected even though the cursor was placed inside it.
    txtFld_GotFocus(form, 16);
    EXPECT_EQ(form.txtFld[16]->selectedText(), "note text");
}

// ---- wiring ----

class CalcWiring : public CalcPass {
  protected:
    // `installCalc` connects the handlers to the form's widgets and to `form.calcAvgSD`. The tests
    // below therefore drive the pass through events and the hook instead of direct calls.
    void SetUp() override {
        CalcPass::SetUp();
        installCalc(form);
    }
    // The focus event is sent straight to the widget, so no window needs to be active for the
    // handler to see it.
    static void focus(QWidget* w, QEvent::Type type, Qt::FocusReason reason) {
        QFocusEvent e(type, reason);
        QCoreApplication::sendEvent(w, &e);
    }
};

TEST_F(CalcWiring, HookRunsThePass) {
    enterWorkedEye(Formula::Holladay);
    form.calcAvgSD();
    EXPECT_EQ(lbl(8), "20.94");
}

TEST_F(CalcWiring, TypedKeysAreFilteredInTheKeratometryFields) {
    QTest::keyClicks(form.txtFld[3], QStringLiteral("4a3-.2n56"));
    EXPECT_EQ(form.txtFld[3]->text(), "43.2n");
    // Two backspaces and '5' turn "43.2n" into "43.5": backspace goes through the filter. Field 6
    // has no filter, so "-1" is kept as typed.
    QTest::keyClick(form.txtFld[3], Qt::Key_Backspace);
    QTest::keyClick(form.txtFld[3], Qt::Key_Backspace);
    QTest::keyClick(form.txtFld[3], Qt::Key_5);
    EXPECT_EQ(form.txtFld[3]->text(), "43.5");
    form.txtFld[6]->clear();
    QTest::keyClicks(form.txtFld[6], QStringLiteral("-1"));
    EXPECT_EQ(form.txtFld[6]->text(), "-1");
}

TEST_F(CalcWiring, LeavingAFieldValidatesItUnlessFocusWentToAPopupOrAnotherWindow) {
    enterWorkedEye(Formula::Holladay);
    form.txtFld[6]->setText(QStringLiteral("-1"));
    // Focus lost to a popup or to another window neither reformats the field nor runs the pass, so
    // `lbl(8)` stays at reset. A Tab focus-out validates the field to "-1.00", and the pass gives
    // the Holladay power for -1.
    focus(form.txtFld[6], QEvent::FocusOut, Qt::PopupFocusReason);
    focus(form.txtFld[6], QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    EXPECT_EQ(form.txtFld[6]->text(), "-1");
    EXPECT_EQ(lbl(8), "00.00");
    focus(form.txtFld[6], QEvent::FocusOut, Qt::TabFocusReason);
    EXPECT_EQ(form.txtFld[6]->text(), "-1.00");
    EXPECT_EQ(lbl(8), "22.35");
    form.txtALX->setText(QStringLiteral("23.5"));
    focus(form.txtALX, QEvent::FocusOut, Qt::MouseFocusReason);
    EXPECT_EQ(form.txtALX->text(), "23.50");
    EXPECT_NE(lbl(8), "22.35");
}

TEST_F(CalcWiring, FocusInSelectsAll) {
    form.txtFld[0]->setText(QStringLiteral("Name"));
    form.txtFld[0]->deselect();
    focus(form.txtFld[0], QEvent::FocusIn, Qt::TabFocusReason);
    EXPECT_EQ(form.txtFld[0]->selectedText(), "Name");
}

// The form is held in a `unique_ptr` so it can be destroyed while K1 still has focus. The SRK/T
// eye of AL 30 and K 47 reports on any pass, so an empty message list shows that no pass ran
// during destruction.
TEST(CalcWiringLifetime, ClosingTheFormWithAFocusedFieldValidatesNothing) {
    RecordingUi ui;
    auto form = std::make_unique<MainForm>(MainForm::GridKind::Table);
    form->bPortOpened = true;
    installCalc(*form);
    form->root->show();
    form->root->activateWindow();
    QApplication::setActiveWindow(form->root);
    form->txtFld[3]->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(form->txtFld[3]->hasFocus());
    // An eye whose pass would report, so a pass run while closing would show.
    form->txtALX->setText(QStringLiteral("30"));
    form->txtFld[3]->setText(QStringLiteral("47"));
    form->txtFld[4]->setText(QStringLiteral("47"));
    form->txtFld[10]->setText(QStringLiteral("118.4"));
    form->cmbFld[5]->setCurrentText(QStringLiteral("SRK/T"));
    form.reset(); // would read freed controls if the closing focus change ran the pass
    EXPECT_TRUE(ui.messages.empty());
}

// ---- Hoffer Q and Haigis in the window ----

TEST_F(CalcPass, FormulaListOffersTheCurrentFormulasAfterTheFour) {
    // The comparison lines follow this same order: index 0 is the regression, 3 is Holladay and 5
    // is Haigis.
    QStringList items;
    for (int i = 0; i < form.cmbFld[5]->count(); ++i)
        items << form.cmbFld[5]->itemText(i);
    EXPECT_EQ(items, QStringList({"REGRESSION EMM/AMMETROPIA", "SRK/T", "Binkhorst II", "Holladay",
                                  "Hoffer Q", "Haigis"}));
}

// The worked eye with two ACD readings, 3.20 and 3.30: Haigis measures with their average.
class CurrentFormulasOnTheWindow : public CalcPass, public ::testing::WithParamInterface<WindowCase> {};

// Column 1 of the readings is the ACD, and row 11 is its average (3.20 and 3.30 give 3.25). Rows 1
// and 9 of the lens table are the centre minus and plus 2 D, for example 20.00 and 24.00 around
// 22.00.
TEST_P(CurrentFormulasOnTheWindow, LabelsTableAndHighlight) {
    const WindowCase c = GetParam();
    enterWorkedEye(c.formula, QString::fromLatin1(c.dr));
    br.setTextMatrix(1, 1, QStringLiteral("3.20"));
    br.setTextMatrix(2, 1, QStringLiteral("3.30"));
    CalcAvgSD(form);
    EXPECT_EQ(br.textMatrix(11, 1), "3.25");
    EXPECT_EQ(lbl(8), c.power);
    EXPECT_EQ(form.lblName[19]->text(), c.caption);
    EXPECT_EQ(pcTable.textMatrix(5, 0), c.centre);
    EXPECT_EQ(pcTable.textMatrix(5, 1), c.centreRef);
    EXPECT_EQ(pcTable.textMatrix(1, 0), format2(mGet_Double(c.centre) - 2));
    EXPECT_EQ(pcTable.textMatrix(9, 0), format2(mGet_Double(c.centre) + 2));
    EXPECT_EQ(pcTable.cellStyle(5, 0).back, QColor(0, 0, 255));
    EXPECT_EQ(lbl(0), "00.00"); // the regression's own values stay at their reset texts
    EXPECT_TRUE(ui.messages.empty());
}

// Expected figures from the published equations worked through apart from this code; Hoffer Q
// takes its pACD from the ACD-Const box, which A 118.4 fills with 5.2.
INSTANTIATE_TEST_SUITE_P(
    Formulas, CurrentFormulasOnTheWindow,
    ::testing::Values(WindowCase{Formula::HofferQ, "0", "20.90", "Emmetropia IOL :", "21.00", "-0.07"},
                      WindowCase{Formula::HofferQ, "-1", "22.32", "Ammetropia IOL :", "22.50", "-1.13"},
                      WindowCase{Formula::Haigis, "0", "22.09", "Emmetropia IOL :", "22.00", "0.06"},
                      WindowCase{Formula::Haigis, "-1", "23.50", "Ammetropia IOL :", "23.50", "-1.00"}));

TEST_F(CalcPass, HaigisTakesTheChosenReadingsAcd) {
    enterWorkedEye(Formula::Haigis);
    br.setTextMatrix(1, 1, QStringLiteral("3.20"));
    br.setTextMatrix(2, 1, QStringLiteral("3.30"));
    // When the box's axial length is marked as coming from reading 2, Haigis uses that reading's
    // ACD, 3.30. When it is marked as entered, Haigis uses the ACD average.
    form.setALX(QStringLiteral("23.40"), readingALXSource(2));
    CalcAvgSD(form);
    EXPECT_EQ(lbl(8), "22.13");
    form.setALX(QStringLiteral("23.40"), QString::fromLatin1(kALXEntered));
    CalcAvgSD(form);
    EXPECT_EQ(lbl(8), "22.09"); // the average, 3.25
}

// Haigis with no ACD reading fails for both lenses. Two passes give only two reports, because a
// failure that repeats unchanged is not shown again. Without a PC pACD, Hoffer Q fails only for
// the PC lens. The AC lens still has the ACD derived from 115.3, so its power is computed.
TEST_F(CalcPass, CurrentFormulasFailOncePerFailureAndShowNoNumber) {
    enterWorkedEye(Formula::Haigis);
    form.txtFld[15]->setText(QStringLiteral("115.3"));
    Calc_IOLConst(form);
    CalcAvgSD(form); // no ACD reading
    CalcAvgSD(form); // the same failure again: not shown twice
    const QString noAcd = errorReportText(QString::fromLatin1(kErrNoMeasuredAcd), QStringLiteral("frmPatn"),
                                          QStringLiteral("CalcAvgSD"), 0);
    EXPECT_EQ(ui.texts(), QStringList({noAcd, noAcd})); // one for each lens
    EXPECT_EQ(lbl(8), "00.00");
    EXPECT_EQ(lbl(10), "00.00");
    EXPECT_TRUE(column(pcTable, 0).join(QString()).isEmpty());

    ui.messages.clear();
    selectFormula(Formula::HofferQ);
    form.txtFld[11]->clear(); // no pACD for the PC-IOL; the AC-IOL keeps its own
    CalcAvgSD(form);
    EXPECT_EQ(ui.texts(),
              QStringList({errorReportText(QString::fromLatin1(kErrNoPacd), QStringLiteral("frmPatn"),
                                           QStringLiteral("CalcAvgSD"), 0)}));
    EXPECT_EQ(lbl(8), "00.00");
    EXPECT_NE(lbl(10), "00.00");
}

TEST_F(CalcPass, EveryFormulaSideBySideForEachLens) {
    enterWorkedEye(Formula::Holladay, QStringLiteral("-1"));
    form.txtFld[15]->setText(QStringLiteral("115.3"));
    Calc_IOLConst(form);
    CalcAvgSD(form);
    // There is one entry per lens that has a constant, and each entry has one line per formula.
    // The Holladay line repeats the frame's power and the table rows on either side of it (22.00
    // and 22.50, reference above -1.11). The regression line gives 22.00, the Regression power for
    // this eye.
    const FormulaComparison& c = formulaComparison(form);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].lens, "PC-IOL");
    EXPECT_EQ(c[1].lens, "AC-IOL");
    ASSERT_EQ(c[0].lines.size(), 6u);
    // The chosen formula's line shows what its frame shows.
    EXPECT_EQ(c[0].lines[3].formula, "Holladay");
    EXPECT_TRUE(c[0].lines[3].inUse);
    EXPECT_EQ(c[0].lines[3].power, lbl(8));
    EXPECT_EQ(c[0].lines[3].below, "22.00");
    EXPECT_EQ(c[0].lines[3].above, "22.50");
    EXPECT_EQ(c[0].lines[3].refAbove, "-1.11");
    EXPECT_EQ(c[0].lines[0].power, "22.00");
    // Without an ACD reading Haigis says why instead of a number.
    EXPECT_EQ(c[0].lines[5].error, kErrNoMeasuredAcd);
    EXPECT_TRUE(c[0].lines[5].power.isEmpty());
    // Comparing shows no error report: only the formula in use reports its failures.
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(c[0].disagrees);

    // Without a K nothing is compared.
    form.txtFld[4]->clear();
    // With K2 cleared, no formula can run, and the comparison comes back empty.
    CalcAvgSD(form);
    EXPECT_TRUE(formulaComparison(form).empty());
}

TEST_F(CalcPass, FormulasThatDisagreeAreAFinding) {
    // The hooks are installed here as in the wiring tests before the disagreement label is
    // checked.
    installCalc(form);
    enterWorkedEye(Formula::Holladay);
    // A pACD far from the lens's A-constant puts Hoffer Q apart from the rest.
    form.txtFld[11]->setText(QStringLiteral("3"));
    CalcAvgSD(form);
    const FormulaComparison& c = formulaComparison(form);
    // Only the PC constant is set, so only one lens is compared. A spread above 1.0 D is a
    // disagreement, and it is written to `lblChecks` with the spread's own text. Putting the
    // derived 5.2 back removes it on the next pass.
    ASSERT_EQ(c.size(), 1u);
    ASSERT_TRUE(c[0].disagrees);
    EXPECT_GT(mGet_Double(c[0].spread), 1.0);
    EXPECT_TRUE(form.lblChecks->text().contains(QStringLiteral("formulas disagree by %1 D").arg(c[0].spread)))
        << form.lblChecks->text().toStdString();
    form.txtFld[11]->setText(QStringLiteral("5.2"));
    CalcAvgSD(form);
    EXPECT_FALSE(form.lblChecks->text().contains(QStringLiteral("formulas disagree")));
}

} // namespace
} // namespace orvi
