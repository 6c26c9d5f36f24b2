// Finding the browser and the spreadsheet program, and closing a window by its title.
#include "htmlreport/modhtml.h"
#include "platform/registry_xdg.h"
#include "reportfixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace orvi::test {
namespace {

// The key paths come from the code under test's own constants, so the fixtures fill exactly the
// keys that sGetIEPath and sGetXlPath open.
const QString kIeKey = QLatin1String(kAppPathsBrowserKey);
const QString kXlKey = QLatin1String(kAppPathsSpreadsheetKey);
// This is the complete text the browser lookup reports when it fails. The tests compare it whole,
// so any change to the wording breaks them.
const QString kIeTrap =
    QStringLiteral("Invalid procedure call or argument\r\nin Orvi.modHTML.sGetIEPath at line 0");

// One layout of the browser key. Values are added in the listed order, and sGetIEPath reads them
// by position, so that order decides which value is index 1.
struct BrowserCase {
    const char* what;
    std::vector<std::pair<QString, QByteArray>> values; // in enumeration order
    QString expected;                                   // empty: not found, reported
};

// The tests never pass the recording UI or the memory registry to the code under test, yet its
// messages and lookups reach them. Both must therefore live for the whole test.
class BrowserPath : public ::testing::TestWithParam<BrowserCase> {
  protected:
    RecordingUi ui;
    MemoryRegistry reg;
};

TEST_P(BrowserPath, ReadsTheSecondValueOfTheAppPathsKey) {
    const BrowserCase& c = GetParam();
    // The key is created before any value is added. The cases with one value, or with an empty
    // value, then fail while reading values rather than while opening the key.
    reg.addKey(RegistryRoot::LocalMachine, kIeKey);
    for (const auto& [name, data] : c.values)
        reg.addBytes(RegistryRoot::LocalMachine, kIeKey, name, data);

    EXPECT_EQ(sGetIEPath().toStdString(), c.expected.toStdString()) << c.what;
    // An empty expectation means failure, which must be reported exactly once with the fixed text.
    // A found path must produce no message at all.
    if (c.expected.isEmpty()) {
        ASSERT_EQ(ui.messages.size(), 1u) << c.what;
        EXPECT_EQ(ui.messages[0].text.toStdString(), kIeTrap.toStdString());
    } else {
        EXPECT_TRUE(ui.messages.empty()) << c.what;
    }
}

// In the first case, index 1 "/opt/web/bin;" loses its last character and becomes "/opt/web/bin".
// The last segment "webview" of the default value is then appended, giving "/opt/web/bin/webview".
// In the third case, "/c/d;" and the default "/a/b" give "/c/d/b". With no default value,
// "iexplore.exe" is appended instead. One value only, a lone terminator, data over 255 bytes and a
// 255-character value name each yield empty with a report.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrowserPath,
    ::testing::Values(BrowserCase{"folder and ';' at index 1, the browser named by the default value",
                                  {{QString(), registryString("/opt/web/bin/webview")},
                                   {"Path", registryString("/opt/web/bin;")}},
                                  "/opt/web/bin/webview"},
                      BrowserCase{"no default value: the historical file name",
                                  {{"Other", registryString("x")}, {"Path", registryString("/opt/ie;")}},
                                  "/opt/ie/iexplore.exe"},
                      // Index 1 is read whatever its name; the last character goes whatever it is.
                      BrowserCase{"index 1 under another name",
                                  {{QString(), registryString("/a/b")}, {"Zed", registryString("/c/d;")}},
                                  "/c/d/b"},
                      BrowserCase{
                          "only one value", {{QString(), registryString("/opt/web/bin/webview")}}, ""},
                      BrowserCase{"index 1 holds only the terminator",
                                  {{QString(), registryString("/x/y")}, {"Path", QByteArray(1, '\0')}},
                                  ""},
                      BrowserCase{"data longer than the 255-byte buffer",
                                  {{QString(), registryString("/x/y")},
                                   {"Path", registryString(QString(300, QLatin1Char('a')) + ";")}},
                                  ""},
                      BrowserCase{"value name longer than its buffer",
                                  {{QString(), registryString("/x/y")},
                                   {QString(255, QLatin1Char('n')), registryString("/ok;")}},
                                  ""}));

