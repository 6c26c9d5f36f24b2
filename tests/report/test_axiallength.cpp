// The axial length the formulas use, through the real window: frames captured into the real grid,
// the real pass, the chart and its printable copy, and the filed report. The box changes only when
// the readings change, a row is chosen, the operator types an axial length, or the readings are
// emptied; every other entry recomputes with the axial length it holds.
#include "calc/biometry.h"
#include "display/chartrenderer.h"
#include "display/echodetector.h"
#include "display/tracetext.h"
#include "reportfixture.h"

#include <QApplication>
#include <QTest>

namespace orvi::test {
namespace {

class AxialLengthUsed : public ReportFixture {
  protected:
    AxialLengthUsed() {
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::setActiveWindow(window.get());
        // Frames are fed straight to the chart, as the exchange does with a valid answer.
        form().lblStatus->setText(QStringLiteral("COMM Open"));
        form().bPortOpened = true;
    }

    // A "Dense Cat" eye with the lens echoes at 40 and 100 and the retina where asked.
    void frame(int retina) {
        form().bytTrace.fill(100);
        form().bytTrace[40] = 230;
        form().bytTrace[100] = 220;
        form().bytTrace[size_t(retina)] = 250;
        form().dispChart();
    }
    // Four steady frames, then ten readings of different lengths.
    void series() {
        for (int i = 0; i < 4; ++i)
            frame(300);
        for (int retina = 300; retina < 310; ++retina)
            frame(retina);
    }
    // Types into a box as the operator does, and leaves it for the patient name.
    void type(QLineEdit* box, const QString& text) {
        box->setFocus();
        box->clear();
        QTest::keyClicks(box, text);
        form().txtFld[0]->setFocus();
    }

