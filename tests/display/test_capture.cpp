/*
 * Tests disp_chart, which looks for echoes in bytTrace and captures readings into the fgBR grid.
 * It runs on the wired fixture, so the real recalculation pass and scan control follow each frame.
 * A reading is written once four steady frames have passed. Readings fill rows 1 to 10, after
 * which the scan stops. Continuous mode keeps rewriting row 1, and manual mode needs a latched
 * foot switch. Further cases cover remeasuring a chosen row, a closed port, an empty velocity and
 * halves in the third decimal.
 */
#include "display/chartrenderer.h"
#include "display/dispchart.h"
#include "display/distances.h"
#include "display/echodetector.h"
#include "display/tracetext.h"
#include "displayfixture.h"

#include <limits>

namespace orvi::test {
namespace {

// Readings of a "Dense Cat" eye (1544 m/s, 0.0772 mm a sample) with the lens echoes at 40 and
// 100 and the retina where stated, as the grid shows them once the pass has run.
const ReadingTexts kRetina300{"3.09", "4.63", "15.44", "23.16"};
// Each reading above is a gap in samples times 0.0772: 40 gives 3.09, the 60 between the lens
// echoes 4.63, the 200 to the retina 15.44 and 300 in all 23.16. Moving the retina to 320 or 330
// adds 1.54 or 2.32 to the last two only.
const ReadingTexts kRetina320{"3.09", "4.63", "16.98", "24.70"};
const ReadingTexts kRetina330{"3.09", "4.63", "17.76", "25.48"};

class CaptureTest : public WiredFixture {
  protected:
    // Each frame also runs the pass, through the counting hook.
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            disp_chart(form);
    }
    // Compares columns 1 to 4 of the row with the reading's acd, lt, vit and al.
    void expectRow(int row, const ReadingTexts& t) const {
        EXPECT_EQ(cell(row, 1), t.acd) << "row " << row;
        EXPECT_EQ(cell(row, 2), t.lt) << "row " << row;
        EXPECT_EQ(cell(row, 3), t.vit) << "row " << row;
        EXPECT_EQ(cell(row, 4), t.al) << "row " << row;
    }
    void expectEmpty(int first, int last) const {
        for (int r = first; r <= last; ++r)
            for (int c = 1; c <= 5; ++c)
                EXPECT_TRUE(cell(r, c).isEmpty()) << "row " << r << " col " << c;
    }
    // Four frames make the trace steady and ten more fill rows 1 to 10; the assertion stops a test
    // whose series did not fill.
    void fillSeries() {
        setPhakicTrace();
        frames(4 + 10);
        ASSERT_EQ(form.iReadIdx, 10);
    }
};

// Two steady frames, three echo-free ones and two more bring the count to four with nothing
// written. The next frame writes row 1 with the 0.12 added, as 3.09 + 0.12 = 3.21, puts the trace
// as 500-comma text in column 5 and beeps once.
TEST_F(CaptureTest, WaitsForFourSteadyFramesThenWritesTheReading) {
    form.dCalibOffset = 0.12;
    setPhakicTrace();
    frames(2);
    setTrace({}); // frames without echoes neither count nor reset the steady count
    frames(3);
    setPhakicTrace();
    frames(2);
    expectEmpty(1, 10);
    EXPECT_EQ(form.iStableCnt, 4);
    EXPECT_EQ(ui.beeps, 0);

    disp_chart(form);
    expectRow(1, ReadingTexts{"3.21", "4.75", "15.56", "23.28"}); // each distance carries the 0.12
    EXPECT_EQ(cell(1, 5), traceCsv(form.bytTrace.data(), kTraceSamples));
    EXPECT_EQ(cell(1, 5).count(QLatin1Char(',')), 500);
    expectEmpty(2, 10);
    EXPECT_EQ(form.iReadIdx, 1);
    EXPECT_EQ(form.iStableCnt, 5);
    EXPECT_EQ(ui.beeps, 1);
    EXPECT_EQ(passes, 8) << "the recalculation pass follows every frame";
    EXPECT_EQ(stops, 0);
}

// The full series leaves row 11 at 23.16, row 12 at "0.00" and one stop. A further frame while
// polling beeps three times and sets the freeze button to "De-Freeze". It also clears both poll
// flags and stops again, leaving rows 1 to 10 untouched.
TEST_F(CaptureTest, SeriesOfTenStopsTheScanThenRefusesFurtherFrames) {
    fillSeries();
    for (int r = 1; r <= 10; ++r)
        expectRow(r, kRetina300);
    EXPECT_EQ(cell(11, 4), "23.16");
    EXPECT_EQ(cell(12, 4), "0.00");
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(ui.beeps, 10);

    form.bComm_Poll = form.bComm_Loop = true;
    setPhakicTrace(320);
    disp_chart(form);
    EXPECT_EQ(ui.beeps, 13);
    EXPECT_EQ(form.cmdFREEZEDE->text(), "De-Freeze");
    EXPECT_FALSE(form.bComm_Poll);
    EXPECT_FALSE(form.bComm_Loop);
    EXPECT_EQ(stops, 2);
    for (int r = 1; r <= 10; ++r)
        expectRow(r, kRetina300);
}

// Only row 4 is replaced, and the average becomes (9 x 23.16 + 24.70) / 10 = 23.314, shown as
// 23.31. iSelRow is cleared, and the frame beeps once for the capture plus the three that came
// with the stop in the full series.
TEST_F(CaptureTest, RemeasuresTheChosenRowOnly) {
    fillSeries();
    form.iSelRow = 4;
    setPhakicTrace(320);
    disp_chart(form);
    expectRow(4, kRetina320);
    for (int r : {1, 2, 3, 5, 10})
        expectRow(r, kRetina300);
    EXPECT_EQ(cell(11, 4), "23.31"); // (9 x 23.16 + 24.70) / 10
    EXPECT_EQ(form.iSelRow, 0);
    EXPECT_EQ(ui.beeps, 10 + 1 + 3);
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(form.cmdFREEZEDE->text(), "De-Freeze");
}

// With row 11 chosen, the average row and its column 5 stay as they were. The frame is handled
// like one after a full series, with three beeps.
TEST_F(CaptureTest, ChosenAverageRowIsNeverOverwritten) {
    fillSeries();
    form.iSelRow = 11;
    form.fgBR->setTextMatrix(11, 5, QStringLiteral("kept"));
    setPhakicTrace(320);
    disp_chart(form);
    EXPECT_EQ(cell(11, 5), "kept");
    EXPECT_EQ(cell(11, 4), "23.16") << "the average of the ten readings, untouched by the capture";
    for (int r = 1; r <= 10; ++r)
        expectRow(r, kRetina300);
    EXPECT_EQ(ui.beeps, 13);
}

// With the button reading "&Contineous OFF", capture starts at row 1 whatever iReadIdx held. Five
// frames give one capture and the two frames after the trace changes give two more: three beeps
// and no stop.
TEST_F(CaptureTest, ContinuousModeRewritesRowOne) {
    form.cmdContOnOff->setText(QStringLiteral("&Contineous OFF"));
    form.iReadIdx = 5;
    setPhakicTrace();
    frames(5);
    expectRow(1, kRetina300);
    setPhakicTrace(330);
    frames(2);
    expectRow(1, kRetina330);
    expectEmpty(2, 10);
    EXPECT_EQ(form.iReadIdx, 1);
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(ui.beeps, 3);
}

TEST_F(CaptureTest, ALongContinuousScanKeepsCapturing) {
    // The steady count is 16 bits wide; at its ceiling it must neither wrap nor stop captures.
    form.cmdContOnOff->setText(QStringLiteral("&Contineous OFF"));
    // Starting at the qint16 maximum, the count stays there and both frames capture, one beep
    // each.
    form.iStableCnt = std::numeric_limits<qint16>::max();
    setPhakicTrace();
    frames(2);
    EXPECT_EQ(form.iStableCnt, std::numeric_limits<qint16>::max());
    expectRow(1, kRetina300);
    EXPECT_EQ(ui.beeps, 2);
}

// A manual case: whether the foot switch is latched, whether the lens echoes are in the trace, and
// whether a reading is expected.
struct ManualCase {
    const char* name;
    bool latch;
    bool lensEchoes;
    bool captured;
};
std::ostream& operator<<(std::ostream& os, const ManualCase& c) {
    return os << c.name;
}

class ManualFreezeTest : public CaptureTest, public ::testing::WithParamInterface<ManualCase> {};

// In manual mode the count reaches four only with lens echoes or a latched switch. The latch is
// set again before the capturing frame, which clears it. A capture writes "0" for the three inner
// distances and 23.16 + 0.1 = 23.26 for al.
TEST_P(ManualFreezeTest, FootSwitchFreezesOneReading) {
    const ManualCase& c = GetParam();
    form.cmdAUTOMAN->setText(QStringLiteral("M&anual"));
    form.dCalibOffset = 0.1;
    // Quiet start (<= 75) so a latched foot switch also accepts a retina echo alone.
    if (c.lensEchoes)
        setTrace({{40, 230}, {100, 220}, {300, 250}}, 50);
    else
        setTrace({{300, 250}}, 50);
    form.bFootSwitch = c.latch;
    frames(4);
    EXPECT_EQ(form.iStableCnt, c.lensEchoes || c.latch ? 4 : 0);
    form.bFootSwitch = c.latch;
    disp_chart(form);
    EXPECT_FALSE(form.bFootSwitch);
    if (c.captured) {
        expectRow(1, ReadingTexts{"0", "0", "0", "23.26"});
        EXPECT_EQ(form.iReadIdx, 1);
        EXPECT_EQ(ui.beeps, 1);
    } else {
        expectEmpty(1, 10);
        EXPECT_EQ(form.iReadIdx, 0);
        EXPECT_EQ(ui.beeps, 0);
    }
    // The latch is consumed: the next frame captures nothing more.
    disp_chart(form);
    EXPECT_EQ(form.iReadIdx, c.captured ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Latch, ManualFreezeTest,
                         ::testing::Values(ManualCase{"LatchedWithLens", true, true, true},
                                           ManualCase{"LatchedRetinaOnly", true, false, true},
                                           ManualCase{"NotLatched", false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// With the status not "COMM Open", no frame captures, the count stays 0 and no pass runs. The
// chart is still drawn, with green at sample 300 and value 270, and txtALX shows the "22.50" of
// the current row 3.
TEST_F(CaptureTest, ClosedPortDrawsButNeverCaptures) {
    form.lblStatus->setText(QStringLiteral("  COMM Close "));
    form.fgBR->setTextMatrix(3, 4, QStringLiteral("22.50"));
    form.fgBR->setCurrent(3, 1);
    passes = 0;
    setPhakicTrace();
    frames(6);
    expectEmpty(1, 2);
    EXPECT_EQ(form.iStableCnt, 0);
    EXPECT_EQ(passes, 0);
    EXPECT_EQ(form.txtALX->text(), "22.50");
    const QImage img = screen();
    EXPECT_EQ(img.pixelColor(ChartRenderer::toPixel(img.size(), 300, 270)), QColor(0, 255, 0));
}

// With "Manual" chosen and no velocity typed, every distance comes out as the offset alone: 0.30.
TEST_F(CaptureTest, EmptyVelocityGivesCalibrationOffsetOnly) {
    form.cmbFld[2]->setCurrentText(QStringLiteral("Manual"));
    form.dCalibOffset = 0.3;
    setPhakicTrace();
    frames(5);
    expectRow(1, ReadingTexts{"0.30", "0.30", "0.30", "0.30"});
}

// Readings that fall on an exact half in the third decimal, at the velocities where that is
// common: written, averaged and carried into txtALX, each goes to the even neighbour.
struct HalfCase {
    // Typed into txtFld[9] with "Manual" chosen.
    const char* velocity;
    int retina;
    const char* captured; // as the capture writes it
    const char* shown;    // after the pass
};
std::ostream& operator<<(std::ostream& os, const HalfCase& c) {
    return os << c.velocity << "_" << c.retina;
}

class HalfReadingTest : public CaptureTest, public ::testing::WithParamInterface<HalfCase> {};

// With the hook removed, five frames leave the raw three-decimal capture in row 1, e.g. 23.205 for
// 1547 at 300. The pass then rounds row 1, the average and txtALX to 23.20. The next frame
// captures and passes at once, and row 2 agrees while row 12 stays "0.00".
TEST_P(HalfReadingTest, CapturedHalfGoesToTheEvenNeighbour) {
    const HalfCase& c = GetParam();
    form.cmbFld[2]->setCurrentText(QStringLiteral("Manual"));
    form.txtFld[9]->setText(QString::fromLatin1(c.velocity));
    setPhakicTrace(c.retina);
    // First the capture alone, then the pass over what it wrote.
    const auto pass = form.hooks.calcAvgSD;
    form.hooks.calcAvgSD = nullptr;
    frames(5);
    ASSERT_EQ(cell(1, 4), c.captured);
    form.hooks.calcAvgSD = pass;
    form.calcAvgSD();
    EXPECT_EQ(cell(1, 4), c.shown);
    EXPECT_EQ(cell(11, 4), c.shown);
    EXPECT_EQ(form.txtALX->text(), c.shown);
    // A second reading of the same eye, captured and passed in one frame, averages alike.
    disp_chart(form);
    EXPECT_EQ(cell(2, 4), c.shown);
    EXPECT_EQ(cell(11, 4), c.shown);
    EXPECT_EQ(cell(12, 4), "0.00");
}

INSTANTIATE_TEST_SUITE_P(
    Velocities, HalfReadingTest,
    ::testing::Values(HalfCase{"1527", 300, "22.905", "22.90"}, HalfCase{"1527", 500, "38.175", "38.18"},
                      HalfCase{"1547", 300, "23.205", "23.20"}, HalfCase{"1547", 500, "38.675", "38.68"},
                      HalfCase{"1621", 300, "24.315", "24.32"}, HalfCase{"1689", 500, "42.225", "42.22"},
                      HalfCase{"1532", 225, "17.235", "17.24"}, HalfCase{"1532", 275, "21.065", "21.06"},
                      HalfCase{"1548", 275, "21.285", "21.28"}, HalfCase{"1548", 325, "25.155", "25.16"},
                      HalfCase{"1548", 475, "36.765", "36.76"}),
    [](const auto& info) {
        // Names each instance by velocity and retina, such as 1547_300.
        return std::string(info.param.velocity) + "_" + std::to_string(info.param.retina);
    });

} // namespace
} // namespace orvi::test