// With no key at all, the browser lookup reports once and shows no icon. Both spreadsheet lookups
// return empty without adding a message, which the final count of one proves.
TEST(BrowserPathMissing, AKeyThatDoesNotExistIsReportedAndGivesNothing) {
    RecordingUi ui;
    MemoryRegistry reg;
    EXPECT_TRUE(sGetIEPath().isEmpty());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, kIeTrap);
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::None);
    EXPECT_TRUE(sGetXlPath().isEmpty());
    EXPECT_TRUE(spreadsheetProgram().isEmpty());
    EXPECT_EQ(ui.messages.size(), 1u) << "the spreadsheet entry fails silently";
}

// The Path value "  /opt/office/bin;  " loses its surrounding blanks and keeps the semicolon,
// giving "/opt/office/bin;". The program lookup then drops the semicolon and gives
// "/opt/office/bin/sheets".
TEST(SpreadsheetPath, TrimsBlanksAndKeepsTheSemicolonWhileTheProgramDropsIt) {
    RecordingUi ui;
    MemoryRegistry reg;
    reg.addString(RegistryRoot::LocalMachine, kXlKey, QString(), "/opt/office/bin/sheets");
    reg.addString(RegistryRoot::LocalMachine, kXlKey, "Path", "  /opt/office/bin;  ");
    EXPECT_EQ(sGetXlPath(), "/opt/office/bin;");
    EXPECT_EQ(spreadsheetProgram(), "/opt/office/bin/sheets");
    EXPECT_TRUE(ui.messages.empty());
}

