// The archive on a clinic's PostgreSQL server: several workstations at once, a server that goes
// away and comes back, and the messages a technician needs when the server refuses.
#include "archive/outbox.h"
#include "archive/schema.h"
#include "enginefixture.h"
#include "examfixture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <set>
#include <thread>

using namespace orvi;
using namespace orvi::test;

namespace {

// Sets an environment variable for one scope (libpq reads PGPASSWORD and PGPASSFILE itself).
class ScopedEnv {
  public:
    // Records whether the variable was set and its old value before setting the new one.
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        qputenv(name, value);
    }
    // Tells an unset variable from one set to an empty value, so either comes back as it was.
    ~ScopedEnv() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

  private:
    // Only the pointer is kept, so the name must stay valid as long as the object; the string
    // literals passed here do.
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// The first column of the first row as a number, or -1 when the query fails or returns no row.
qint64 count(SqlArchive& archive, const QString& sql) {
    QSqlQuery q(archive.database());
    if (!q.exec(sql) || !q.next()) return -1;
    return q.value(0).toLongLong();
}

class ServerTest : public ArchiveEngineFixture {
  protected:
    void SetUp() override { useEngine(QStringLiteral("postgresql")); }
};

TEST_F(ServerTest, RefusalsGiveAClearMessage) {
    ArchiveSettings base = settings();
    // A database the superuser owns, a user of the clinic who may connect but not create tables.
    const QString role = QStringLiteral("clinic_") + base.database.right(12);
    // pgAdmin returns an empty string on success.
    ASSERT_EQ(pgAdmin(pgServer(), QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'right'").arg(role)),
              QString());
    QTemporaryFile passFile;
    ASSERT_TRUE(passFile.open());
    // A libpq password file line: host, port, database, user and password, with any host and any
    // port.
    passFile.write(QStringLiteral("*:*:%1:%2:right\n").arg(base.database, role).toUtf8());
    passFile.flush();
    // libpq ignores a password file that group or others may read, so the file is limited to its
    // owner.
    QFile::setPermissions(passFile.fileName(), QFile::ReadOwner | QFile::WriteOwner);
    ArchiveSettings clinic = base;
    clinic.user = role;
    ArchiveSettings missing = base;
    missing.database = QStringLiteral("no_such_archive");

    struct Case {
        const char* what;
        ArchiveSettings settings;
        QByteArray password; // PGPASSWORD; empty = none
        QByteArray passFile; // PGPASSFILE
        const char* says;
    };
    // A path that does not exist, so libpq finds no password file.
    const QByteArray noFile = "/nonexistent/pgpass";
    // The last case connects through the password file to the owner's still empty database, which
    // the clinic's user may not create tables in; the message must point to the migrate command.
    const Case cases[] = {
        {"wrong password", clinic, "wrong", noFile, "refused the user"},
        {"no password at all", clinic, "", noFile, "the password comes from the user's password file"},
        {"missing database", missing, "", noFile, "has no such database"},
        {"an older schema the user may not bring up to date", clinic, "", passFile.fileName().toLocal8Bit(),
         "orvi-archive migrate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<ScopedEnv> password;
        // An empty password means the variable is unset, so nothing from the environment supplies
        // one.
        if (!c.password.isEmpty())
            password = std::make_unique<ScopedEnv>("PGPASSWORD", c.password);
        else
            qunsetenv("PGPASSWORD");
        ScopedEnv file("PGPASSFILE", c.passFile);
        ArchiveError error;
        EXPECT_FALSE(SqlArchive::open(c.settings, &error));
        EXPECT_TRUE(error.message.contains(QLatin1String(c.says), Qt::CaseInsensitive))
            << error.message.toStdString();
    }
    // Once the owner has migrated, the clinic's user works with the password from its file.
    ASSERT_TRUE(openArchive());
    ASSERT_EQ(
        pgAdmin(pgServer(),
                QStringLiteral("GRANT SELECT, INSERT, UPDATE ON ALL TABLES IN SCHEMA public TO %1").arg(role),
                base.database),
        QString());
    {
        ScopedEnv file("PGPASSFILE", passFile.fileName().toLocal8Bit());
        ArchiveError error;
        auto archive = SqlArchive::open(clinic, &error);
        ASSERT_TRUE(archive) << error.message.toStdString();
        EXPECT_TRUE(archive->store(sampleExamination())) << archive->lastError().message.toStdString();
    }
    // The test database goes before the role, since PostgreSQL refuses to drop a role that still
    // holds privileges on its tables.
    resetArchive();
    EXPECT_EQ(pgAdmin(pgServer(), QStringLiteral("DROP ROLE %1").arg(role)), QString());
}

TEST_F(ServerTest, NewerSchemaOnTheServerIsRefusedAndNothingWritten) {
    {
        auto archive = openArchive();
        ASSERT_TRUE(archive);
        ASSERT_TRUE(archive->store(sampleExamination()));
        QSqlQuery q(archive->database());
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO schema_version (version, applied_at, program) "
                                          "VALUES (999, '2030-01-01T00:00:00.000Z', 'orvi 9')")));
    }
    ArchiveError error;
    EXPECT_FALSE(openArchive(&error));
    EXPECT_EQ(error.kind, ArchiveError::Kind::NewerSchema);
    // The second argument does not change the refusal: the reader is refused too.
    auto reader = openArchive(nullptr, 1); // whatever version is asked for
    EXPECT_FALSE(reader);
}

