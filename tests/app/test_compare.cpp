// The Compare view on the real window: opened by its button, it shows every formula of the last
// pass for each lens and follows the passes that come after.
#include "app/compareview.h"
#include "app/frmpatn.h"
#include "calc/calcpass.h"
#include "common/numbers.h"
#include "support/recordingui.h"
#include "support/screenshot.h"
#include "support/tempfolder.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace orvi;
using orvi::test::RecordingUi;
using orvi::test::TempProgramFolder;

namespace {

// Test fixture that builds the real main window. The members are declared in this order so the
// temporary folder and the recording services exist before the window is constructed. Members are
// destroyed in reverse order, so the window goes first and the services it reaches still exist
// while it closes.
class CompareTest : public ::testing::Test {
  protected:
    TempProgramFolder folder;
    RecordingUi ui;
    std::unique_ptr<frmPatn> window = std::make_unique<frmPatn>();
    MainForm& f = window->form();
    // This can be null if no button carries that object name. The layout test asserts it before
    // use, and the other tests click it directly.
    QPushButton* button = window->findChild<QPushButton*>(QStringLiteral("cmdCompare"));

    // Prepares one eye by hand. AL 23.40, both Ks 43.5, a desired refraction of -1 and a constant
    // in txtFld[10]. txtFld[15] is left empty, so the AC-IOL table has nothing to show.
    // bPortOpened is set first, because the pass does nothing before the port was first opened.
    void enterEye() {
        f.bPortOpened = true;
        f.txtALX->setText(QStringLiteral("23.40"));
        f.txtFld[3]->setText(QStringLiteral("43.5"));
        f.txtFld[4]->setText(QStringLiteral("43.5"));
        f.txtFld[6]->setText(QStringLiteral("-1"));
        applyRefractionRule(f);
        f.txtFld[10]->setText(QStringLiteral("118.4"));
        Calc_IOLConst(f);
        // "3.2%1" with r = 1..3 gives 3.21, 3.22 and 3.23 in column 1. These are the values Haigis
        // needs, as the failing-formula test shows by clearing them.
        for (int r = 1; r <= 3; ++r)
            f.fgBR->setTextMatrix(r, 1, QStringLiteral("3.2%1").arg(r));
        // Choosing a formula runs the pass, so the view's "last pass" already has every input
        // above.
        f.cmbFld[5]->setCurrentText(QStringLiteral("Hoffer Q"));
    }
    // Returns one text per column. A cell without an item gives an empty string, so indexing the
    // result never dereferences a null item.
    static QStringList rowTexts(const QTableWidget* t, int row) {
        QStringList out;
        for (int c = 0; c < t->columnCount(); ++c)
            out << (t->item(row, c) ? t->item(row, c)->text() : QString());
        return out;
    }
};

TEST_F(CompareTest, ButtonSitsBesideTheFormulaListOverlappingNothing) {
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Compare");
    EXPECT_EQ(button->parentWidget(), f.fraIOLCalc);
    EXPECT_LT(button->geometry().top(), f.FraPCIOL[0]->geometry().top());
    // Only direct, visible children are checked. A hidden sibling keeps its geometry and would
    // report an overlap no user can see.
    for (QWidget* w : f.fraIOLCalc->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w == button || w->isHidden()) continue;
        EXPECT_FALSE(w->geometry().intersects(button->geometry())) << w->objectName().toStdString();
    }
}

TEST_F(CompareTest, ShowsEveryFormulaOfTheLastPassAndFollowsTheNext) {
    enterEye();
    QTest::mouseClick(button, Qt::LeftButton);
    CompareView* view = compareViewOf(f);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_FALSE(view->isModal());
    QTableWidget* pc = view->table(0);
    // There is one row per formula. Hoffer Q sits at row 4 and Haigis at row 5.
    ASSERT_EQ(pc->rowCount(), 6);
    EXPECT_EQ(view->headerLabel(0)->text(), "PC-IOL");
    EXPECT_FALSE(view->table(1)->isVisible()); // no AC-IOL constant
    // Hoffer Q, the formula in use, is marked and shows its frame's power.
    const QStringList hofferQ = rowTexts(pc, 4);
    EXPECT_TRUE(hofferQ[0].startsWith(QStringLiteral("Hoffer Q")));
    EXPECT_TRUE(hofferQ[0].contains(QStringLiteral("in use")));
    EXPECT_TRUE(pc->item(4, 1)->font().bold());
    EXPECT_EQ(hofferQ[1], f.lbl[8]->text());
    EXPECT_FALSE(rowTexts(pc, 0)[0].contains(QStringLiteral("in use")));
    // The two lenses beside the power leave the eye on either side of the desired -1.00 D.
    EXPECT_EQ(mGet_Double(hofferQ[4]) - mGet_Double(hofferQ[2]), 0.5);
    EXPECT_GE(mGet_Double(hofferQ[3]), -1.0);
    EXPECT_LT(mGet_Double(hofferQ[5]), -1.0);
    EXPECT_TRUE(view->spreadLabel(0)->text().startsWith(QStringLiteral("Spread: ")));

    // The next pass, with an AC-IOL constant and another formula, is followed while it is open.
    f.txtFld[15]->setText(QStringLiteral("115.3"));
    Calc_IOLConst(f);
    f.cmbFld[5]->setCurrentText(QStringLiteral("Haigis"));
    EXPECT_TRUE(view->table(1)->isVisible());
    EXPECT_EQ(view->headerLabel(1)->text(), "AC-IOL");
    EXPECT_TRUE(rowTexts(pc, 5)[0].contains(QStringLiteral("in use")));
    EXPECT_EQ(rowTexts(pc, 5)[1], f.lbl[8]->text());
    EXPECT_EQ(rowTexts(view->table(1), 5)[1], f.lbl[10]->text());
    orvi::test::saveScreenshot(view, "compare.png");
    EXPECT_TRUE(ui.messages.empty()) << ui.texts().join('|').toStdString();

    // A second click raises the same view.
    QTest::mouseClick(button, Qt::LeftButton);
    // Exactly one frmCompare child after the second click means the view is reused, not created
    // again.
    EXPECT_EQ(window->findChildren<QWidget*>(QStringLiteral("frmCompare")).size(), 1);
}

// With column 1 cleared and the pass rerun, Haigis has no anterior chamber depth. Its row carries
// the reason across columns 1 to 5 instead of numbers.
TEST_F(CompareTest, FailingFormulaShowsWhyAndNoNumber) {
    enterEye();
    for (int r = 1; r <= 3; ++r)
        f.fgBR->setTextMatrix(r, 1, QString());
    f.calcAvgSD();
    QTest::mouseClick(button, Qt::LeftButton);
    const QTableWidget* pc = compareViewOf(f)->table(0);
    EXPECT_EQ(pc->item(5, 1)->text(), "Haigis needs a measured anterior chamber depth (ACD)");
    EXPECT_EQ(pc->columnSpan(5, 1), 5);
}

// With nothing entered, the table is hidden and a label saying what is needed is shown instead.
TEST_F(CompareTest, BeforeAnyPowerTheViewSaysWhatItNeeds) {
    QTest::mouseClick(button, Qt::LeftButton);
    CompareView* view = compareViewOf(f);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->table(0)->isVisible());
    EXPECT_TRUE(view->findChild<QLabel*>(QStringLiteral("lblCompareEmpty"))->isVisible());
}

} // namespace
