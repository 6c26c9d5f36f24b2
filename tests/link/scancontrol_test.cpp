/*
 * Tests the window's scan controls by clicking its buttons on a MainForm that has a memory grid
 * and a ScannerLink installed over a fake serial port. The controls covered are start/stop,
 * freeze/de-freeze, the continuous and auto/manual mode buttons, and the sample-trace button.
 * Button captions carry the mode and freeze state, so the tests set them and read them back. The
 * pacing timer never runs on its own: each test steps it by calling Timer2_Timer. Requests are
 * counted from the writes the fake port records.
 */
#include "link/linkwiring.h"
#include "link/scancontrol.h"
#include "link/scannerlink.h"
#include "linktestutil.h"
#include "model/mainform.h"
#include "support/fakeserialport.h"
#include "support/recordingui.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace orvi;
using orvi::test::FakeSerialPort;

namespace {

class ScanControlTest : public ::testing::Test {
  protected:
    // The line settings go in first, then the link is installed over a fake port; the helper fills
    // in the port pointer and returns the link that the tests drive.
    void SetUp() override {
        orvi::test::setDefaultLine(form);
        link = orvi::test::installOnFakePort(form, port);
    }
    // Puts visible results everywhere a start may clear them, for example "1.3" in every column 1
    // to 5 of row 3. Every row of each fgIOL1 grid gets "x", header row included, so a test can
    // tell which rows a start leaves.
    void fillOldResults() {
        for (int r = 1; r <= 10; ++r)
            for (int c = 1; c <= 5; ++c)
                form.fgBR->setTextMatrix(r, c, QStringLiteral("1.%1").arg(r));
        form.txtALX->setText(QStringLiteral("23.10"));
        for (Grid* g : form.fgIOL1)
            for (int r = 0; r < g->rows(); ++r)
                for (int c = 0; c < 2; ++c)
                    g->setTextMatrix(r, c, QStringLiteral("x"));
    }
    // One request goes out as eight single-byte writes, so 16 recorded writes count as 2 requests.
    int requestsSent() const { return int(port->writes.size()) / 8; }
    QString scan() const { return form.cmdStartComm->text(); }
    QString freeze() const { return form.cmdFREEZEDE->text(); }

