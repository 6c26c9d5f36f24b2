// The platform's serial port on a real pseudo-terminal: the line is set as the settings panel
// says, bytes go both ways, a line that goes away is reported, and a line another program holds
// is refused with the hardware message.
#include "link/linkwiring.h"
#include "link/scannerlink.h"
#include "model/mainform.h"
#include "platform/serialport.h"
#include "platform/serialport_posix.h"
#include "support/recordingui.h"
#include "support/tempfolder.h"

#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "linktestutil.h"

using namespace orvi;

namespace {

// Both sides of a terminal, as a USB adapter or the simulator would offer it.
struct Pty {
    int master = -1;
    QString slave;
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        slave = QString::fromLocal8Bit(ptsname(master));
    }
    ~Pty() { pull(); }
    void pull() {
        if (master >= 0) ::close(master);
        master = -1;
    }
    QByteArray read() const {
        char buf[1024];
        const ssize_t n = ::read(master, buf, sizeof buf);
        return n > 0 ? QByteArray(buf, int(n)) : QByteArray();
    }
    void write(const QByteArray& b) const {
        ASSERT_EQ(::write(master, b.constData(), size_t(b.size())), b.size());
    }
};

// The line as the kernel holds it, read through a descriptor of our own.
struct termios2 lineOf(const QString& path) {
    struct termios2 t {};
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        (void)::ioctl(fd, TCGETS2, &t);
        ::close(fd);
    }
    return t;
}

class PosixPortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(pty.slave.isEmpty());
        ASSERT_TRUE(QFile::link(pty.slave, folder.file(QStringLiteral("COM1"))));
        port->setCommPort(1);
    }
    test::TempProgramFolder folder;
    Pty pty;
    std::unique_ptr<SerialPort> port = makeSerialPort();
};

// Every combination the settings panel offers (its stop bit "0" is refused before the port is
// touched) reaches the line in full, raw and without flow control.
TEST_F(PosixPortTest, EverySettingOfThePanelReachesTheLine) {
    const MainForm form{MainForm::GridKind::Memory};
    const auto items = [](const QComboBox* c) {
        QStringList l;
        for (int i = 0; i < c->count(); ++i)
            l << c->itemText(i);
        return l;
    };
    const QStringList bauds = items(form.cmbBaudRate), parities = items(form.cmbParity);
    ASSERT_GE(bauds.size(), 10);
    ASSERT_EQ(parities.size(), 3);
    int combinations = 0;
    for (const QString& baud : bauds)
        for (const QString& parity : parities)
            for (const char* data : {"7", "8"}) {
                const QString settings = baud + QLatin1Char(',') + parity.left(1) + QLatin1Char(',') +
                                         QLatin1String(data) + QStringLiteral(",1");
                SCOPED_TRACE(settings.toStdString());
                ASSERT_TRUE(port->setSettings(settings));
                ASSERT_EQ(port->open(), PortError::None) << port->errorString().toStdString();
                const struct termios2 t = lineOf(pty.slave);
                EXPECT_EQ(t.c_ospeed, speed_t(baud.toInt()));
                // A terminal forces 8 data bits and no parity, so these are checked as set.
                const unsigned flags = lineControlFlags(parseSettings(settings));
                EXPECT_EQ(flags & CSIZE, unsigned(data[0] == '7' ? CS7 : CS8));
                EXPECT_EQ(bool(flags & PARENB), parity != QLatin1String("NONE"));
                EXPECT_EQ(bool(flags & PARODD), parity == QLatin1String("ODD"));
                EXPECT_FALSE(flags & CSTOPB);
                EXPECT_FALSE(t.c_cflag & (CSTOPB | CRTSCTS));
                EXPECT_TRUE(t.c_cflag & CLOCAL);
                EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
                EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | ICRNL));
                EXPECT_FALSE(t.c_oflag & OPOST);
                port->close();
                ++combinations;
            }
    EXPECT_EQ(combinations, bauds.size() * 6);

    ASSERT_TRUE(port->setSettings(QStringLiteral("19200,E,8,2")));
    ASSERT_EQ(port->open(), PortError::None);
    EXPECT_TRUE(lineOf(pty.slave).c_cflag & CSTOPB);
    EXPECT_EQ(lineControlFlags(parseSettings(QStringLiteral("9600,M,8,1"))),
              unsigned(CS8 | PARENB | PARODD | CMSPAR));
    EXPECT_EQ(lineControlFlags(parseSettings(QStringLiteral("9600,S,5,1"))), unsigned(CS5 | PARENB | CMSPAR));
}

// The request is written a byte at a time; it reaches the line in one piece on flush(), so the
// scanner's side wakes once for it.
TEST_F(PosixPortTest, WrittenBytesReachTheLineTogetherOnFlush) {
    ASSERT_TRUE(port->setSettings(QStringLiteral("115200,N,8,1")));
    ASSERT_EQ(port->open(), PortError::None);
    const QByteArray request = QByteArray::fromHex("0A03000400000570");
    for (char b : request)
        EXPECT_EQ(port->write(QByteArray(1, b)), 1);
    pollfd pfd{pty.master, POLLIN, 0};
    EXPECT_EQ(::poll(&pfd, 1, 20), 0) << "a byte went out before the flush";
    port->flush();
    EXPECT_EQ(pty.read(), request);
}