// The freedesktop stand-in, over a desktop laid out in a temporary folder.
class DesktopRegistry : public ::testing::Test {
  protected:
    // A small desktop is laid out here: config and data homes, one system data folder, and a PATH
    // of only "bin". "other bin" is not on PATH and contains a space, so the browser can only be
    // reached through its quoted absolute Exec line.
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        for (const char* d : {"config", "data/applications", "sys/applications", "bin", "other bin"})
            ASSERT_TRUE(QDir(root.path()).mkpath(QLatin1String(d)));
        dirs.configHome = path("config");
        dirs.dataHome = path("data");
        dirs.dataDirs = {path("sys")};
        dirs.path = {path("bin")};
    }
    QString path(const char* rel) const { return root.filePath(QLatin1String(rel)); }
    void write(const char* rel, const QByteArray& text) const {
        QFile f(path(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // The script is made executable by its owner, so it can be found as a runnable program.
    void program(const char* rel) const {
        write(rel, "#!/bin/sh\n");
        QFile::setPermissions(path(rel), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // QTemporaryDir removes itself with the fixture, so each test starts from an empty desktop.
    QTemporaryDir root;
    XdgDirs dirs;
    RecordingUi ui;
};

TEST_F(DesktopRegistry, AnswersTheAppPathsKeysFromTheDesktopsDefaults) {
    program("other bin/web browser");
    program("bin/sheetcalc");
    // The user's default names a program that is gone first, then the one that is there.
    write("config/mimeapps.list",
          "[Default Applications]\nx-scheme-handler/http=gone.desktop;web.desktop;\n");
    write("data/applications/web.desktop",
          "[Desktop Entry]\nType=Application\nExec=\"" + path("other bin/web browser").toUtf8() + "\" %U\n");
    // No default for spreadsheets: the entry that declares the type, started through env.
    write("sys/applications/calc.desktop", "[Desktop Entry]\nExec=env LANG=C sheetcalc --calc "
                                           "%F\nMimeType=text/csv;application/vnd.ms-excel;\n");
    write("sys/applications/hidden.desktop",
          "[Desktop Entry]\nHidden=true\nExec=sheetcalc\nMimeType=text/html;\n");

    // The browser comes from the user default in mimeapps.list. gone.desktop has no file, so
    // web.desktop is taken, and its quoted Exec gives the path with its space and without %U.
    // There is no spreadsheet default, so calc.desktop wins by its MimeType. Its "env LANG=C"
    // prefix is stepped over, and sheetcalc resolves through PATH to bin/sheetcalc, whose folder
    // plus ";" is the Path value.
    XdgAppRegistry xdg(dirs);
    setRegistry(&xdg);
    EXPECT_EQ(sGetIEPath(), path("other bin/web browser"));
    EXPECT_EQ(sGetXlPath(), path("bin") + ";");
    EXPECT_EQ(spreadsheetProgram(), path("bin/sheetcalc"));

    // The key is opened in lowercase to show that matching ignores case. It must offer the program
    // as value 0, "Path" as value 1, and nothing at index 2.
    const auto key =
        xdg.openKey(RegistryRoot::LocalMachine, QString::fromLatin1(kAppPathsBrowserKey).toLower());
    ASSERT_TRUE(key) << "key paths compare without regard to case";
    EXPECT_EQ(key->enumValue(0)->data, registryString(path("other bin/web browser")));
    EXPECT_EQ(key->enumValue(1)->name, "Path");
    EXPECT_FALSE(key->enumValue(2));
    // Only the LocalMachine root and the App Paths keys are answered; any other root or key gives
    // nothing.
    EXPECT_FALSE(xdg.openKey(RegistryRoot::CurrentUser, QLatin1String(kAppPathsBrowserKey)));
    EXPECT_FALSE(xdg.openKey(RegistryRoot::LocalMachine, "SOFTWARE\\Other"));
    // The installed registry is reset before xdg, a local object, goes out of scope.
    setRegistry(nullptr);
    EXPECT_TRUE(ui.messages.empty());
}

// The only html entries are a hidden one and one whose program is not on PATH. No browser key
// results, and the lookup reports once.
TEST_F(DesktopRegistry, ADesktopWithoutABrowserHasNoKey) {
    write("sys/applications/hidden.desktop",
          "[Desktop Entry]\nHidden=true\nExec=/bin/sh\nMimeType=text/html;\n");
    write("sys/applications/broken.desktop",
          "[Desktop Entry]\nExec=no-such-program %U\nMimeType=text/html;\n");
    XdgAppRegistry xdg(dirs);
    EXPECT_FALSE(xdg.openKey(RegistryRoot::LocalMachine, QLatin1String(kAppPathsBrowserKey)));
    setRegistry(&xdg);
    EXPECT_TRUE(sGetIEPath().isEmpty());
    setRegistry(nullptr);
    EXPECT_EQ(ui.messages.size(), 1u);
}

// CloseOpenWindow against scripted windows; the real X server is in test_closewindow_x11.cpp.
TEST(CloseOpenWindowScripted, FollowsWhatTheWindowDoes) {
    RecordingUi ui;
    ScriptedWindows windows;
    // A missing title gives 0 and sends no request. A window that goes away after the request
    // gives 0 after one request. A window that stays gives 1 on every try, and a shorter title
    // does not match it.
    EXPECT_EQ(CloseOpenWindow("Nobody"), 0);
    EXPECT_EQ(windows.requests, 0) << "no window, no request";

    windows.open("Goes", 1);
    EXPECT_EQ(CloseOpenWindow("Goes"), 0);
    EXPECT_EQ(windows.requests, 1);

    windows.open("Stays", -1);
    EXPECT_EQ(CloseOpenWindow("Stays"), 1);
    EXPECT_EQ(CloseOpenWindow("Stays"), 1);
    EXPECT_EQ(CloseOpenWindow("Stay"), 0) << "titles match exactly";
    EXPECT_TRUE(ui.messages.empty());
}

} // namespace
} // namespace orvi::test