// Four threads open the same new database at the same moment; all must succeed, and schema_version
// must hold one row per version, so each migration ran once.
TEST_F(ServerTest, TwoWorkstationsStartingTogetherMigrateOnce) {
    const ArchiveSettings s = settings();
    std::vector<std::thread> starts;
    // Atomic because all four threads increment it.
    std::atomic<int> opened{0};
    for (int i = 0; i < 4; ++i)
        starts.emplace_back([&] {
            ArchiveError error;
            if (SqlArchive::open(s, &error))
                ++opened;
            else
                qWarning() << error.message;
        });
    for (auto& t : starts)
        t.join();
    EXPECT_EQ(opened, 4);
    auto archive = openArchive();
    ASSERT_TRUE(archive);
    EXPECT_EQ(count(*archive, QStringLiteral("SELECT COUNT(*) FROM schema_version")), latestSchemaVersion());
}

TEST_F(ServerTest, TwoProcessesSaving200EachLoseAndDuplicateNothing) {
    const ArchiveSettings s = settings();
    // The worker program is expected in the same folder as this test program.
    const QString worker = QCoreApplication::applicationDirPath() + QStringLiteral("/archive_saveworker");
    QProcess a, b;
    // Two workers at once, each saving 200 examinations under a workstation name of its own.
    for (QProcess* p : {&a, &b})
        p->start(worker,
                 {s.host, QString::number(s.port), s.user, s.database,
                  p == &a ? QStringLiteral("room-2") : QStringLiteral("room-5"), QStringLiteral("200")});
    std::set<QString> saved;
    for (QProcess* p : {&a, &b}) {
        // Up to two minutes per worker; the exit code is 0 only when every store succeeded.
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        for (const QByteArray& line : p->readAllStandardOutput().split('\n'))
            if (!line.isEmpty()) saved.insert(QString::fromLatin1(line));
    }
    // 400 distinct ids: no examination was reported twice.
    EXPECT_EQ(saved.size(), 400u);
    auto archive = openArchive();
    ASSERT_TRUE(archive);
    EXPECT_EQ(count(*archive, QStringLiteral("SELECT COUNT(*) FROM examination")), 400);
    EXPECT_EQ(count(*archive, QStringLiteral("SELECT COUNT(*) FROM exam_version")), 400);
    // 400 × 12 = 4800, twelve reading rows for each sample examination.
    EXPECT_EQ(count(*archive, QStringLiteral("SELECT COUNT(*) FROM reading")), 400 * 12);
    // The twenty patients both saved at once are twenty, not forty.
    EXPECT_EQ(count(*archive, QStringLiteral("SELECT COUNT(*) FROM patient")), 20);
    QSqlQuery q(archive->database());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT exam_id FROM examination")));
    std::set<QString> stored;
    while (q.next())
        stored.insert(q.value(0).toString());
    // The ids found on the server are exactly those the workers reported.
    EXPECT_EQ(stored, saved);
}

// ---- the outbox ----

class OutboxTest : public ::testing::Test {
  protected:
    // A server of the test's own that it can halt and resume.
    PrivatePgServer server;
    QTemporaryDir folder;
    ArchiveSettings serverSettings() const {
        ArchiveSettings s;
        s.engine = QStringLiteral("postgresql");
        s.host = server.address().host;
        s.port = server.address().port;
        s.user = server.address().user;
        // The server's default database holds the archive.
        s.database = QStringLiteral("postgres");
        return s;
    }
    QString outboxPath() const { return folder.filePath(QString::fromLatin1(kOutboxFile)); }
    // Short retry intervals of 50 and 400 let the outbox retry many times within waitFor's limit.
    std::unique_ptr<OutboxArchive> openOutbox() {
        ArchiveError error;
        auto archive = OutboxArchive::open(serverSettings(), outboxPath(), &error);
        EXPECT_TRUE(archive) << error.message.toStdString();
        if (archive) archive->setRetryIntervals(50, 400);
        return archive;
    }
    // Checks done() up to 200 times, waiting at most 100 ms between checks and waking early
    // whenever waitingChanged fires, so about twenty seconds at most.
    static bool waitFor(const std::function<bool()>& done, OutboxArchive& archive) {
        QSignalSpy spy(&archive, &OutboxArchive::waitingChanged);
        for (int i = 0; i < 200 && !done(); ++i)
            spy.wait(100);
        return done();
    }
    // Worked example: exam(7) belongs to patient P-1, is named "Series 7" and was taken at 08:07,
    // so each examination has its own later time.
    Examination exam(int n) {
        Examination e =
            sampleExamination(QStringLiteral("P-%1").arg(n % 3), QStringLiteral("Series %1").arg(n));
        e.takenAt = QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC).addSecs(60 * n);
        return e;
    }
};

