// The link against the scanner simulator over a real pseudo-terminal: frames arrive through the
// real serial port, and every line fault is survived without a bad frame getting through.
#include "model/mainform.h"
#include "link/linkwiring.h"
#include "link/scannerlink.h"
#include "platform/serialport.h"
#include "support/recordingui.h"
#include "support/tempfolder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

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

// A pseudo-terminal the test holds both sides of, as the simulator does, standing for a USB
// adapter that can be pulled out: closing them makes every read of the port return end of file
// at once.
struct TestPty {
    int master = -1;
    int slaveFd = -1;
    QString slave;
    TestPty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        slave = QString::fromLocal8Bit(ptsname(master));
        slaveFd = ::open(ptsname(master), O_RDWR | O_NOCTTY);
        termios tio{};
        if (tcgetattr(master, &tio) == 0) {
            cfmakeraw(&tio);
            tcsetattr(master, TCSANOW, &tio);
        }
    }
    ~TestPty() { pull(); }
    void pull() {
        if (master >= 0) ::close(master);
        if (slaveFd >= 0) ::close(slaveFd);
        master = slaveFd = -1;
    }
    // Reads only what is there. No read that fails with EAGAIN: the port's reader judges an
    // empty read by errno, and a stale EAGAIN would hide the end of file it meets.
    QByteArray read() const {
        pollfd pfd{master, POLLIN, 0};
        if (master < 0 || ::poll(&pfd, 1, 0) != 1 || !(pfd.revents & POLLIN)) return QByteArray();
        char buf[256];
        const ssize_t n = ::read(master, buf, sizeof buf);
        return n > 0 ? QByteArray(buf, int(n)) : QByteArray();
    }
};

double processCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// The line vanishes while an answer is awaited: the exchange ends at once as a line error, with
// the port closed and no answer counted, rather than spinning on empty reads until the answer
// timer; the next exchange opens the port afresh.
TEST(VanishingLine, EndsTheExchangeAtOnceAndTheNextOneReopens) {
    test::TempProgramFolder folder;
    test::RecordingUi ui;
    MainForm form{MainForm::GridKind::Memory};
    orvi::test::setDefaultLine(form);
    installLink(form);
    auto* link = form.root->findChild<ScannerLink*>();
    ASSERT_NE(link, nullptr);
    int accepted = 0, unaccepted = 0;
    QObject::connect(link, &ScannerLink::exchangeFinished, [&](bool ok) { ++(ok ? accepted : unaccepted); });

    auto first = std::make_unique<TestPty>();
    ASSERT_FALSE(first->slave.isEmpty());
    const QString com1 = folder.file(QStringLiteral("COM1"));
    ASSERT_TRUE(QFile::link(first->slave, com1));

    form.cmdStartComm->click();
    QByteArray request;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            request += first->read();
            return request.size() >= 8;
        },
        3000));
    ASSERT_TRUE(link->exchangeActive());

    // The adapter comes back as another terminal; the old one goes away mid-wait.
    TestPty second;
    ASSERT_TRUE(QFile::remove(com1));
    ASSERT_TRUE(QFile::link(second.slave, com1));
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = processCpuMs();
    first->pull();
    ASSERT_TRUE(QTest::qWaitFor([&] { return unaccepted == 1; }, 3000));
    EXPECT_LT(wall.elapsed(), 1000) << "the wait ran on until the answer timer";
    EXPECT_EQ(accepted, 0);

    // The next exchange reopens the port on the terminal the link now names.
    QByteArray again;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            again += second.read();
            return again.size() >= 8;
        },
        3000));
    EXPECT_EQ(again.left(8), QByteArray::fromHex("0A03000400000570"));
    QTest::qWait(200);
    const double cpuMs = processCpuMs() - cpuBefore;
    const double wallMs = double(wall.elapsed());
    EXPECT_LT(cpuMs, wallMs * 0.25) << cpuMs << " ms of processor time in " << wallMs << " ms";
    EXPECT_TRUE(ui.messages.empty());

    form.stopScan();
    form.bComm_Loop = false;
    QTest::qWait(20);
}

} // namespace
