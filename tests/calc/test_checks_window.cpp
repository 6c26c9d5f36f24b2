// The validation findings on the real window: after scans of model eyes from the scanner
// simulator on a pseudo-terminal, after typed entries, and after readings are cleared.
#include "app/frmpatn.h"
#include "calc/calcpass.h"
#include "qstringprint.h"
#include "support/recordingui.h"
#include "support/tempfolder.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace orvi {
namespace {

const QColor kHighest(171, 16, 44);
const QColor kLowest(21, 106, 15);

class WindowChecks : public ::testing::Test {
  protected:
    void TearDown() override {
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            sim.waitForFinished(5000);
        }
    }

    QColor baseOf(const QLineEdit* box) const { return box->palette().color(QPalette::Base); }

    // Types a field's text and leaves it, as the operator does.
    void enter(int index, const QString& text) {
        f.txtFld[size_t(index)]->setText(text);
        txtFld_Validate(f, index);
    }

    void startSimulator(const QString& al) {
        const QString link = folder.file(QStringLiteral("COM1"));
        sim.start(QStringLiteral(ASCAN_SIM_PATH),
                  {QStringLiteral("--link"), link, QStringLiteral("--eye"), QStringLiteral("Dense Cat"),
                   QStringLiteral("--al"), al, QStringLiteral("--jitter"), QStringLiteral("0"),
                   QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("--baud"),
                   QStringLiteral("230400")});
        ASSERT_TRUE(sim.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(link).isSymLink(); }, 5000)) << "simulator link";
        f.cmbBaudRate->setEditText(QStringLiteral("230400"));
    }

    // A whole series: ten readings, after which the scan stops by itself.
    void scanSeries() {
        f.cmdStartComm->click();
        ASSERT_EQ(f.cmdStartComm->text(), "&Stop Scan");
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return f.cmdStartComm->text() == QLatin1String("&Start Scan"); }, 30000))
            << "the scan ends after ten readings";
        ASSERT_EQ(f.iReadIdx, 10);
        ASSERT_TRUE(ui.messages.empty()) << ui.texts().join(QLatin1Char('|')).toStdString();
    }

    int markedCells() const {
        int n = 0;
        for (int r = 0; r < f.fgBR->rows(); ++r)
            for (int c = 0; c < f.fgBR->cols(); ++c)
                n += f.fgBR->cellMarker(r, c).isSet() ? 1 : 0;
        return n;
    }

    // Under a real X server (ORVI_SCREENSHOT_DIR set, QT_QPA_PLATFORM=xcb) the screen is saved.
    void screenshot(const char* name) {
        const QString dir = qEnvironmentVariable("ORVI_SCREENSHOT_DIR");
        if (dir.isEmpty()) return;
        window->show();
        window->move(0, 0);
        window->raise();
        QTest::qWait(300);
        QScreen* screen = QGuiApplication::primaryScreen();
        const QRect frame = window->frameGeometry();
        screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
            .save(dir + QLatin1Char('/') + QString::fromLatin1(name));
    }

    test::TempProgramFolder folder;
    test::RecordingUi ui;
    std::unique_ptr<frmPatn> window = std::make_unique<frmPatn>();
    MainForm& f = window->form();
    const QColor ownBase = baseOf(f.txtALX);
    QProcess sim;
};

