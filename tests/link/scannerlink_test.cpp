#include "link/linkwiring.h"
#include "link/noanswersign.h"
#include "link/scancontrol.h"
#include "link/scannerlink.h"
#include "linktestutil.h"
#include "model/mainform.h"
#include "support/fakeserialport.h"
#include "support/recordingui.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace orvi;
using orvi::test::FakeSerialPort;
using orvi::test::makeFrame;

namespace {

const QColor kBlue(0, 0, 255), kGreen(0, 255, 0), kRed(255, 0, 0);

// A window with the link installed over a fake port; timers are stepped by hand.
class LinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto p = std::make_unique<FakeSerialPort>();
        port = p.get();
        form.setSerialPort(std::move(p));
        setCombos("1", "115200", "NONE", "8", "1");
        installLink(form);
        link = form.root->findChild<ScannerLink*>();
        ASSERT_NE(link, nullptr);
        QObject::connect(link, &ScannerLink::statusChanged, [this](const QString& t, const QColor& c) {
            statuses << t;
            colours << c;
        });
        form.hooks.dispChart = [this] {
            ++charts;
            drawn = form.bytTrace;
        };
    }

    void setCombos(const char* port, const char* baud, const char* parity, const char* data,
                   const char* stop) {
        form.cmbPort->setCurrentText(QString::fromLatin1(port));
        form.cmbBaudRate->setCurrentText(QString::fromLatin1(baud));
        form.cmbParity->setCurrentText(QString::fromLatin1(parity));
        form.cmbDataBit->setCurrentText(QString::fromLatin1(data));
        form.cmbStopBit->setCurrentText(QString::fromLatin1(stop));
    }

    // The pacing timer fires: the loop sends when polling is on.
    void tick() { link->Timer2_Timer(); }
    // One full exchange: request, answer bytes, the answer's time on the wire, and the answer
    // timer if the answer is short.
    void exchange(const QByteArray& answer) {
        if (!link->loopRunning()) link->Start_Comm();
        tick();
        ASSERT_TRUE(link->exchangeActive());
        if (!answer.isEmpty()) port->deliver(answer);
        link->answerDue();
        if (link->exchangeActive()) link->Timer1_Timer();
        ASSERT_FALSE(link->exchangeActive());
    }
    int requestsSent() const { return int(port->writes.size()) / 8; }

    test::RecordingUi ui;
    MainForm form{MainForm::GridKind::Memory};
    FakeSerialPort* port = nullptr;
    ScannerLink* link = nullptr;
    QStringList statuses;
    QList<QColor> colours;
    int charts = 0;
    std::array<quint8, 1001> drawn{};
};

TEST_F(LinkTest, RequestGoesOutAsEightSingleByteWritesWithSettingsFromTheCombos) {
    link->Start_Comm();
    EXPECT_EQ(port->writes.size(), 0) << "the first request waits for the pacing timer";
    tick();
    QByteArray wire;
    for (const QByteArray& w : port->writes) {
        EXPECT_EQ(w.size(), 1);
        wire += w;
    }
    EXPECT_EQ(wire, QByteArray::fromHex("0A03000400000570"));
    EXPECT_EQ(port->currentSettings, QStringLiteral("115200,N,8,1"));
    EXPECT_EQ(port->port, 1);
    EXPECT_TRUE(form.bPortOpened);
    EXPECT_EQ(form.Timer1->interval(), 2000);
    EXPECT_TRUE(form.Timer1->isActive());
    link->Timer1_Timer();

    // A change in the settings panel counts at the very next exchange, saved or not.
    setCombos("3", "9600", "EVEN", "7", "1");
    tick();
    EXPECT_EQ(port->currentSettings, QStringLiteral("9600,E,7,1"));
    EXPECT_EQ(port->port, 3);
    EXPECT_EQ(port->opens, 2);
}

