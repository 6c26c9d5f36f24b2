// The archive tool as a technician runs it: the real orvi-archive program on real archives.
#include "archive/sqlarchive.h"
#include "enginefixture.h"
#include "examcompare.h"
#include "examfixture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSettings>
#include <gtest/gtest.h>

using namespace orvi;
using namespace orvi::test;

namespace {

// status stays -1 when the program did not finish within the wait or did not exit normally, so
// neither outcome can match an expected exit code; after a timeout out and err are also left
// empty.
struct ToolRun {
    int status = -1;
    QString out, err;
};

// Runs the orvi-archive program found beside the test executable and blocks for up to 60 seconds.
// The exit code is kept only for a normal exit, so a crash never reads as 0, 1 or 2. Both streams
// are decoded as UTF-8 so the checks on accented patient names compare real text.
ToolRun tool(const QStringList& args) {
    QProcess p;
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/orvi-archive"), args);
    ToolRun r;
    if (!p.waitForFinished(60000)) return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Relies on the fixture's dir, file(), openArchive(), useEngine() and settings(); file() is the
// workstation's SQLite archive until serverFolder() switches the engine.
class ToolTest : public ArchiveEngineFixture {
  protected:
    // A program folder whose Archive.ini names the server database of this test.
    QString serverFolder() {
        // useEngine must come before settings(), or the ini would name the SQLite file; it also
        // makes every later openArchive() in the test open the server database rather than the
        // SQLite file.
        const QString folder = dir.filePath(QStringLiteral("server"));
        QDir().mkpath(folder);
        useEngine(QStringLiteral("postgresql"));
        const ArchiveSettings s = settings();
        QSettings ini(folder + QStringLiteral("/Archive.ini"), QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("archive"));
        ini.setValue(QStringLiteral("engine"), s.engine);
        ini.setValue(QStringLiteral("host"), s.host);
        ini.setValue(QStringLiteral("port"), s.port);
        ini.setValue(QStringLiteral("user"), s.user);
        ini.setValue(QStringLiteral("database"), s.database);
        ini.sync();
        return folder;
    }
};

// The inner scope closes the workstation archive before the tool reads the file; stored ends up
// holding every version of every examination: two versions of the first and one of the second.
TEST_F(ToolTest, ExportThenImportIntoAnEmptyArchiveGivesTheSameExaminations) {
    std::vector<Examination> stored;
    QString twoVersions;
    {
        auto archive = openArchive(); // a workstation's SQLite file
        ASSERT_TRUE(archive);
        Examination first = sampleExamination();
        ASSERT_TRUE(archive->store(first));
        first.reportHtml = QStringLiteral("<html>edited</html>");
        first.reportKind = QStringLiteral("edited");
        // Cleared so the second store files the edited copy as a new version of the same id, not
        // as the first version again.
        first.versionId.clear();
        ASSERT_TRUE(archive->store(first)); // a second version of the same examination
        twoVersions = first.id;
        ASSERT_TRUE(
            archive->store(sampleExamination(QStringLiteral("P-2"), QStringLiteral("Émile Zola"), "OS")));
        const auto found = archive->find({});
        ASSERT_TRUE(found);
        // find({}) gives one summary per examination whose version is the latest number, so
        // loading 1..version collects the whole history.
        for (const auto& s : *found)
            for (int v = 1; v <= s.version; ++v)
                stored.push_back(*archive->load(s.id, v));
    }
    const QString lines = dir.filePath(QStringLiteral("export.jsonl"));
    ToolRun exported =
        tool({QStringLiteral("--file"), file(), QStringLiteral("export"), QStringLiteral("--output"), lines});
    ASSERT_EQ(exported.status, 0) << exported.err.toStdString();

    // Into an empty archive on the clinic's server, twice: the second import changes nothing.
    const QString folder = serverFolder();
    for (int round = 0; round < 2; ++round) {
        ToolRun imported = tool({QStringLiteral("--folder"), folder, QStringLiteral("import"), lines});
        ASSERT_EQ(imported.status, 0) << imported.err.toStdString();
    }
    auto server = openArchive();
    ASSERT_TRUE(server);
    // Two imports of three versions still give two examinations: the second import added nothing.
    ASSERT_EQ(server->find({})->size(), 2u);
    // Each version is looked up by id and version number, and version id, kind and report are
    // compared as well as the examination fields.
    for (const Examination& original : stored) {
        SCOPED_TRACE(original.versionId.toStdString());
        const auto copy = server->load(original.id, original.version);
        ASSERT_TRUE(copy) << server->lastError().message.toStdString();
        expectSameExamination(*copy, original);
        EXPECT_EQ(copy->versionId, original.versionId);
        EXPECT_EQ(copy->reportKind, original.reportKind);
        EXPECT_EQ(copy->reportHtml, original.reportHtml);
    }
    EXPECT_EQ(server->versions(twoVersions)->size(), 2u);
}

// Exit status 0 is success, 2 a wrong command line and 1 a fault in the data or the archive; each
// case also names the text that must appear on either stream.
TEST_F(ToolTest, StatusNamesSuccessFaultOrWrongArgument) {
    {
        auto archive = openArchive();
        ASSERT_TRUE(archive);
        ASSERT_TRUE(archive->store(sampleExamination()));
    }
    QFile garbage(dir.filePath(QStringLiteral("garbage.jsonl")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("{\"id\": \"not a uuid\"}\nnot json at all\n");
    garbage.close();
    QFile damaged(dir.filePath(QStringLiteral("damaged.sqlite")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // 8192 bytes of 'x' give a file that exists but carries no database header.
    damaged.write(QByteArray(8192, 'x'));
    damaged.close();
    const QString f = file();
    struct Case {
        QStringList args;
        int status;
        const char* says; // in the output or the message
    };
    const Case cases[] = {
        {{"--file", f, "check"}, 0, "integrity: ok"},
        {{"--file", f, "find", "--name", "zoe ANG", "--json"}, 0, "\"patientId\": \"P-1001\""},
        {{"--file", f, "list"}, 0, "Zoë Ångström"},
        {{"--file", f, "frobnicate"}, 2, "unknown command \"frobnicate\""},
        {{"--file", f, "find", "--from", "5.12.2026"}, 2, "--from \"5.12.2026\" is not a date"},
        {{"--file", f, "find", "--colour", "red"}, 2, "find does not take --colour"},
        {{"--file", f, "show"}, 2, "show needs one argument"},
        {{"--file", f, "show", "00000000-0000-0000-0000-000000000001"}, 2, "holds no examination"},
        {{"--file", f, "import", dir.filePath("garbage.jsonl")}, 1, "garbage.jsonl:2:"},
        {{"--file", dir.filePath("damaged.sqlite"), "check"}, 1, "damaged"},
        {{"--file", dir.filePath("missing.sqlite"), "list"}, 1, "there is no archive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ToolRun r = tool(c.args);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        // Output and error are joined because a message may go to either stream.
        EXPECT_TRUE((r.out + r.err).contains(QString::fromUtf8(c.says))) << (r.out + r.err).toStdString();
    }
    // Nothing the refused import read was stored.
    EXPECT_EQ(openArchive()->find({})->size(), 1u);
}

// The archive stays open across the backup, so the tool copies a file another connection holds
// open.
TEST_F(ToolTest, BackupIsAConsistentCopyWhileTheProgramHasTheArchiveOpen) {
    auto archive = openArchive();
    ASSERT_TRUE(archive);
    const Examination exam = sampleExamination();
    ASSERT_TRUE(archive->store(exam));
    const QString copy = dir.filePath(QStringLiteral("copy.sqlite"));
    const ToolRun r = tool({QStringLiteral("--file"), file(), QStringLiteral("backup"), copy});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The copy must grant no read access to group or others.
    EXPECT_EQ(QFile(copy).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    EXPECT_EQ(tool({QStringLiteral("--file"), copy, QStringLiteral("check")}).status, 0);
    // The copy is opened directly and its examination compared with the live archive's.
    auto restored = SqlArchive::open(ArchiveSettings::sqliteFile(copy), nullptr);
    ASSERT_TRUE(restored);
    expectSameExamination(*restored->load(exam.id), *archive->load(exam.id));
    // A server is backed up with its own tools: said, and not taken for a success.
    const ToolRun onServer =
        tool({QStringLiteral("--folder"), serverFolder(), QStringLiteral("backup"), copy});
    // On a server engine the tool refuses with status 1, and its message must mention pg_dump.
    EXPECT_EQ(onServer.status, 1);
    EXPECT_TRUE(onServer.err.contains(QStringLiteral("pg_dump"))) << onServer.err.toStdString();
}

} // namespace
