// Closing the main window in the middle of a continuous scan against the scanner simulator on a
// real pseudo-terminal: the event loop ends from the close itself, nothing fires afterwards, the
// port is released at once, and the window goes away without waiting on anything.
#include "app/frmpatn.h"
#include "platform/serialport.h"
#include "support/recordingui.h"
#include "support/tempfolder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace orvi;
using orvi::test::RecordingUi;
using orvi::test::TempProgramFolder;

TEST(ClosePath, ClosingMidScanEndsTheProgramAtOnce) {
    TempProgramFolder folder;
    RecordingUi ui;
    const QString link = folder.file(QStringLiteral("COM1"));
    QProcess sim;
    sim.start(QStringLiteral(ASCAN_SIM_PATH),
              {QStringLiteral("--link"), link, QStringLiteral("--seed"), QStringLiteral("3")});
    ASSERT_TRUE(sim.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(link).isSymLink(); }, 5000)) << "simulator link";

    auto window = std::make_unique<frmPatn>();
    MainForm& f = window->form();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    f.cmdContOnOff->click(); // continuous: the scan never ends by itself
    f.cmdStartComm->click();
    ASSERT_EQ(f.cmdStartComm->text(), "&Stop Scan");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.fgBR->textMatrix(1, 4).isEmpty(); }, 15000))
        << "frames arrive and readings are taken: " << ui.texts().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(f.MSComm1 != nullptr);

    // Anything that fires after the close would be the program still at work.
    bool closed = false;
    int firedAfterClose = 0;
    for (QTimer* t : f.root->findChildren<QTimer*>())
        QObject::connect(t, &QTimer::timeout, [&] { firedAfterClose += closed ? 1 : 0; });

    QElapsedTimer clock;
    bool portOpenAfterClose = true;
    QTimer::singleShot(0, window.get(), [&] {
        clock.start();
        closed = true;
        window->close();
        portOpenAfterClose = f.MSComm1->isOpen();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(10000);
    const int rc = QApplication::exec();
    const qint64 loopEnded = clock.elapsed();
    guard.stop();
    window.reset();
    const qint64 windowGone = clock.elapsed();

    EXPECT_EQ(rc, 0) << "the close itself ends the event loop";
    EXPECT_FALSE(portOpenAfterClose) << "the port is released with the close";
    EXPECT_EQ(firedAfterClose, 0);
    // Typically a few milliseconds. Printed, not asserted: the port closed with the window and no
    // timer firing after it are what show that nothing is left to wait for.
    std::cout << "close to end of event loop: " << loopEnded << " ms, to window gone: " << windowGone
              << " ms\n";
    ::testing::Test::RecordProperty("close_ms", int(windowGone));
    sim.terminate();
    sim.waitForFinished(5000);
}
