// Closing another program's window by its title on a real X server: a private Xvfb started by
// the test, and windows of a helper process that either close when asked or refuse.
#include "htmlreport/htmlreport.h"
#include "htmlreport/modhtml.h"
#include "platform/registry_xdg.h"
#include "platform/windowsystem_x11.h"
#include "support/memoryregistry.h"
#include "support/recordingui.h"
#include "support/tempfolder.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb.h>

namespace orvi::test {
namespace {

// One virtual X server serves the whole suite. Each test gets its own X11WindowSystem connection
// and its own helper processes.
class CloseWindowX11 : public ::testing::Test {
  protected:
    // Without an Xvfb executable, or when it never reports a display, s_display stays empty and
    // SetUp skips every test.
    static void SetUpTestSuite() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) return;
        s_server = new QProcess;
        // -displayfd: the server picks a free display and writes its number when it is ready.
        s_server->start(xvfb,
                        {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset"});
        QByteArray number;
        QElapsedTimer t;
        t.start();
        // Output is read until the display number's newline arrives or 15 s have passed in all.
        // Each wait gets only the time left, so after 4 s a wait may last at most 11 s more.
        while (!number.contains('\n') && t.elapsed() < 15000 &&
               s_server->waitForReadyRead(15000 - int(t.elapsed())))
            number += s_server->readAllStandardOutput();
        // With no complete number the server is stopped, which also leaves the display empty, so
        // later tests are skipped.
        if (!number.contains('\n')) {
            stopServer();
            return;
        }
        // The server writes, for example, "12\n", which becomes the display name ":12".
        s_display = ":" + number.trimmed();
    }
    static void TearDownTestSuite() { stopServer(); }
    // Asks the server to end, kills it if it has not ended within 5 s, and clears the display so
    // no later SetUp uses a dead server. It does nothing when no server was started.
    static void stopServer() {
        if (!s_server) return;
        s_server->terminate();
        if (!s_server->waitForFinished(5000)) s_server->kill();
        s_server->waitForFinished(2000);
        delete s_server;
        s_server = nullptr;
        s_display.clear();
    }

    // Installs the X11 window system as the global one, which CloseOpenWindow and the report use.
    // TearDown removes it again before ws is destroyed with the fixture.
    void SetUp() override {
        if (s_display.isEmpty()) GTEST_SKIP() << "no X server could be started";
        ws = std::make_unique<X11WindowSystem>(s_display);
        ASSERT_TRUE(ws->connected());
        setWindowSystem(ws.get());
    }
    // Helpers in refuse mode are still running at the end of a test, so any that have not exited
    // are killed and reaped.
    void TearDown() override {
        setWindowSystem(nullptr);
        for (auto& p : helpers) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(2000);
            }
        }
    }

    // A window of another process, mapped and titled before this returns.
    QProcess* window(const QString& title, const char* mode) {
        // The helper gets the display, the title and its mode. Each read waits up to 5 s; if the
        // helper exits first, the loop ends and the missing "ready" is recorded.
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral(ORVI_XTESTWINDOW),
                 {QString::fromLatin1(s_display), title, QLatin1String(mode)});
        QByteArray out;
        while (!out.contains("ready") && p->waitForReadyRead(5000))
            out += p->readAllStandardOutput();
        EXPECT_TRUE(out.contains("ready")) << "helper window did not come up";
        // The fixture keeps ownership so TearDown can kill the helper. The returned pointer stays
        // valid for the rest of the test.
        helpers.push_back(std::move(p));
        return helpers.back().get();
    }

    static inline QProcess* s_server = nullptr;
    static inline QByteArray s_display;
    std::unique_ptr<X11WindowSystem> ws;
    std::vector<std::unique_ptr<QProcess>> helpers;
    RecordingUi ui;
};