TEST_F(LinkTest, OneExchangeShowsItsStepsInTheStatusLabel) {
    exchange(makeFrame());
    QStringList expected{QStringLiteral("COMM Close"), QStringLiteral("COMM Open")};
    for (int i = 0; i < 8; ++i)
        expected << QStringLiteral("COMM Send");
    expected << QStringLiteral("COMM Read") << QStringLiteral("COMM Close");
    EXPECT_EQ(statuses, expected);
    // The first two keep the colour of before; then blue, green, red.
    EXPECT_EQ(colours[1], colours[0]);
    EXPECT_EQ(colours[2], kBlue);
    EXPECT_EQ(colours[10], kGreen);
    EXPECT_EQ(colours.last(), kRed);
    EXPECT_EQ(labelTextColor(form.lblStatus), kRed);
    EXPECT_EQ(form.lblStatus->text(), QStringLiteral("COMM Close"));
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(port->closes, 1);
}

TEST_F(LinkTest, ValidFrameFillsTheTraceAndIsDrawnOnce) {
    form.bytTrace[500] = 77;
    exchange(makeFrame(3, [](int i) { return quint8(255 - i % 256); }));
    EXPECT_EQ(charts, 1);
    EXPECT_TRUE(form.bRx_Ok);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(drawn[size_t(i)], quint8(255 - i % 256)) << i;
    EXPECT_EQ(form.bytTrace[500], 77) << "only samples 0..499 belong to a frame";
    EXPECT_EQ(form.lblPos->text(), QStringLiteral("10\r\n3\r\n250\r\n255"));
}

// The answer trickles in while it is on the wire; the exchange looks once, when all of it is due,
// and follows the arrivals only when the answer is late.
TEST_F(LinkTest, AnswerIsReadOnceWhenDueAndOnlyALateTailIsFollowed) {
    link->Start_Comm();
    tick();
    const qsizetype sentAt = statuses.size();
    const QByteArray frame = makeFrame();
    for (int at = 0; at < 496; at += 16)
        port->deliver(frame.mid(at, 16));
    EXPECT_TRUE(link->exchangeActive()) << "no wake-up per chunk";
    EXPECT_EQ(statuses.size(), sentAt);
    EXPECT_FALSE(port->notifying);
    EXPECT_TRUE(form.Timer1->isActive()) << "the answer timer still bounds the wait";

    link->answerDue(); // 496 of 512 bytes in
    EXPECT_TRUE(link->exchangeActive());
    EXPECT_TRUE(port->notifying) << "the late tail is listened for";
    port->deliver(frame.mid(496, 8));
    EXPECT_TRUE(link->exchangeActive());
    port->deliver(frame.mid(504));
    EXPECT_FALSE(link->exchangeActive());
    EXPECT_EQ(charts, 1);
    EXPECT_EQ(statuses.mid(sentAt), (QStringList{QStringLiteral("COMM Read"), QStringLiteral("COMM Read"),
                                                 QStringLiteral("COMM Read"), QStringLiteral("COMM Close")}));

    // The next exchange waits for its whole answer again before it listens.
    tick();
    ASSERT_TRUE(link->exchangeActive());
    EXPECT_FALSE(port->notifying);
    port->deliver(frame);
    EXPECT_TRUE(link->exchangeActive());
    link->answerDue();
    EXPECT_EQ(charts, 2);
}

// An answer found whole when it is due ends its exchange there, and with the next request due
// already the next exchange starts within the same call: it must not begin by listening.
TEST_F(LinkTest, TheExchangeAfterAnAnswerFoundWholeWhenDueWaitsForItsOwnDueTime) {
    link->Start_Comm();
    tick();
    ASSERT_TRUE(link->exchangeActive());
    tick(); // the pacing timer ran out while the answer was on the wire
    port->deliver(makeFrame());
    link->answerDue();
    EXPECT_EQ(charts, 1);
    ASSERT_TRUE(link->exchangeActive()) << "the next request went out at once";
    EXPECT_EQ(port->opens, 2);
    EXPECT_FALSE(port->notifying) << "the next answer would wake the window for every chunk";
}