    [[nodiscard]] QString power() const { return window->form().lbl[8]->text(); }
    // The PC-IOL power of the Holladay formula for the window's entries at an axial length.
    [[nodiscard]] QString expectedPower(const QString& al) {
        EyeInputs eye;
        eye.AL = eye.L = mGet_Double(al);
        eye.K = mGet_Double(form().lbl[5]->text());
        eye.DR = mGet_Double(form().txtFld[6]->text());
        const double a = mGet_Double(form().txtFld[10]->text());
        const LensOutcome out = computeLens(Formula::Holladay, LensKind::PC, eye, a);
        return out.ok() ? format2(out.power->P) : QStringLiteral("failed");
    }
    // The printable chart as it must look: the trace shown under the caption "ALX : " + al.
    [[nodiscard]] QImage expectedPrint(const std::vector<double>& trace, const QString& al) {
        QImage image(form().Picture2->image().size(), form().Picture2->image().format());
        ChartRenderer r(printChartColors());
        r.drawBackground(image);
        r.drawTrace(image, trace.data(), int(trace.size()));
        r.drawCaption(image, al);
        return image;
    }
    [[nodiscard]] std::vector<double> storedTrace(int row) {
        return parseStoredTrace(form().fgBR->textMatrix(row, 5), kTraceSamples);
    }
    [[nodiscard]] std::vector<double> liveTrace() {
        return std::vector<double>(form().bytTrace.begin(), form().bytTrace.begin() + kTraceSamples);
    }
    [[nodiscard]] QString reportLine() {
        generate();
        return readText(QStringLiteral("ascanReport.html"));
    }
};

TEST_F(AxialLengthUsed, StaysAsChosenUntilTheReadingsARowOrTheOperatorChangeIt) {
    MainForm& f = form();
    f.cmbFld[5]->setCurrentText(QStringLiteral("Holladay"));
    type(f.txtFld[3], QStringLiteral("43.5"));
    type(f.txtFld[4], QStringLiteral("43.5"));
    type(f.txtFld[10], QStringLiteral("118.4"));
    series();
    ASSERT_EQ(f.iReadIdx, 10);
    const QString average = f.fgBR->textMatrix(11, 4);
    const QString reading7 = f.fgBR->textMatrix(7, 4);
    ASSERT_NE(average, reading7);
    EXPECT_EQ(f.txtALX->text(), average) << "a captured reading puts the average in the box";
    EXPECT_EQ(power(), expectedPower(average));
    EXPECT_TRUE(reportLine().contains(average + QStringLiteral(" mm (average of 10)")));

    // Reading 7 chosen: its axial length is used, shown on both charts, and stays through every
    // other change: K, constant, refraction, formula, eye type, mode.
    f.fgBR->setCurrent(7, 1);
    EXPECT_EQ(f.txtALX->text(), reading7);
    EXPECT_EQ(power(), expectedPower(reading7));
    type(f.txtFld[3], QStringLiteral("44"));
    EXPECT_EQ(f.txtALX->text(), reading7) << "a change of K keeps the chosen reading";
    EXPECT_EQ(power(), expectedPower(reading7));
    type(f.txtFld[10], QStringLiteral("118.5"));
    type(f.txtFld[6], QStringLiteral("-1"));
    f.cmbFld[5]->setCurrentText(QStringLiteral("SRK/T"));
    f.cmbFld[5]->setCurrentText(QStringLiteral("Holladay"));
    f.cmbFld[2]->setCurrentText(QStringLiteral("Normal"));
    f.cmbFld[2]->setCurrentText(QStringLiteral("Dense Cat"));
    QTest::mouseClick(f.cmdCalculate, Qt::LeftButton);
    EXPECT_EQ(f.txtALX->text(), reading7);
    EXPECT_EQ(f.Picture2->image(), expectedPrint(storedTrace(7), reading7))
        << "the printable chart shows reading 7 under its own axial length";
    const QString report = reportLine();
    EXPECT_TRUE(report.contains(QStringLiteral(">") + reading7 + QStringLiteral(" mm (reading 7)<")));
    EXPECT_FALSE(report.contains(average + QStringLiteral(" mm")));

    // An axial length typed into the box and left is used from then on, and stays.
    type(f.txtALX, QStringLiteral("24"));
    EXPECT_EQ(f.txtALX->text(), "24.00");
    type(f.txtFld[4], QStringLiteral("43"));
    EXPECT_EQ(f.txtALX->text(), "24.00");
    f.txtFld[6]->clear();
    type(f.txtFld[6], QStringLiteral("0"));
    EXPECT_EQ(power(), expectedPower(QStringLiteral("24.00")));
    EXPECT_EQ(f.Picture2->image(), expectedPrint(storedTrace(7), QStringLiteral("24.00")));
    EXPECT_TRUE(reportLine().contains(QStringLiteral(">24.00 mm (entered)<")));
    // Passing through the box without typing keeps it and where it came from.
    f.txtALX->setFocus();
    f.txtFld[0]->setFocus();
    EXPECT_TRUE(reportLine().contains(QStringLiteral(">24.00 mm (entered)<")));

    // The AVG row gives the average back; so does a further frame's reading of a re-measurement.
    f.fgBR->setCurrent(11, 1);
    EXPECT_EQ(f.txtALX->text(), average);
    EXPECT_EQ(power(), expectedPower(average));
    EXPECT_TRUE(reportLine().contains(average + QStringLiteral(" mm (average of 10)")));

    // A frame that captures nothing leaves the box alone; its caption is the box's.
    f.fgBR->setCurrent(3, 1);
    const QString reading3 = f.txtALX->text();
    frame(320);
    EXPECT_EQ(f.txtALX->text(), reading3) << "the series is complete, so the frame adds no reading";
    EXPECT_EQ(f.Picture2->image(), expectedPrint(liveTrace(), reading3));
}

TEST_F(AxialLengthUsed, ClearingOrEditingAReadingGivesTheNewAverage) {
    MainForm& f = form();
    type(f.txtFld[3], QStringLiteral("43.5"));
    type(f.txtFld[4], QStringLiteral("43.5"));
    type(f.txtFld[10], QStringLiteral("118.4"));
    f.cmbFld[5]->setCurrentText(QStringLiteral("Holladay"));
    series();
    f.fgBR->setCurrent(7, 1);
    ASSERT_EQ(f.txtALX->text(), f.fgBR->textMatrix(7, 4));
    // Esc clears reading 7: the average of the nine left is used.
    int esc = 27;
    f.fgBR->keyPress(esc);
    EXPECT_TRUE(f.fgBR->textMatrix(7, 4).isEmpty());
    EXPECT_EQ(f.txtALX->text(), f.fgBR->textMatrix(11, 4));
    EXPECT_EQ(power(), expectedPower(f.txtALX->text()));
    EXPECT_TRUE(reportLine().contains(f.txtALX->text() + QStringLiteral(" mm (average of 9)")));

    // Reading 2 chosen, then reading 5 edited by hand: the new average is used.
    f.fgBR->setCurrent(2, 1);
    const QString before = f.fgBR->textMatrix(11, 4);
    f.fgBR->setTextMatrix(5, 4, QStringLiteral("25.00"));
    f.fgBR->afterEdit(5, 4);
    EXPECT_NE(f.fgBR->textMatrix(11, 4), before);
    EXPECT_EQ(f.txtALX->text(), f.fgBR->textMatrix(11, 4));
    EXPECT_EQ(power(), expectedPower(f.txtALX->text()));
}

} // namespace
} // namespace orvi::test