    // Declared before the form, so it is built first and destroyed last.
    test::RecordingUi ui;
    MainForm form{MainForm::GridKind::Memory};
    FakeSerialPort* port = nullptr;
    ScannerLink* link = nullptr;
};

// In series mode a start resets the read index, the chosen row, the stable count and the
// foot-switch latch, and clears the earlier readings. No request goes out until the pacing timer
// fires.
TEST_F(ScanControlTest, StartInSeriesModeClearsOldResultsAndPolls) {
    fillOldResults();
    form.iReadIdx = 7;
    form.iSelRow = 4;
    form.iStableCnt = 9;
    form.bFootSwitch = true;
    form.cmdStartComm->click();
    EXPECT_EQ(scan(), QStringLiteral("&Stop Scan"));
    EXPECT_EQ(freeze(), QStringLiteral("&De-Freeze"));
    EXPECT_TRUE(form.bComm_Poll && form.bComm_Loop);
    EXPECT_EQ(form.iReadIdx, 0);
    EXPECT_EQ(form.iSelRow, 0);
    EXPECT_EQ(form.iStableCnt, 0);
    EXPECT_FALSE(form.bFootSwitch);
    for (int r = 1; r <= 10; ++r)
        for (int c = 1; c <= 5; ++c)
            ASSERT_TRUE(form.fgBR->textMatrix(r, c).isEmpty()) << r << "," << c;
    // Column 0 holds row numbers and row 11 is the AVG row; the start clears neither of them.
    EXPECT_EQ(form.fgBR->textMatrix(1, 0), QStringLiteral("1")) << "row numbers stay";
    EXPECT_EQ(form.fgBR->textMatrix(11, 1), QStringLiteral("0.00")) << "AVG row stays";
    EXPECT_TRUE(form.txtALX->text().isEmpty());
    for (Grid* g : form.fgIOL1) {
        EXPECT_EQ(g->textMatrix(0, 0), QStringLiteral("x")) << "header row stays";
        for (int r = 1; r < g->rows(); ++r)
            EXPECT_TRUE(g->textMatrix(r, 0).isEmpty() && g->textMatrix(r, 1).isEmpty()) << r;
    }
    EXPECT_TRUE(link->loopRunning());
    link->Timer2_Timer();
    EXPECT_EQ(requestsSent(), 1);
}

// One click turns the caption to "&Contineous OFF", which is continuous mode; a start in that mode
// keeps every earlier reading.
TEST_F(ScanControlTest, StartInContinuousModeKeepsOldResults) {
    fillOldResults();
    form.cmdContOnOff->click();
    ASSERT_EQ(form.cmdContOnOff->text(), QStringLiteral("&Contineous OFF"));
    form.cmdStartComm->click();
    EXPECT_EQ(form.fgBR->textMatrix(3, 4), QStringLiteral("1.3"));
    EXPECT_EQ(form.txtALX->text(), QStringLiteral("23.10"));
    EXPECT_EQ(form.fgIOL1[1]->textMatrix(5, 1), QStringLiteral("x"));
}

// Stopping closes the port and leaves the loop idling, so five more ticks send nothing and the
// port is still opened only once.
TEST_F(ScanControlTest, StopClosesThePortAndNoRequestFollows) {
    form.cmdStartComm->click();
    link->Timer2_Timer();
    ASSERT_TRUE(port->isOpen());
    form.cmdStartComm->click();
    EXPECT_EQ(scan(), QStringLiteral("&Start Scan"));
    EXPECT_FALSE(form.bComm_Poll);
    EXPECT_FALSE(port->isOpen());
    EXPECT_FALSE(link->exchangeActive()) << "the wait ends with the port";
    for (int i = 0; i < 5; ++i)
        link->Timer2_Timer();
    EXPECT_EQ(requestsSent(), 1);
    EXPECT_EQ(port->opens, 1);
    EXPECT_TRUE(link->loopRunning()) << "stopping leaves the loop idling";
    // A later start picks the idle loop up again.
    form.cmdStartComm->click();
    link->Timer2_Timer();
    EXPECT_EQ(requestsSent(), 2);
}

// Polling is on after the start, so the four clicks flip it off, on, off, on. Only the last flip
// lets a tick send, giving 0 requests and then 1.
TEST_F(ScanControlTest, FreezeAndDefreezeFollowTheCaptions) {
    form.cmdStartComm->click();
    // Right after a start the button reads "&De-Freeze": the first click resumes (re-arms).
    form.fgBR->setCurrent(0, 0);
    form.cmdFREEZEDE->click();
    EXPECT_EQ(freeze(), QStringLiteral("&Freeze"));
    EXPECT_FALSE(form.bComm_Poll) << "row 0 in series mode: the poll flag is only toggled";
    form.cmdFREEZEDE->click();
    EXPECT_EQ(freeze(), QStringLiteral("De-&Freeze"));
    EXPECT_TRUE(form.bComm_Poll);
    form.cmdFREEZEDE->click();
    EXPECT_EQ(freeze(), QStringLiteral("&Freeze"));
    EXPECT_FALSE(form.bComm_Poll);
    link->Timer2_Timer();
    link->Timer2_Timer();
    EXPECT_EQ(requestsSent(), 0) << "frozen: no requests";
    form.cmdFREEZEDE->click();
    EXPECT_EQ(freeze(), QStringLiteral("De-&Freeze"));
    EXPECT_TRUE(form.bComm_Poll);
    link->Timer2_Timer();
    EXPECT_EQ(requestsSent(), 1);
}

// The caption "De-Freeze" has no ampersand and polling and the loop are off, which stands for a
// finished series. Grid row 4 is current, so that row is cleared and measured again while rows 3
// and 5 keep their values.
TEST_F(ScanControlTest, DefreezeInSeriesModeReopensTheChosenRow) {
    fillOldResults();
    // The label of the chosen row is filled so the test can see the de-freeze empty it.
    form.lbl[4]->setText(QStringLiteral("23.40"));
    // The series is complete and the scan has ended.
    form.cmdFREEZEDE->setText(QStringLiteral("De-Freeze"));
    form.bComm_Poll = false;
    form.bComm_Loop = false;
    form.fgBR->setCurrent(4, 1);
    form.cmdFREEZEDE->click();
    EXPECT_EQ(freeze(), QStringLiteral("&Freeze"));
    EXPECT_EQ(form.iSelRow, 4);
    for (int c = 1; c <= 5; ++c)
        EXPECT_TRUE(form.fgBR->textMatrix(4, c).isEmpty()) << c;
    EXPECT_EQ(form.fgBR->textMatrix(3, 4), QStringLiteral("1.3"));
    EXPECT_EQ(form.fgBR->textMatrix(5, 5), QStringLiteral("1.5"));
    EXPECT_TRUE(form.lbl[4]->text().isEmpty());
    EXPECT_TRUE(form.bAverageToALX) << "the axial length used becomes the average of the readings left";
    EXPECT_TRUE(form.bComm_Poll && form.bComm_Loop);
    EXPECT_TRUE(link->loopRunning());
    EXPECT_EQ(scan(), QStringLiteral("&Start Scan")) << "the re-measurement runs under the old caption";
    link->Timer2_Timer();
    EXPECT_EQ(requestsSent(), 1);
}

// In continuous mode a de-freeze resumes polling and drops the chosen row 6 back to 0.
TEST_F(ScanControlTest, DefreezeInContinuousModeResumesWithoutARow) {
    form.cmdContOnOff->click();
    form.cmdFREEZEDE->setText(QStringLiteral("De-&Freeze"));
    form.iSelRow = 6;
    form.fgBR->setCurrent(6, 1);
    form.cmdFREEZEDE->click();
    EXPECT_EQ(form.iSelRow, 0);
    EXPECT_TRUE(form.bComm_Poll && form.bComm_Loop);
    EXPECT_TRUE(link->loopRunning());
}

TEST_F(ScanControlTest, ModeButtonsToggleTheirCaptions) {
    form.iSelRow = 3;
    form.cmdContOnOff->click();
    EXPECT_EQ(form.cmdContOnOff->text(), QStringLiteral("&Contineous OFF"));
    EXPECT_EQ(form.iSelRow, 0) << "switching to continuous forgets the chosen row";
    form.iSelRow = 3;
    form.cmdContOnOff->click();
    EXPECT_EQ(form.cmdContOnOff->text(), QStringLiteral("&Contineous ON"));
    EXPECT_EQ(form.iSelRow, 3);

    // The latch is set beforehand to show that the auto/manual button never changes it.
    form.bFootSwitch = true;
    form.cmdAUTOMAN->click();
    EXPECT_EQ(form.cmdAUTOMAN->text(), QStringLiteral("M&anual"));
    form.cmdAUTOMAN->click();
    EXPECT_EQ(form.cmdAUTOMAN->text(), QStringLiteral("&Auto"));
    EXPECT_TRUE(form.bFootSwitch) << "the latch follows the frames, not the button";
}

// stopScan and freezeClick are called directly, as code outside the buttons would. The stop takes
// effect even though the caption already reads "&Start Scan".
TEST_F(ScanControlTest, HooksReachTheStopBranchAndTheFreezeButton) {
    form.cmdStartComm->click();
    link->Timer2_Timer();
    // The capture ends a re-measurement while the caption still reads "&Start Scan".
    form.cmdStartComm->setText(QStringLiteral("&Start Scan"));
    form.stopScan();
    EXPECT_FALSE(form.bComm_Poll);
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(scan(), QStringLiteral("&Start Scan"));

    form.cmdFREEZEDE->setText(QStringLiteral("&Freeze"));
    form.freezeClick();
    EXPECT_EQ(freeze(), QStringLiteral("De-&Freeze"));
}

// A stopped scan leaves the loop resting with its pacing timer off. A click on a button that
// reads "&Freeze" toggles polling back on without starting the loop, and the loop must notice,
// as it did when it woke every 10 ms; so must the series-mode de-freeze with no reading row.
TEST_F(ScanControlTest, PollingSwitchedOnByTheFreezeToggleReachesTheRestingLoop) {
    // Row 1 is a reading row. Row 11 is the AVG row, so "De-&Freeze" there is the series-mode
    // de-freeze with no reading row to reopen.
    struct Case {
        const char* caption;
        int gridRow;
    } cases[] = {{"&Freeze", 1}, {"De-&Freeze", 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        // One full exchange and then a stop, so the next tick finds polling off and lets the loop
        // rest with Timer2 inactive.
        form.cmdStartComm->click();
        link->Timer2_Timer();
        port->deliver(orvi::test::makeFrame());
        form.cmdStartComm->click(); // stop
        link->Timer2_Timer();
        ASSERT_FALSE(form.Timer2->isActive());
        const int before = requestsSent();

        form.fgBR->setRow(c.gridRow);
        form.cmdFREEZEDE->setText(QString::fromLatin1(c.caption));
        form.cmdFREEZEDE->click();
        ASSERT_TRUE(form.bComm_Poll);
        // The resumed loop sends from the event queue, not inside the click, so events must be
        // processed before exactly one more request appears.
        QCoreApplication::processEvents();
        EXPECT_EQ(requestsSent(), before + 1);
        // Stops the scan again so the next case starts from a stopped scan.
        form.cmdStartComm->setText(QStringLiteral("&Stop Scan"));
        form.cmdStartComm->click();
    }
}

// The sample button writes two different traces into column 5 of rows 1 and 2. It leaves row 3 and
// the value in column 4 as they were.
TEST_F(ScanControlTest, SampleTraceButtonWritesOnlyTheTwoTraceCells) {
    form.fgBR->setTextMatrix(1, 4, QStringLiteral("23.10"));
    form.cmdCommand1->click();
    // 501 parts split on commas means 501 comma-separated values in the cell.
    EXPECT_EQ(form.fgBR->textMatrix(1, 5).split(QLatin1Char(',')).size(), 501);
    EXPECT_EQ(form.fgBR->textMatrix(2, 5).split(QLatin1Char(',')).size(), 501);
    EXPECT_NE(form.fgBR->textMatrix(1, 5), form.fgBR->textMatrix(2, 5));
    EXPECT_TRUE(form.fgBR->textMatrix(3, 5).isEmpty());
    EXPECT_EQ(form.fgBR->textMatrix(1, 4), QStringLiteral("23.10"));
}

} // namespace