// The request and the whole answer on the wire at the line's settings, in whole milliseconds
// rounded down; never beyond the answer timer.
TEST(WireTime, FollowsBaudAndFrameBits) {
    struct Case {
        const char* settings;
        int ms;
    } cases[] = {{"230400,N,8,1", 22}, {"115200,N,8,1", 45}, {"9600,E,7,1", 541},
                 {"19200,O,8,2", 325}, {"300,N,8,1", 2000},  {"fast,N,8,1", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ScannerLink::wireTimeMs(QString::fromLatin1(c.settings)), c.ms) << c.settings;
}

struct SizeCase {
    int size;
    bool checked; // lblPos is rewritten only when the answer is looked at
    bool drawn;
};

class AnswerSize : public LinkTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(AnswerSize, OnlyAnswersInsideTheWindowAreChecked) {
    const SizeCase c = GetParam();
    form.lblPos->setText(QStringLiteral("old"));
    QByteArray answer = makeFrame(3, [](int) { return quint8(9); });
    answer =
        c.size <= answer.size() ? answer.left(c.size) : answer + QByteArray(c.size - answer.size(), '\x01');
    exchange(answer);
    EXPECT_EQ(charts, c.drawn ? 1 : 0);
    EXPECT_EQ(form.bytTrace[0], c.drawn ? 9 : 0);
    EXPECT_EQ(form.lblPos->text() != QStringLiteral("old"), c.checked);
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(statuses.last(), QStringLiteral("COMM Close"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, AnswerSize,
                         ::testing::Values(SizeCase{400, false, false}, SizeCase{500, false, false},
                                           SizeCase{510, true, false}, SizeCase{511, true, true},
                                           SizeCase{512, true, true}, SizeCase{513, true, true},
                                           SizeCase{600, false, false}),
                         [](const auto& info) { return std::to_string(info.param.size); });

TEST_F(LinkTest, BadChecksumInEitherBlockKeepsThePreviousTrace) {
    exchange(makeFrame(3, [](int) { return quint8(40); }));
    ASSERT_EQ(charts, 1);
    for (int offset : {10, 256 + 10}) {
        QByteArray bad = makeFrame(7, [](int) { return quint8(90); });
        bad[offset] = char(bad[offset] ^ 1);
        exchange(bad);
        EXPECT_EQ(charts, 1) << offset;
        EXPECT_FALSE(form.bRx_Ok);
        EXPECT_EQ(form.bytTrace[0], 40);
        EXPECT_EQ(form.bytTrace[499], 40);
        // The header is shown even from a frame that fails its check.
        EXPECT_TRUE(form.lblPos->text().startsWith(QStringLiteral("10\r\n7\r\n")));
    }
}

TEST_F(LinkTest, FootSwitchLatchFollowsTheStatusByte) {
    struct Step {
        const char* mode;
        quint8 status;
        bool latched;
    };
    const Step steps[] = {{"M&anual", 5, true},  {"M&anual", 5, false}, {"M&anual", 5, true},
                          {"M&anual", 3, false}, {"&Auto", 5, false},   {"&Auto", 5, false}};
    for (const Step& s : steps) {
        form.cmdAUTOMAN->setText(QString::fromLatin1(s.mode));
        exchange(makeFrame(s.status));
        EXPECT_EQ(form.bFootSwitch, s.latched) << s.mode << " status " << int(s.status);
        EXPECT_EQ(!form.lblFS->isHidden(), s.latched);
    }
    // The latch toggles even when the frame then fails its checksum.
    form.cmdAUTOMAN->setText(QStringLiteral("M&anual"));
    QByteArray bad = makeFrame(5);
    bad[300] = char(bad[300] ^ 1);
    exchange(bad);
    EXPECT_TRUE(form.bFootSwitch);
}

TEST_F(LinkTest, NoAnswerEndsAfterTheAnswerTimerAndTheNextExchangeWaitsAgain) {
    link->Start_Comm();
    tick();
    port->deliver(QByteArray(400, '\0'));
    ASSERT_TRUE(link->exchangeActive()) << "the wait goes on until a whole frame or the timer";
    tick(); // the pacing timer running out meanwhile does not end the wait
    EXPECT_TRUE(link->exchangeActive());
    link->Timer1_Timer();
    EXPECT_EQ(charts, 0);
    EXPECT_EQ(port->closes, 1);
    // The pacing time ran out during the wait, so the next request follows at once, and it
    // again gets the full answer time.
    const int secondOpen = int(statuses.lastIndexOf(QStringLiteral("COMM Open")));
    ASSERT_GT(secondOpen, 2);
    EXPECT_EQ(statuses[secondOpen - 2], QStringLiteral("COMM Close"));
    EXPECT_EQ(colours[secondOpen - 2], kRed);
    EXPECT_EQ(requestsSent(), 2);
    EXPECT_TRUE(link->exchangeActive());
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_EQ(form.Timer1->interval(), 2000);
    EXPECT_FALSE(form.bTime_Out);
}

struct HardwareCase {
    const char* name;
    PortError openResult;
    const char* portText;
    const char* baud;
    const char* text;
    const char* title;
};

class HardwareFault : public LinkTest, public ::testing::WithParamInterface<HardwareCase> {};

TEST_P(HardwareFault, ShowsTheMessageAndEndsTheLoop) {
    const HardwareCase c = GetParam();
    port->openResult = c.openResult;
    setCombos(c.portText, c.baud, "NONE", "8", "1");
    form.cmdStartComm->click();
    tick();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, QString::fromLatin1(c.text));
    EXPECT_EQ(ui.messages[0].title, QString::fromLatin1(c.title));
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Critical);
    EXPECT_FALSE(link->loopRunning());
    // The flags and the caption stay as the start left them.
    EXPECT_TRUE(form.bComm_Loop);
    EXPECT_TRUE(form.bComm_Poll);
    EXPECT_EQ(form.cmdStartComm->text(), QStringLiteral("&Stop Scan"));
    tick();
    tick();
    EXPECT_EQ(ui.messages.size(), 1u) << "an ended loop sends nothing more";
    EXPECT_EQ(port->writes.size(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ports, HardwareFault,
    ::testing::Values(HardwareCase{"Missing", PortError::NoSuchPort, "1", "115200",
                                   "Hardware Error, Check the Hardware Connection\nPort 1: /dev/ttyS0", "Hardware Error"},
                      HardwareCase{"Zero", PortError::None, "0", "115200",
                                   "Hardware Error, Check the Hardware Connection\nPort 0: no such port",
                                   "Hardware Error"},
                      HardwareCase{"Busy", PortError::OpenFailed, "1", "115200",
                                   "Check Hardware, Hardware Connection is broken", "Hardware Failure"}),
    [](const auto& info) { return std::string(info.param.name); });

struct SettingsCase {
    const char* name;
    const char *port, *baud, *parity, *data, *stop;
    const char* report; // the whole common error report
};

class SettingsFault : public LinkTest, public ::testing::WithParamInterface<SettingsCase> {};

// A setting that cannot be used is no hardware fault: the report names the setting and its
// text, under Start_Comm with the line of the statement that takes it, once; the procedure then
// ends as on a hardware message, and stop and start try again.
TEST_P(SettingsFault, IsReportedOnceByNameAndAStopAndStartTriesAgain) {
    const SettingsCase c = GetParam();
    setCombos(c.port, c.baud, c.parity, c.data, c.stop);
    form.cmdStartComm->click();
    tick();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, QString::fromUtf8(c.report));
    EXPECT_EQ(ui.messages[0].title, QString()) << "the common report's default title";
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::None);
    EXPECT_FALSE(link->loopRunning());
    EXPECT_TRUE(form.bComm_Loop);
    EXPECT_TRUE(form.bComm_Poll);
    EXPECT_EQ(form.cmdStartComm->text(), QStringLiteral("&Stop Scan"));
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_EQ(ui.messages.size(), 1u) << "not repeated every pacing period";
    EXPECT_EQ(port->opens, 0);

    setCombos("1", "115200", "NONE", "8", "1");
    form.cmdStartComm->click(); // stop
    form.cmdStartComm->click(); // start
    tick();
    EXPECT_TRUE(link->exchangeActive());
    EXPECT_EQ(requestsSent(), 1);
    EXPECT_EQ(ui.messages.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SettingsFault,
    ::testing::Values(SettingsCase{"Baud", "1", "fast", "NONE", "8", "1",
                                   "Invalid baud rate: fast\r\nin Orvi.frmPatn.Start_Comm at line 130"},
                      SettingsCase{"ZeroBaud", "1", "0", "NONE", "8", "1",
                                   "Invalid baud rate: 0\r\nin Orvi.frmPatn.Start_Comm at line 130"},
                      SettingsCase{"EmptyParity", "1", "9600", "", "8", "1",
                                   "Invalid parity: (empty)\r\nin Orvi.frmPatn.Start_Comm at line 130"},
                      SettingsCase{"JunkParity", "1", "9600", "xyz", "8", "1",
                                   "Invalid parity: xyz\r\nin Orvi.frmPatn.Start_Comm at line 130"},
                      SettingsCase{"DataBits", "1", "9600", "NONE", "9", "1",
                                   "Invalid data bits: 9\r\nin Orvi.frmPatn.Start_Comm at line 130"},
                      SettingsCase{"ZeroStopBits", "1", "9600", "NONE", "8", "0",
                                   "Invalid stop bits: 0\r\nin Orvi.frmPatn.Start_Comm at line 130"},
                      SettingsCase{"CommaInBaud", "1", "96,00", "NONE", "8", "1",
                                   "Invalid baud rate: 96,00\r\nin Orvi.frmPatn.Start_Comm at line 130"},
                      SettingsCase{"PortNotANumber", "COMx", "115200", "NONE", "8", "1",
                                   "Invalid port number: COMx\r\nin Orvi.frmPatn.Start_Comm at line 120"},
                      SettingsCase{"EmptyPort", "", "115200", "NONE", "8", "1",
                                   "Invalid port number: (empty)\r\nin Orvi.frmPatn.Start_Comm at line 120"}),
    [](const auto& info) { return std::string(info.param.name); });

// A port given to the window after the link was installed is the one the exchange listens to.
TEST_F(LinkTest, APortSetAfterInstallingIsListenedTo) {
    auto p = std::make_unique<FakeSerialPort>();
    FakeSerialPort* second = p.get();
    form.setSerialPort(std::move(p)); // the first port is destroyed here
    port = second;
    link->Start_Comm();
    tick();
    ASSERT_TRUE(link->exchangeActive());
    EXPECT_EQ(requestsSent(), 1);
    second->deliver(makeFrame().left(400));
    link->answerDue();
    ASSERT_TRUE(second->notifying);
    second->deliver(makeFrame().mid(400));
    EXPECT_FALSE(link->exchangeActive()) << "the tail's arrival ends the wait at once";
    EXPECT_EQ(charts, 1);
    tick();
    ASSERT_TRUE(link->exchangeActive());
    emit second->lineError();
    EXPECT_FALSE(link->exchangeActive()) << "a line error of the new port ends the wait";
    EXPECT_FALSE(second->isOpen());
}

TEST_F(LinkTest, LineErrorWhileWaitingDropsTheAnswerAndPollingGoesOn) {
    link->Start_Comm();
    tick();
    port->deliver(makeFrame().left(300));
    emit port->lineError();
    EXPECT_FALSE(link->exchangeActive());
    EXPECT_FALSE(port->isOpen());
    EXPECT_FALSE(form.Timer1->isActive());
    EXPECT_EQ(charts, 0);
    EXPECT_TRUE(ui.messages.empty());
    exchange(makeFrame());
    EXPECT_EQ(charts, 1);
}

TEST_F(LinkTest, FaultWhileDrawingIsReportedAndTheExchangeStillEnds) {
    form.hooks.dispChart = [] { throw std::runtime_error("Overflow"); };
    exchange(makeFrame());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.startsWith(QStringLiteral("Overflow\r\n")));
    EXPECT_TRUE(ui.messages[0].text.endsWith(QStringLiteral("in Orvi.frmPatn.Start_Comm at line 260")))
        << ui.messages[0].text.toStdString();
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(statuses.last(), QStringLiteral("COMM Close"));
    tick();
    EXPECT_EQ(requestsSent(), 2) << "polling goes on";
}

TEST_F(LinkTest, StartWhileRunningReusesTheLoop) {
    link->Start_Comm();
    tick();
    ASSERT_TRUE(link->exchangeActive());
    form.bComm_Poll = false;
    link->Start_Comm(); // e.g. a de-freeze while the answer is on its way
    EXPECT_EQ(requestsSent(), 1) << "no second exchange on top of the running one";
    EXPECT_TRUE(form.bComm_Poll);
    port->deliver(makeFrame());
    link->answerDue();
    EXPECT_EQ(charts, 1);
    EXPECT_EQ(port->opens, 1);
}

TEST_F(LinkTest, LoopEndsWhenAskedAndIdlesWhilePollingIsOff) {
    exchange(makeFrame());
    form.bComm_Poll = false;
    for (int i = 0; i < 3; ++i)
        tick();
    EXPECT_EQ(requestsSent(), 1);
    EXPECT_TRUE(link->loopRunning());
    EXPECT_FALSE(form.Timer2->isActive()) << "the idle loop rests instead of waking every 10 ms";
    EXPECT_TRUE(form.bSend_Due) << "the request is due as soon as polling comes back";
    form.bComm_Loop = false;
    tick();
    EXPECT_FALSE(link->loopRunning());
    form.bComm_Poll = true;
    tick();
    EXPECT_EQ(requestsSent(), 1);
}

// Polling switched back on without a new start (the freeze button's toggle): the resting loop
// sends again on the next pass of the event loop, as it did when it woke every 10 ms.
TEST_F(LinkTest, RestingLoopSendsAgainWhenPollingResumes) {
    exchange(makeFrame());
    form.bComm_Poll = false;
    tick();
    ASSERT_FALSE(form.Timer2->isActive());
    QCoreApplication::processEvents();
    EXPECT_EQ(requestsSent(), 1);

    form.bComm_Poll = true;
    link->resumePolling();
    EXPECT_EQ(requestsSent(), 1) << "not inside the handler that switched it on";
    QCoreApplication::processEvents();
    EXPECT_EQ(requestsSent(), 2);
    EXPECT_TRUE(link->exchangeActive());
    EXPECT_TRUE(form.Timer2->isActive());
}

TEST_F(LinkTest, ClosingTheWindowMidExchangeLeavesNothingBehind) {
    auto other = std::make_unique<MainForm>(MainForm::GridKind::Memory);
    auto p = std::make_unique<FakeSerialPort>();
    FakeSerialPort* raw = p.get();
    other->setSerialPort(std::move(p));
    other->cmbPort->setCurrentText(QStringLiteral("1"));
    other->cmbBaudRate->setCurrentText(QStringLiteral("115200"));
    other->cmbParity->setCurrentText(QStringLiteral("NONE"));
    other->cmbDataBit->setCurrentText(QStringLiteral("8"));
    other->cmbStopBit->setCurrentText(QStringLiteral("1"));
    installLink(*other);
    other->cmdStartComm->click();
    auto* otherLink = other->root->findChild<ScannerLink*>();
    otherLink->Timer2_Timer();
    ASSERT_TRUE(raw->isOpen());
    other.reset();
    // Real timers had been armed; letting the event loop run must not reach the dead window.
    QTest::qWait(30);
    SUCCEED();
}

} // namespace

