#include "display/chartrenderer.h"
#include "display/dispchart.h"
#include "display/distances.h"
#include "display/echodetector.h"
#include "display/tracetext.h"
#include "displayfixture.h"

#include <limits>

namespace orvi::test {
namespace {

class CaptureTest : public DisplayFixture {
  protected:
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            disp_chart(form);
    }
    [[nodiscard]] ReadingTexts expected(int retina = 300) const {
        return readingDistances(QStringLiteral("Dense Cat"), 40, 100, retina, pitchForVelocity(1544),
                                form.dCalibOffset);
    }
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
    void fillSeries() {
        setPhakicTrace();
        frames(4 + 10);
        ASSERT_EQ(form.iReadIdx, 10);
    }
};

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
    expectRow(1, expected());
    EXPECT_EQ(cell(1, 5), traceCsv(form.bytTrace.data(), kTraceSamples));
    EXPECT_EQ(cell(1, 5).count(QLatin1Char(',')), 500);
    expectEmpty(2, 10);
    EXPECT_EQ(form.iReadIdx, 1);
    EXPECT_EQ(form.iStableCnt, 5);
    EXPECT_EQ(ui.beeps, 1);
    EXPECT_EQ(passes, 8) << "the recalculation pass follows every frame";
    EXPECT_EQ(stops, 0);
}

TEST_F(CaptureTest, SeriesOfTenStopsTheScanThenRefusesFurtherFrames) {
    fillSeries();
    for (int r = 1; r <= 10; ++r)
        expectRow(r, expected());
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
        expectRow(r, expected());
}

TEST_F(CaptureTest, RemeasuresTheChosenRowOnly) {
    fillSeries();
    form.iSelRow = 4;
    setPhakicTrace(320);
    disp_chart(form);
    expectRow(4, expected(320));
    for (int r : {1, 2, 3, 5, 10})
        expectRow(r, expected());
    EXPECT_EQ(form.iSelRow, 0);
    EXPECT_EQ(ui.beeps, 10 + 1 + 3);
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(form.cmdFREEZEDE->text(), "De-Freeze");
}

TEST_F(CaptureTest, ChosenAverageRowIsNeverOverwritten) {
    fillSeries();
    form.iSelRow = 11;
    form.fgBR->setTextMatrix(11, 4, QStringLiteral("23.00"));
    disp_chart(form);
    EXPECT_EQ(cell(11, 4), "23.00");
    EXPECT_TRUE(cell(11, 5).isEmpty());
    EXPECT_EQ(ui.beeps, 13);
}

TEST_F(CaptureTest, ContinuousModeRewritesRowOne) {
    form.cmdContOnOff->setText(QStringLiteral("&Contineous OFF"));
    form.iReadIdx = 5;
    setPhakicTrace();
    frames(5);
    expectRow(1, expected());
    setPhakicTrace(330);
    frames(2);
    expectRow(1, expected(330));
    expectEmpty(2, 10);
    EXPECT_EQ(form.iReadIdx, 1);
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(ui.beeps, 3);
}

TEST_F(CaptureTest, ALongContinuousScanKeepsCapturing) {
    // The steady count is 16 bits wide; at its ceiling it must neither wrap nor stop captures.
    form.cmdContOnOff->setText(QStringLiteral("&Contineous OFF"));
    form.iStableCnt = std::numeric_limits<qint16>::max();
    setPhakicTrace();
    frames(2);
    EXPECT_EQ(form.iStableCnt, std::numeric_limits<qint16>::max());
    expectRow(1, expected());
    EXPECT_EQ(ui.beeps, 2);
}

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
        expectRow(1, axialLengthOnly(300, pitchForVelocity(1544), 0.1));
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

TEST_F(CaptureTest, EmptyVelocityGivesCalibrationOffsetOnly) {
    form.cmbFld[2]->setCurrentText(QStringLiteral("Manual"));
    form.dCalibOffset = 0.3;
    setPhakicTrace();
    frames(5);
    expectRow(1, ReadingTexts{"0.3", "0.3", "0.3", "0.3"});
}

} // namespace
} // namespace orvi::test
