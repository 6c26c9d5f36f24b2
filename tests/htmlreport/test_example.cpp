// The error-trace example end to end: faults logged by the real error trace, the example run as
// its own process on a desktop whose web browser is a script that notes what it was asked to open.
#include "common/errortrace.h"
#include "support/recordingui.h"
#include "support/tempfolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace orvi::test {
namespace {

// Parent folders are created first. With executable set, the file becomes read, write and execute
// for the owner only. An ASSERT failure here returns only from this helper.
void writeFile(const QString& path, const QByteArray& text, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    if (executable) QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(ErrorTraceExample, TurnsTheTraceIntoAPageAndOpensItInTheBrowser) {
    RecordingUi ui;
    TempProgramFolder folder;
    // Three faults are logged, one of them with angle brackets in its text, so the page's escaping
    // can be checked.
    mdoErrorTrack("5", "Orvi", "frmDhtml.cmdSave_Click ", 0, "Invalid procedure call or argument");
    mdoErrorTrack("53", "Orvi", "frmDhtml.Form_Load ", 0, "File <ascan.html> not found");
    mdoErrorTrack("9", "Orvi", "frmDhtml.mnuPrint_Click ", 0, "Subscript out of range");
    ASSERT_TRUE(ui.messages.empty()) << ui.texts().join('|').toStdString();

    const QString desk = folder.file("desk");
    const QString opened = folder.file("opened.txt");
    // The fake browser writes its arguments to a ".part" file and then renames it. Once opened.txt
    // exists, it is complete.
    writeFile(desk + "/bin/browser",
              "#!/bin/sh\necho \"$@\" > \"" + opened.toUtf8() + ".part\"\nmv \"" + opened.toUtf8() +
                  ".part\" \"" + opened.toUtf8() + "\"\n",
              true);
    // A desktop entry that claims text/html. It sits under the folder given as XDG_DATA_DIRS
    // below, so the example's browser lookup finds it.
    writeFile(desk + "/share/applications/browser.desktop",
              "[Desktop Entry]\nType=Application\nExec=" + desk.toUtf8() +
                  "/bin/browser %U\nMimeType=text/html;\n");

    // HOME and every XDG folder point into the temporary desk, so only the fake browser's entry
    // can be found. The offscreen platform and the missing DISPLAY let the example run with no
    // display at all.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", desk);
    env.insert("XDG_CONFIG_HOME", desk + "/config");
    env.insert("XDG_CONFIG_DIRS", desk + "/config");
    env.insert("XDG_DATA_HOME", desk + "/data");
    env.insert("XDG_DATA_DIRS", desk + "/share");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("DISPLAY");
    QProcess example;
    example.setProcessEnvironment(env);
    // The argument is the trace database file the example reads.
    example.start(QStringLiteral(ORVI_ERRTRACE_REPORT), {folder.file("OrviTrace.sqlite")});
    ASSERT_TRUE(example.waitForFinished(60000)) << "the example must not wait on anything";
    EXPECT_EQ(example.exitCode(), 0) << example.readAllStandardError().toStdString();
    const QString page = folder.file("ErrTrce.html");
    // The example prints the path of the page it wrote.
    EXPECT_EQ(QString::fromLocal8Bit(example.readAllStandardOutput()).trimmed(), page);

    QFile f(page);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    // Each data row starts with CRLF followed by "<tr>", and three faults give three rows.
    EXPECT_EQ(html.count("\r\n<tr>"), 3) << "one row per logged fault";
    EXPECT_TRUE(html.contains("File &lt;ascan.html&gt; not found"));
    EXPECT_TRUE(html.contains("frmDhtml.mnuPrint_Click"));

    // The browser is started without the example waiting for it.
    for (int i = 0; i < 100 && !QFile::exists(opened); ++i)
        QTest::qWait(50);
    QFile o(opened);
    ASSERT_TRUE(o.open(QIODevice::ReadOnly)) << "the browser was not started";
    EXPECT_EQ(QString::fromLocal8Bit(o.readAll()).trimmed(), page);
}

} // namespace
} // namespace orvi::test