TEST_F(PosixPortTest, BytesGoBothWaysAndWhatIsLeftIsDroppedWithTheClose) {
    ASSERT_TRUE(port->setSettings(QStringLiteral("115200,N,8,1")));
    ASSERT_EQ(port->open(), PortError::None);
    // Bytes that no one will read must not reach the scanner or the next exchange.
    EXPECT_EQ(port->write(QByteArray::fromHex("0A03000400000570")), 8);
    QByteArray request;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (request += pty.read()).size() >= 8; }, 2000));
    EXPECT_EQ(request, QByteArray::fromHex("0A03000400000570"));

    const QByteArray answer = test::makeFrame();
    pty.write(answer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return port->bytesAvailable() >= answer.size(); }, 2000));
    EXPECT_EQ(port->readAll(), answer);
    EXPECT_EQ(port->bytesAvailable(), 0);

    pty.write(QByteArrayLiteral("stale"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return port->bytesAvailable() == 5; }, 2000));
    int closedSignals = 0;
    QObject::connect(port.get(), &SerialPort::closed, [&] { ++closedSignals; });
    port->close();
    EXPECT_EQ(closedSignals, 1);
    ASSERT_EQ(port->open(), PortError::None);
    EXPECT_EQ(port->bytesAvailable(), 0);
    EXPECT_TRUE(port->readAll().isEmpty());
}

// Listening only when asked: the late tail is announced; a line that vanishes is a line error
// once, not a notifier that fires without end; afterwards the port names no such device.
TEST_F(PosixPortTest, TailIsAnnouncedAndAVanishedLineIsALineError) {
    ASSERT_TRUE(port->setSettings(QStringLiteral("230400,N,8,1")));
    ASSERT_EQ(port->open(), PortError::None);
    int ready = 0, errors = 0;
    QObject::connect(port.get(), &SerialPort::readyRead, [&] { ++ready; });
    QObject::connect(port.get(), &SerialPort::lineError, [&] { ++errors; });
    pty.write(QByteArrayLiteral("early"));
    QTest::qWait(30);
    EXPECT_EQ(ready, 0) << "no notice before it is asked for";
    port->setReadNotification(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready > 0; }, 2000));
    QTest::qWait(30);
    EXPECT_EQ(ready, 1) << "once per arrival, not for as long as the bytes wait";
    EXPECT_EQ(port->bytesAvailable(), 5);
    EXPECT_EQ(port->readAll(), QByteArrayLiteral("early"));

    pty.pull();
    ASSERT_TRUE(QTest::qWaitFor([&] { return errors > 0; }, 2000));
    QTest::qWait(30);
    EXPECT_EQ(errors, 1);
    port->close();
    EXPECT_EQ(port->open(), PortError::NoSuchPort) << "the terminal went with its master";
}

// Another program holds the line the way this one takes it: the exchange shows the hardware
// message and ends, and the next start after the line is free goes through.
TEST_F(PosixPortTest, ALineHeldElsewhereIsRefusedWithTheHardwareMessage) {
    QProcess holder;
    holder.start(QStringLiteral("flock"), {QStringLiteral("--exclusive"), QStringLiteral("--no-fork"),
                                           pty.slave, QStringLiteral("sleep"), QStringLiteral("30")});
    ASSERT_TRUE(holder.waitForStarted(3000));
    // flock(1) runs its command only once it holds the lock; without a fork, killing it frees
    // the line.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QProcess probe;
            probe.start(QStringLiteral("flock"),
                        {QStringLiteral("--nonblock"), pty.slave, QStringLiteral("true")});
            return probe.waitForFinished(3000) && probe.exitCode() != 0;
        },
        3000));

    test::RecordingUi ui;
    MainForm form{MainForm::GridKind::Memory};
    test::setDefaultLine(form);
    installLink(form);
    auto* link = form.root->findChild<ScannerLink*>();
    form.cmdStartComm->click();
    link->Timer2_Timer();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, QStringLiteral("Hardware Failure"));
    EXPECT_TRUE(
        ui.messages[0].text.startsWith(QStringLiteral("Check Hardware, Hardware Connection is broken")));
    EXPECT_FALSE(link->loopRunning());
    EXPECT_FALSE(form.MSComm1->isOpen());
    EXPECT_TRUE(pty.read().isEmpty()) << "nothing was sent on a line held by another";

    holder.kill();
    holder.waitForFinished(3000);
    form.cmdStartComm->click(); // stop
    form.cmdStartComm->click(); // start again
    link->Timer2_Timer();
    EXPECT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(form.MSComm1->isOpen());
    form.stopScan();
    form.bComm_Loop = false;
}

} // namespace
