// The link against the scanner simulator over a real pseudo-terminal: frames arrive through the
// real serial port, and every line fault is survived without a bad frame getting through.
#include "model/mainform.h"
#include "link/linkwiring.h"
#include "link/scannerlink.h"
#include "platform/serialport.h"
#include "support/recordingui.h"
#include "support/tempfolder.h"

#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include "linktestutil.h"

using namespace orvi;

namespace {

quint16 referenceCrc(const QByteArray& bytes, int from) {
    unsigned crc = 0xFFFF;
    for (int i = from; i < from + 253; ++i) {
        crc ^= quint8(bytes[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1U) ? (crc >> 1) ^ 0xA001U : crc >> 1;
    }
    return quint16(crc);
}

// Everything that can be said of a frame that reached the chart, checked independently of the
// link's own decoder.
::testing::AssertionResult soundFrame(const QByteArray& raw, const std::array<quint8, 1001>& trace) {
    if (raw.size() < 511 || raw.size() > 513)
        return ::testing::AssertionFailure() << "answer of " << raw.size() << " bytes drawn";
    for (int block : {0, 256}) {
        const quint16 got = quint16(quint8(raw[block + 253]) | (quint8(raw[block + 254]) << 8));
        if (got != referenceCrc(raw, block))
            return ::testing::AssertionFailure() << "block at " << block << " fails its checksum";
    }
    for (int i = 0; i < 500; ++i) {
        const int at = i < 250 ? 3 + i : 259 + (i - 250);
        if (trace[size_t(i)] != quint8(raw[at]))
            return ::testing::AssertionFailure() << "sample " << i << " differs from the answer";
    }
    // The model eye's retina (23.40 mm at 1544 m/s, about sample 303) must be there.
    int retina = 0;
    for (int i = 295; i <= 311; ++i)
        retina = std::max<int>(retina, trace[size_t(i)]);
    if (retina < 230) return ::testing::AssertionFailure() << "no retina echo in a drawn frame";
    return ::testing::AssertionSuccess();
}

class SimLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        orvi::test::setDefaultLine(form);
        installLink(form);
        link = form.root->findChild<ScannerLink*>();
        QObject::connect(link, &ScannerLink::exchangeFinished, [this](bool accepted) {
            if (accepted)
                ++acceptedSinceFault;
            else {
                ++rejected;
                acceptedSinceFault = 0;
            }
        });
        form.hooks.dispChart = [this] {
            ++drawn;
            if (!soundFrame(form.aRx_Buf, form.bytTrace)) ++unsound;
            EXPECT_TRUE(soundFrame(form.aRx_Buf, form.bytTrace));
        };
    }
    void TearDown() override {
        form.stopScan();
        form.bComm_Loop = false;
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            sim.waitForFinished(3000);
        }
    }

    void startSim(const QStringList& extra) {
        QStringList args{QStringLiteral("--link"), folder.file(QStringLiteral("COM1")),
                         QStringLiteral("--seed"), QStringLiteral("11")};
        sim.start(QStringLiteral(ASCAN_SIM_PATH), args + extra);
        ASSERT_TRUE(sim.waitForStarted(3000));
        while (!sim.canReadLine())
            ASSERT_TRUE(sim.waitForReadyRead(3000)) << "the simulator named no terminal";
        firstPath = QString::fromLocal8Bit(sim.readLine()).trimmed();
        ASSERT_TRUE(firstPath.startsWith(QStringLiteral("/dev/")));
    }

    test::TempProgramFolder folder;
    test::RecordingUi ui;
    MainForm form{MainForm::GridKind::Memory};
    QProcess sim;
    ScannerLink* link = nullptr;
    QString firstPath;
    int drawn = 0, unsound = 0, rejected = 0, acceptedSinceFault = 0;
};

TEST_F(SimLinkTest, FramesArriveAndFillTheTrace) {
    startSim({});
    form.cmdStartComm->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawn >= 5; }, 5000)) << drawn << " frames";
    EXPECT_EQ(rejected, 0);
    EXPECT_EQ(unsound, 0);
    EXPECT_TRUE(form.bPortOpened);
    EXPECT_EQ(form.lblPos->text().left(9), QStringLiteral("10\r\n3\r\n25"));
    EXPECT_TRUE(ui.messages.empty());

    form.cmdStartComm->click(); // stop
    ASSERT_TRUE(QTest::qWaitFor([&] { return !link->exchangeActive(); }, 3000));
    EXPECT_FALSE(form.MSComm1->isOpen());
    const int atStop = drawn;
    QTest::qWait(150);
    EXPECT_EQ(drawn, atStop) << "no frame after the stop";
}

struct FaultCase {
    const char* name;
    QStringList args;
};

class SimFault : public SimLinkTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SimFault, IsSurvivedAndPollingGoesOn) {
    startSim(GetParam().args);
    form.cmdStartComm->click();
    // At least one exchange spoiled by the fault, then good frames again.
    const bool recovered = QTest::qWaitFor([&] { return rejected >= 1 && acceptedSinceFault >= 3; }, 9000);
    EXPECT_TRUE(recovered) << "rejected " << rejected << ", accepted since " << acceptedSinceFault;
    EXPECT_EQ(unsound, 0);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text.toStdString();
    EXPECT_TRUE(link->loopRunning());
}

INSTANTIATE_TEST_SUITE_P(
    Line, SimFault,
    ::testing::Values(FaultCase{"BadCrc", {QStringLiteral("--fault"), QStringLiteral("bad-crc:0.4")}},
                      FaultCase{"Short", {QStringLiteral("--fault"), QStringLiteral("short:0.2")}},
                      FaultCase{"Long", {QStringLiteral("--fault"), QStringLiteral("long:0.4")}},
                      FaultCase{"Silence", {QStringLiteral("--fault"), QStringLiteral("silence:0.2")}},
                      FaultCase{"Garbage", {QStringLiteral("--fault"), QStringLiteral("garbage:0.4")}},
                      FaultCase{"Disconnect",
                                {QStringLiteral("--fault"), QStringLiteral("disconnect:0.15"),
                                 QStringLiteral("--disconnect-pause"), QStringLiteral("300")}},
                      FaultCase{"Mixed",
                                {QStringLiteral("--fault"), QStringLiteral("bad-crc:0.1"),
                                 QStringLiteral("--fault"), QStringLiteral("long:0.1"),
                                 QStringLiteral("--fault"), QStringLiteral("garbage:0.1"),
                                 QStringLiteral("--footswitch"), QStringLiteral("3")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimLinkTest, DisconnectedLineComesBackOnANewTerminal) {
    startSim({QStringLiteral("--fault"), QStringLiteral("disconnect:0.15"),
              QStringLiteral("--disconnect-pause"), QStringLiteral("300")});
    form.cmdStartComm->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.canReadLine(); }, 6000)) << "no disconnect happened";
    const QString second = QString::fromLocal8Bit(sim.readLine()).trimmed();
    EXPECT_NE(second, firstPath);
    const int before = drawn;
    EXPECT_TRUE(QTest::qWaitFor([&] { return drawn >= before + 3; }, 6000)) << "polling did not resume";
    EXPECT_EQ(unsound, 0);
}

} // namespace