namespace {

// A scanner that stops answering mid-scan: after three seconds without a valid frame a sign
// beside the status names the line; the status keeps its own texts; the next valid frame takes
// the sign away.
TEST_F(LinkTest, ASilentScannerIsShownUntilTheNextValidFrame) {
    auto* sign = link->findChild<NoAnswerSign*>();
    ASSERT_NE(sign, nullptr);
    QLabel* shown = form.root->findChild<QLabel*>(QStringLiteral("lblNoAnswer"));
    ASSERT_EQ(shown, sign->label());
    form.cmdStartComm->click();
    exchange(makeFrame());
    EXPECT_FALSE(sign->silence().isActive()) << "a valid frame: nothing to count";
    exchange(QByteArray()); // unplugged: no answer
    EXPECT_TRUE(sign->silence().isActive());
    EXPECT_EQ(sign->silence().interval(), 3000);
    EXPECT_TRUE(shown->isHidden());
    const QString status = form.lblStatus->text();
    sign->silenceTooLong(); // three seconds on
    EXPECT_FALSE(shown->isHidden());
    EXPECT_EQ(shown->text(), "No answer from the scanner on /dev/ttyS0");
    EXPECT_EQ(form.lblStatus->text(), status) << "the status texts go on as they were";
    exchange(QByteArray());
    EXPECT_FALSE(shown->isHidden()) << "still no answer";
    exchange(makeFrame());
    EXPECT_TRUE(shown->isHidden()) << "gone with the next valid frame";

    // Frozen or stopped, the scanner is asked nothing and nothing is shown.
    exchange(QByteArray());
    form.cmdStartComm->click(); // stop
    sign->silenceTooLong();
    EXPECT_TRUE(shown->isHidden());
}

// The sign says why no reading came. Stopping the scan does not make that untrue, so it stays
// until a new start or another port, whichever way the scan was stopped.
TEST_F(LinkTest, ASignShownStaysAfterTheStopUntilANewStartOrAnotherPort) {
    auto* sign = link->findChild<NoAnswerSign*>();
    ASSERT_NE(sign, nullptr);
    struct Case {
        const char* then;
        std::function<void()> act;
        bool shown;
    };
    const Case cases[] = {
        {"stop button", [&] { form.cmdStartComm->click(); }, true},
        {"stop from the window", [&] { form.stopScan(); }, true},
        {"stop, start again",
         [&] {
             form.cmdStartComm->click();
             form.cmdStartComm->click();
         },
         false},
        {"stop, another port",
         [&] {
             form.cmdStartComm->click();
             form.cmbPort->setCurrentText(QStringLiteral("2"));
         },
         false},
    };
    for (const Case& c : cases) {
        form.cmbPort->setCurrentText(QStringLiteral("1"));
        if (form.cmdStartComm->text() == QLatin1String(kCapStopScan)) form.cmdStartComm->click();
        form.cmdStartComm->click(); // start
        exchange(QByteArray());
        sign->silenceTooLong();
        ASSERT_FALSE(sign->label()->isHidden()) << c.then;
        c.act();
        EXPECT_EQ(!sign->label()->isHidden(), c.shown) << c.then;
        if (form.cmdStartComm->text() == QLatin1String(kCapStartScan)) {
            EXPECT_FALSE(sign->silence().isActive()) << c.then << ": nothing is counted once stopped";
        }
        if (c.shown) {
            EXPECT_EQ(sign->label()->text(), "No answer from the scanner on /dev/ttyS0") << c.then;
        }
    }
}

} // namespace