TEST_F(WindowChecks, LongEyeFromTheScannerIsFlaggedUntilItsReadingsGo) {
    startSimulator(QStringLiteral("27"));
    f.txtFld[0]->setText(QStringLiteral("Long Eye"));
    enter(3, QStringLiteral("44.75"));
    enter(4, QStringLiteral("42"));
    enter(10, QStringLiteral("118.4"));
    enter(15, QStringLiteral("115.3"));
    scanSeries();

    // The model eye measures 27 mm within a sample's length.
    const QString line = f.lblChecks->text();
    const QRegularExpression expected(
        QStringLiteral("^Check: AL 2[67]\\.\\d\\d mm > 26\\.60; K1\u2212K2 2\\.75 D > 2\\.50"
                       "(; formulas disagree by \\d\\.\\d\\d D)?$"));
    EXPECT_TRUE(expected.match(line).hasMatch()) << line.toStdString();
    EXPECT_NE(baseOf(f.txtALX), ownBase);
    EXPECT_TRUE(f.txtALX->toolTip().startsWith(QStringLiteral("Look again: AL 2")));
    EXPECT_TRUE(f.txtFld[3]->toolTip().startsWith(QStringLiteral("Look again: K1\u2212K2 2.75 D > 2.50")));
    // The numbers are those of a scan without checks: the results are computed as always.
    EXPECT_NE(f.lbl[8]->text(), QStringLiteral("00.00"));
    // Equal readings: nothing about the series, and the grid's own marking is untouched.
    EXPECT_EQ(markedCells(), 0);
    EXPECT_EQ(f.fgBR->cellStyle(1, 4).fore, kLowest);
    screenshot("checks-flagged.png");

    // The eye switch empties the readings and entries: the findings go with them.
    f.cmdEye->click();
    ASSERT_EQ(f.fgBR->textMatrix(1, 4), QString());
    EXPECT_EQ(f.lblChecks->text(), QString());
    EXPECT_EQ(f.lblChecks->toolTip(), QString());
    EXPECT_EQ(baseOf(f.txtALX), ownBase);
    EXPECT_EQ(f.txtALX->toolTip(), QStringLiteral("Enter here the Axial Length for manual calculation"));
    EXPECT_EQ(f.txtFld[3]->toolTip(),
              QStringLiteral("Enter Keratometry reading K1 for selected eye in mm or diaptor"));
}

// Haigis with the constants it derives from the A-constant lies about 1 D above the other
// formulas on an eye of usual length with a deep chamber; this eye's measured ACD takes the
// spread just over 1.00 D, which is the one finding. Everything else is within the usual ranges.
TEST_F(WindowChecks, NormalEyeFromTheScannerShowsOnlyTheFormulaSpread) {
    startSimulator(QStringLiteral("23.40"));
    f.txtFld[0]->setText(QStringLiteral("Normal Eye"));
    enter(3, QStringLiteral("43.5"));
    enter(4, QStringLiteral("44"));
    enter(10, QStringLiteral("118.4"));
    enter(15, QStringLiteral("115.3"));
    scanSeries();

    EXPECT_EQ(f.lblChecks->text(), QStringLiteral("Check: formulas disagree by 1.10 D"));
    EXPECT_EQ(markedCells(), 0);
    for (QLineEdit* box : f.txtFld)
        EXPECT_FALSE(box->property("orviChecksMark").isValid()) << box->objectName().toStdString();
    EXPECT_EQ(baseOf(f.txtALX), ownBase);
    EXPECT_NE(f.lbl[8]->text(), QStringLiteral("00.00"));
    screenshot("checks-normal.png");
}

TEST_F(WindowChecks, KeratometryFindingGoesWhenTheEntryIsCorrected) {
    f.bPortOpened = true;
    const QString ownTip = f.txtFld[3]->toolTip();
    const QColor own = baseOf(f.txtFld[3]);
    enter(3, QStringLiteral("8.3")); // 40.66 D
    enter(4, QStringLiteral("8.3"));
    EXPECT_EQ(f.lblChecks->text(), QStringLiteral("Check: K 40.66 D < 41.00"));
    EXPECT_EQ(f.txtFld[3]->toolTip(), QStringLiteral("Look again: K 40.66 D < 41.00\n\n") + ownTip);
    EXPECT_NE(baseOf(f.txtFld[4]), own);
    EXPECT_EQ(f.lbl[5]->text(), QStringLiteral("40.66")); // the value itself is not touched

    enter(3, QStringLiteral("7.8")); // 43.27 D: the mean is usual, the astigmatism is not
    EXPECT_EQ(f.lblChecks->text(), QStringLiteral("Check: K1\u2212K2 2.61 D > 2.50"));
    enter(4, QStringLiteral("7.8"));
    EXPECT_EQ(f.lblChecks->text(), QString());
    EXPECT_EQ(f.txtFld[3]->toolTip(), ownTip);
    EXPECT_EQ(baseOf(f.txtFld[3]), own);
    EXPECT_EQ(baseOf(f.txtFld[4]), own);
}