TEST_F(OutboxTest, ServerAwayInTheMiddleOfASeriesEveryExaminationArrivesOnceInOrder) {
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    std::vector<QString> ids;
    {
        auto archive = openOutbox();
        ASSERT_TRUE(archive);
        // Saving starts only once the outbox has reached the server, so the first five go straight
        // through.
        ASSERT_TRUE(waitFor([&] { return archive->serverReachable(); }, *archive));
        // Counts every keptLocally signal and keeps its message.
        QSignalSpy told(archive.get(), &OutboxArchive::keptLocally);
        int n = 0;
        auto save = [&](int how_many) {
            for (int i = 0; i < how_many; ++i, ++n) {
                const Examination e = exam(n);
                ids.push_back(e.id);
                ASSERT_TRUE(archive->store(e)) << archive->lastError().message.toStdString();
            }
        };
        save(5);
        ASSERT_TRUE(waitFor([&] { return archive->waitingCount() == 0; }, *archive));

        // The server goes away: the examinations stay here, are listed as waiting and are
        // found; the program says so once.
        ASSERT_TRUE(server.halt());
        // Saved while the server is halted, these stay in the local outbox.
        save(5);
        ASSERT_TRUE(waitFor([&] { return !told.isEmpty(); }, *archive));
        save(2);
        // Five plus two saved while the server was away.
        EXPECT_EQ(archive->waitingCount(), 7);
        // Seven examinations kept locally, but the program said so only once.
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told[0][0].toString(), QString::fromLatin1(kKeptLocallyMessage));
        ArchiveQuery byName;
        // Matches "Series 1", "Series 10" and "Series 11"; with the server away every match
        // returned must be a waiting one.
        byName.namePart = QStringLiteral("series 1");
        const auto found = archive->find(byName);
        ASSERT_TRUE(found);
        ASSERT_GE(found->size(), 1u);
        EXPECT_TRUE(std::all_of(found->begin(), found->end(), [](const auto& s) { return s.waiting; }));
        // ids[7] was saved while the server was away and still loads from the outbox.
        EXPECT_TRUE(archive->load(ids[7]).has_value());

        // Back: the retry sends everything.
        ASSERT_TRUE(server.resume());
        ASSERT_TRUE(waitFor([&] { return archive->waitingCount() == 0; }, *archive));
        // Sending the backlog does not repeat the message.
        EXPECT_EQ(told.size(), 1);

        // Away again, and the program closes with examinations waiting.
        ASSERT_TRUE(server.halt());
        save(3);
        EXPECT_EQ(archive->waitingCount(), 3);
    }
    // The three left waiting are sent by the next outbox opened after the server is back.
    ASSERT_TRUE(server.resume());
    {
        auto archive = openOutbox();
        ASSERT_TRUE(archive);
        ASSERT_TRUE(waitFor([&] { return archive->waitingCount() == 0; }, *archive));
    }
    ArchiveError error;
    auto onServer = SqlArchive::open(serverSettings(), &error);
    ASSERT_TRUE(onServer) << error.message.toStdString();
    QSqlQuery q(onServer->database());
    // One row per examination, counting its versions and ordered by when its first version reached
    // the server.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT e.exam_id, COUNT(*) FROM examination e JOIN exam_version v "
                                      "ON v.exam_id = e.exam_id GROUP BY e.exam_id, e.taken_at "
                                      "ORDER BY MIN(v.stored_at)")));
    std::vector<QString> arrived;
    while (q.next()) {
        EXPECT_EQ(q.value(1).toInt(), 1) << q.value(0).toString().toStdString();
        arrived.push_back(q.value(0).toString());
    }
    // Fifteen ids, in the order they were saved, each with one version.
    EXPECT_EQ(arrived, ids); // each once, in the order saved
    // The outbox is empty and holds no patient's details any more.
    auto box = SqlArchive::open(ArchiveSettings::sqliteFile(outboxPath()), &error);
    ASSERT_TRUE(box);
    EXPECT_EQ(count(*box, QStringLiteral("SELECT COUNT(*) FROM exam_version")), 0);
    EXPECT_EQ(count(*box, QStringLiteral("SELECT COUNT(*) FROM patient")), 0);
}

TEST_F(OutboxTest, AResentVersionIsKeptOnce) {
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    ArchiveError error;
    auto onServer = SqlArchive::open(serverSettings(), &error);
    ASSERT_TRUE(onServer) << error.message.toStdString();
    Examination e = exam(1);
    // An explicit version id, so a second store of the same version is recognised.
    e.versionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    ASSERT_EQ(onServer->store(e), 1);
    // Sent, then the program stopped before it removed the version from its outbox: the next
    // start sends it again.
    EXPECT_EQ(onServer->store(e), 1);
    // Only one version row, although the examination was sent twice.
    EXPECT_EQ(count(*onServer, QStringLiteral("SELECT COUNT(*) FROM exam_version")), 1);
}

} // namespace