TEST_F(CloseWindowX11, AWindowThatClosesIsGoneAtOnce) {
    QProcess* p = window("Report - Viewer", "close");
    ASSERT_NE(ws->findTopLevelWindow("Report - Viewer"), 0u);
    // A prefix of the title does not match, so lookup compares whole titles.
    EXPECT_EQ(ws->findTopLevelWindow("Report - Viewe"), 0u) << "titles match exactly";

    // Zero means the window is gone.
    EXPECT_EQ(CloseOpenWindow("Report - Viewer"), 0);
    EXPECT_EQ(ws->findTopLevelWindow("Report - Viewer"), 0u);
    // The helper may have exited already or may still be finishing; either way it must end within
    // 5 s with exit code 0.
    EXPECT_TRUE(p->state() == QProcess::NotRunning || p->waitForFinished(5000));
    EXPECT_EQ(p->exitCode(), 0);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(CloseWindowX11, AWindowThatRefusesKeepsAnsweringOne) {
    QProcess* p = window("Stubborn", "refuse");
    const WindowId id = ws->findTopLevelWindow("Stubborn");
    ASSERT_NE(id, 0u);
    QElapsedTimer t;
    t.start();
    // One means the window is still there. The second call must give the same answer, and both
    // calls together must stay within the time bound.
    EXPECT_EQ(CloseOpenWindow("Stubborn"), 1);
    EXPECT_EQ(CloseOpenWindow("Stubborn"), 1);
    EXPECT_LT(t.elapsed(), 5000) << "each call waits a bounded time";
    EXPECT_TRUE(ws->isWindow(id));
    EXPECT_EQ(p->state(), QProcess::Running);
}

TEST_F(CloseWindowX11, ATitleNoWindowHasAnswersZeroWithoutWaiting) {
    window("Someone else", "refuse");
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(CloseOpenWindow("Nobody - Viewer"), 0);
    // With no matching window there is nothing to wait for, so the call returns before a single
    // settle period has passed.
    EXPECT_LT(t.elapsed(), kCloseSettleMs);
}

// With a window manager the client list names the top-level windows; a window it does not list
// is not one of them.
TEST_F(CloseWindowX11, TheWindowManagersClientListIsUsedWhenThere) {
    window("Listed", "close");
    window("Unlisted", "refuse");
    const WindowId listed = ws->findTopLevelWindow("Listed");
    ASSERT_NE(listed, 0u);
    ASSERT_NE(ws->findTopLevelWindow("Unlisted"), 0u);

    // A second connection acts as the window manager and publishes a client list that holds only
    // the "Listed" window.
    xcb_connection_t* c = xcb_connect(s_display.constData(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_intern_atom_reply_t* a =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 16, "_NET_CLIENT_LIST"), nullptr);
    ASSERT_NE(a, nullptr);
    const auto w = static_cast<xcb_window_t>(listed);
    // Replaces the root's property with one 32-bit window id.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, a->atom, XCB_ATOM_WINDOW, 32, 1, &w);
    xcb_flush(c);
    // A reply to this request can only come after the server has handled the property change
    // before it, so ws is sure to see the new list.
    xcb_get_input_focus_reply_t* sync = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    std::free(sync);

    EXPECT_EQ(ws->findTopLevelWindow("Listed"), listed);
    EXPECT_EQ(ws->findTopLevelWindow("Unlisted"), 0u);
    EXPECT_EQ(CloseOpenWindow("Listed"), 0);

    // The server runs with -noreset and outlives this test, so the list is removed; otherwise
    // later tests would still find the window-manager path.
    xcb_delete_property(c, root, a->atom);
    xcb_flush(c);
    std::free(a);
    xcb_disconnect(c);
}

// The report and the real window system together: browser windows that show an older copy of
// the page are closed before the new one opens, and one that will not close costs a bounded wait.
class ReportOverX11 : public CloseWindowX11 {
  protected:
    // Seeds the registry's browser key with a program and a Path, so the report finds a browser to
    // start.
    void SetUp() override {
        CloseWindowX11::SetUp();
        reg.addString(RegistryRoot::LocalMachine, QLatin1String(kAppPathsBrowserKey), QString(),
                      "/opt/web/bin/webview");
        reg.addString(RegistryRoot::LocalMachine, QLatin1String(kAppPathsBrowserKey), "Path",
                      "/opt/web/bin;");
        report.setColumnHeadings("Item,Count");
        report.setPageTitle("Stock");
    }
    // The array is column first: Item holds "a" and "b", and Count holds 1 and 2.
    bool generate() { return report.GenerateHTMLReport(ReportArray{{"a", "b"}, {1, 2}}); }
    TempProgramFolder folder;
    MemoryRegistry reg;
    HTMLReport report;
};

TEST_F(ReportOverX11, ClosesTheWindowsOfAnOlderCopyFirst) {
    window("Stock - Microsoft Internet Explorer", "close");
    window("Stock - Microsoft Internet Explorer - [Working OffLine]", "close");
    window("Stock - Other", "refuse");
    ASSERT_TRUE(generate());
    EXPECT_EQ(ws->findTopLevelWindow("Stock - Microsoft Internet Explorer"), 0u);
    EXPECT_EQ(ws->findTopLevelWindow("Stock - Microsoft Internet Explorer - [Working OffLine]"), 0u);
    EXPECT_NE(ws->findTopLevelWindow("Stock - Other"), 0u);
    // The started command line is the browser program, a space, and the report file.
    EXPECT_EQ(ui.startedPrograms, QStringList{"/opt/web/bin/webview " + report.reportFile()});
}

TEST_F(ReportOverX11, AWindowThatRefusesDelaysTheReportOnlyABoundedTime) {
    window("Stock - Microsoft Internet Explorer", "refuse");
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(generate());
    // Allows up to kMaxCloseRounds settle periods for each of the two window titles the page title
    // yields, plus 2 s of slack.
    EXPECT_LT(t.elapsed(), 2 * kMaxCloseRounds * kCloseSettleMs + 2000);
    EXPECT_NE(ws->findTopLevelWindow("Stock - Microsoft Internet Explorer"), 0u);
    EXPECT_EQ(ui.startedPrograms.size(), 1);
}

// Display :1999 is expected to be unreachable. With no connection, every query answers "no window"
// and every close request fails, and none of them hangs.
TEST(CloseWindowNoDisplay, ADisplayThatCannotBeReachedHasNoWindows) {
    X11WindowSystem ws(":1999");
    EXPECT_FALSE(ws.connected());
    EXPECT_EQ(ws.findTopLevelWindow("anything"), 0u);
    EXPECT_FALSE(ws.requestClose(42));
    EXPECT_FALSE(ws.isWindow(42));
}

} // namespace
} // namespace orvi::test