TEST_F(WindowChecks, CellFramesLeaveTheHighestAndLowestColoursVisible) {
    f.bPortOpened = true;
    const char* series[][4] = {{"3.10", "4.50", "15.70", "23.30"},
                               {"3.10", "4.50", "15.80", "23.40"},
                               {"3.10", "4.50", "16.00", "23.60"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            f.fgBR->setTextMatrix(r + 1, c + 1, QString::fromLatin1(series[r][c]));
    f.calcAvgSD();
    EXPECT_EQ(f.lblChecks->text(),
              QStringLiteral("Check: AL SD 0.15 mm > 0.10; AL max\u2212min 0.30 mm > 0.20"));
    EXPECT_TRUE(f.fgBR->cellMarker(3, 4).isSet());
    EXPECT_TRUE(f.fgBR->cellMarker(1, 4).isSet());
    EXPECT_TRUE(f.fgBR->cellMarker(12, 4).isSet());
    EXPECT_EQ(f.fgBR->cellMarker(3, 4).toolTip, QStringLiteral("Look again: AL max\u2212min 0.30 mm > 0.20"));
    EXPECT_EQ(f.fgBR->cellStyle(3, 4).fore, kHighest);
    EXPECT_EQ(f.fgBR->cellStyle(1, 4).fore, kLowest);
    EXPECT_TRUE(f.fgBR->cellStyle(3, 4).bold);

    // On screen: the frame runs along the cell's edge and the text keeps the highest colour.
    auto* table = window->findChild<QTableWidget*>(QStringLiteral("fgBR"));
    ASSERT_NE(table, nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    table->clearSelection();
    table->setCurrentCell(-1, -1);
    const QRect cell = table->visualRect(table->model()->index(3, 4));
    const QImage image = table->viewport()->grab().toImage();
    const QColor edge = image.pixelColor(cell.left() + 1, cell.center().y());
    EXPECT_GT(edge.red(), 200);
    EXPECT_GT(edge.green(), 100);
    EXPECT_LT(edge.blue(), 60);
    bool highestText = false;
    for (int x = cell.left() + 4; x < cell.right() - 3; ++x)
        for (int y = cell.top() + 4; y < cell.bottom() - 3; ++y) {
            const QColor p = image.pixelColor(x, y);
            highestText = highestText || (p.red() > 120 && p.green() < 70 && p.blue() < 90 && p.red() < 220);
        }
    EXPECT_TRUE(highestText) << "the highest reading's colour shows inside its frame";

    // Clearing the highest reading with Esc: the series is steady again, the frames go.
    f.fgBR->setCurrent(3, 1);
    int esc = 27;
    f.fgBR->keyPress(esc);
    EXPECT_EQ(f.fgBR->textMatrix(3, 4), QString());
    EXPECT_EQ(f.lblChecks->text(), QString());
    EXPECT_EQ(markedCells(), 0);
    EXPECT_EQ(f.fgBR->cellMarker(3, 4).toolTip, QString());
}

TEST_F(WindowChecks, ZeroReadingsWithAnEmptyManualVelocityAreImplausible) {
    f.bPortOpened = true;
    f.cmbFld[2]->setCurrentText(QStringLiteral("Manual"));
    for (int r = 1; r <= 10; ++r)
        for (int c = 1; c <= 4; ++c)
            f.fgBR->setTextMatrix(r, c, QStringLiteral("0.00"));
    f.calcAvgSD();
    EXPECT_EQ(f.lblChecks->text(),
              QStringLiteral("Check: ACD 0.00 mm \u2264 0 (10 readings); LT 0.00 mm \u2264 0 (10 readings); "
                             "VIT 0.00 mm \u2264 0 (10 readings); AL 0.00 mm \u2264 0 (10 readings); "
                             "Avg velocity 0 m/s < 1000"));
    EXPECT_EQ(f.lblChecks->palette().color(QPalette::WindowText), QColor(190, 0, 0));
    EXPECT_EQ(markedCells(), 40);
    EXPECT_TRUE(f.txtFld[9]->toolTip().startsWith(QStringLiteral("Implausible: Avg velocity 0 m/s < 1000")));
    // Five findings, every one of them on the window without the tooltip.
    const QRect room = f.lblChecks->contentsRect();
    EXPECT_LE(f.lblChecks->fontMetrics()
                  .boundingRect(QRect(QPoint(0, 0), room.size()), Qt::TextWordWrap, f.lblChecks->text())
                  .height(),
              room.height());
    screenshot("checks-implausible.png");

    enter(9, QStringLiteral("1550"));
    EXPECT_FALSE(f.lblChecks->text().contains(QStringLiteral("velocity")));
    EXPECT_EQ(f.txtFld[9]->toolTip(), QString());
}

TEST_F(WindowChecks, FindingsShowWithoutAPortEverOpened) {
    ASSERT_FALSE(f.bPortOpened);
    enter(3, QStringLiteral("30"));
    enter(4, QStringLiteral("30"));
    EXPECT_NE(f.lblChecks->text(), QString());
    EXPECT_NE(f.txtFld[3]->toolTip(),
              QStringLiteral("Enter Keratometry reading K1 for selected eye in mm or diaptor"));
}

// The strip under the IOL frame holds the findings on up to three lines, then the link status,
// the foot-switch sign, the no-answer sign, the frame header's numbers and the logo: none of them
// overlaps another or a control beside the strip, shown or not.
TEST_F(WindowChecks, FindingsAndTheLinkStatusShareTheStripOverlappingNothing) {
    QLabel* line = window->findChild<QLabel*>(QStringLiteral("lblChecks"));
    ASSERT_EQ(line, f.lblChecks);
    ASSERT_EQ(line->parentWidget(), f.fraMain);
    auto* noAnswer = window->findChild<QLabel*>(QStringLiteral("lblNoAnswer"));
    ASSERT_NE(noAnswer, nullptr);
    const QRect g = line->geometry();
    EXPECT_GT(g.top(), f.fraIOLCalc->geometry().bottom());
    EXPECT_GE(g.left(), f.fraIOLCalc->geometry().left());
    EXPECT_LE(g.right(), f.fraIOLCalc->geometry().right());
    EXPECT_GE(line->contentsRect().height(), 3 * line->fontMetrics().lineSpacing()) << "three lines";

    // The designed texts of the strip fit where they stand.
    const std::pair<QLabel*, QString> texts[] = {
        {f.lblStatus, QStringLiteral("COMM Close")},
        {f.lblFS, QStringLiteral("FS ON")},
        {f.lblPos, QStringLiteral("255\r\n255\r\n255\r\n255")},
        {f.Image1, f.Image1->text()},
        {noAnswer, QStringLiteral("No answer from the scanner on /dev/ttyUSB0")}};
    for (const auto& [label, text] : texts) {
        const QRect need = label->fontMetrics().boundingRect(
            QRect(QPoint(0, 0), label->contentsRect().size()), Qt::TextWordWrap, text);
        EXPECT_LE(need.width(), label->contentsRect().width()) << label->objectName().toStdString();
        EXPECT_LE(need.height(), label->contentsRect().height()) << label->objectName().toStdString();
    }

    // Every control of the strip, and every control beside it.
    const QRect strip(f.fraIOLCalc->x(), f.fraIOLCalc->geometry().bottom() + 1, f.fraIOLCalc->width(),
                      f.cmdStartComm->y() - f.fraIOLCalc->geometry().bottom() - 1);
    const QList<QWidget*> all = f.fraMain->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* a : all) {
        if (!a->geometry().intersects(strip) || a == f.FraCommunicationSettings) continue;
        EXPECT_TRUE(strip.contains(a->geometry())) << a->objectName().toStdString();
        for (QWidget* b : all) {
            if (b == a || b == f.FraCommunicationSettings ||
                (b->isHidden() && !b->geometry().intersects(strip)))
                continue;
            EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                << a->objectName().toStdString() << " / " << b->objectName().toStdString();
        }
    }
}

} // namespace
} // namespace orvi
