// The archive on real engines: SQLite files in a temporary folder, and (the tests on every engine)
// a database of its own on the PostgreSQL server the test command started.
#include "archive/schema.h"
#include "archive/searchkey.h"
#include "archive/sqlarchive.h"
#include "enginefixture.h"
#include "examcompare.h"
#include "examfixture.h"
#include "frozenschemas.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace orvi;
using orvi::test::expectSameExamination;
using orvi::test::sampleExamination;

namespace {

// Fixture for the tests that need the SQLite file itself on disk: snapshot lets a test compare the
// archive folder before and after an open that must fail without touching anything.
class ArchiveTest : public orvi::test::ArchiveEngineFixture {
  protected:
    // Every file of the archive (database, log, index) with its content, to prove nothing changed.
    QMap<QString, QByteArray> snapshot() const {
        // Maps each file name to the SHA-256 of its content, so comparing two maps catches a
        // changed byte, a removed file or a new one (a fresh -wal or -journal file shows up as a
        // new key).
        QMap<QString, QByteArray> files;
        // QDir::Files lists only plain files directly in the folder; subfolders and their contents
        // are not part of the snapshot.
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files)) {
            QFile f(dir.filePath(name));
            // A file that cannot be opened for reading is left out of the map without any error,
            // so it looks the same as a missing file.
            if (f.open(QIODevice::ReadOnly))
                files.insert(name, QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256));
        }
        return files;
    }
};

// The same tests on every engine the archive runs on.
class ArchiveOnEngines : public ArchiveTest, public ::testing::WithParamInterface<QString> {
  protected:
    // Each parameterised test switches the fixture to its engine before the test body runs, so
    // openArchive and settings refer to that engine.
    void SetUp() override { useEngine(GetParam()); }
};
// One copy of every ArchiveOnEngines test for each engine listed in kEveryEngine, each named
// through engineTestName.
INSTANTIATE_TEST_SUITE_P(Engines, ArchiveOnEngines, orvi::test::kEveryEngine, orvi::test::engineTestName);

// An archive as the program of that schema version left it, built from the frozen statements
// of every version up to it, holding one examination (two readings with traces, two result rows)
// and its patient. Returns the error, empty on success.
QString buildOldArchive(QSqlDatabase& db, Engine& engine, int version, const QString& examId) {
    // A single query object runs the schema statements, the schema_version rows and the sample
    // rows, in that order.
    QSqlQuery q(db);
    // The break relies on frozenSchemas being in ascending version order: it stops at the first
    // schema later than the version asked for, so version 2 builds schemas 1 and 2 only.
    for (const auto& schema : orvi::test::frozenSchemas()) {
        if (schema.version > version) break;
        // Every frozen statement goes through engine.expandTypes before it runs; the first failure
        // returns the driver's error followed by the statement's text.
        for (const char* statement : schema.statements)
            if (!q.exec(engine.expandTypes(QString::fromLatin1(statement))))
                return q.lastError().text() + QStringLiteral(" in ") + QString::fromLatin1(statement);
        // Each frozen version built gets its own schema_version row; the test below expects
        // versions 1 to the latest, each exactly once, after the archive has been opened.
        if (!execBound(
                q,
                QStringLiteral("INSERT INTO schema_version (version, applied_at, program, description) "
                               "VALUES (?, ?, ?, ?)"),
                {schema.version, engine.timestampValue(QDateTime::currentDateTimeUtc()),
                 QStringLiteral("orvi 1.0"), QString::fromLatin1(schema.description)}))
            return q.lastError().text();
    }
    // Fixed moment of the sample rows; the test checks that takenAt reads back as this same UTC
    // time.
    const QVariant at = engine.timestampValue(QDateTime(QDate(2026, 3, 4), QTime(9, 30), Qt::UTC));
    // Fixed id tying the version row to its readings and result rows below.
    const QString versionId = QStringLiteral("00000000-0000-4000-8000-0000000000a1");
    // Rows are inserted in this order so that each refers only to rows above it: patient,
    // examination, version, then readings and result rows. Row numbers count from 1: result row 5
    // of lens 0 reads back as lens[0].table[4], row 9 of lens 1 as lens[1].table[8], and reading
    // row 1 as readings[0].
    const struct {
        const char* sql;
        QVariantList values;
    } rows[] = {
        {"INSERT INTO patient (patient_id, name, name_key, age, updated_at) VALUES (?, ?, ?, ?, ?)",
         {QStringLiteral("P-OLD"), QStringLiteral("Zoë Old"), QStringLiteral("zoe old"), QStringLiteral("71"),
          at}},
        {"INSERT INTO examination (exam_id, patient_id, patient_name, name_key, eye, taken_at, workstation) "
         "VALUES (?, ?, ?, ?, ?, ?, ?)",
         {examId, QStringLiteral("P-OLD"), QStringLiteral("Zoë Old"), QStringLiteral("zoe old"),
          QStringLiteral("OS"), at, QStringLiteral("room-2")}},
        {"INSERT INTO exam_version (version_id, exam_id, version, stored_at, report_kind, patient_name, k1, "
         "formula, pc_power, al_value, report_html) VALUES (?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?)",
         {versionId, examId, at, QStringLiteral("generated"), QStringLiteral("Zoë Old"),
          QStringLiteral("7.65"), QStringLiteral("SRK/T"), QStringLiteral("21.50"), 23.61,
          QStringLiteral("<html>old</html>")}},
        {"INSERT INTO reading (version_id, row_no, al, trace) VALUES (?, 1, ?, ?)",
         {versionId, QStringLiteral("23.61"), QByteArray("\x01\x02\x00\xff", 4)}},
        {"INSERT INTO reading (version_id, row_no, al) VALUES (?, 11, ?)",
         {versionId, QStringLiteral("23.61")}},
        {"INSERT INTO result_row (version_id, lens, row_no, power, refraction) VALUES (?, 0, 5, ?, ?)",
         {versionId, QStringLiteral("21.50"), QStringLiteral("-0.12")}},
        {"INSERT INTO result_row (version_id, lens, row_no, power, refraction) VALUES (?, 1, 9, ?, ?)",
         {versionId, QStringLiteral("17.00"), QStringLiteral("1.30")}},
    };
    // Stops at the first row that fails and returns the driver's error text.
    for (const auto& row : rows)
        if (!execBound(q, QString::fromLatin1(row.sql), row.values)) return q.lastError().text();
    // An empty string is the success value the caller compares against.
    return QString();
}

// start 0 opens an empty archive; every other value first builds the archive exactly as that
// schema version left it, then opens it with the current program, which must bring it to the
// latest version.
TEST_P(ArchiveOnEngines, EmptyFileAndEveryEarlierVersionMigrateToTheLatest) {
    // Every version the program has known has its frozen statements: a new migration must add them.
    ASSERT_EQ(int(orvi::test::frozenSchemas().size()), latestSchemaVersion());
    // Fixed id, so the examination buildOldArchive files can be loaded again by id after the
    // migration.
    const QString oldId = QStringLiteral("00000000-0000-4000-8000-000000000001");
    for (int start = 0; start <= latestSchemaVersion(); ++start) {
        // Tags every failure inside this pass with the start version that caused it.
        SCOPED_TRACE(start);
        // Runs at the start of every pass; the checks below (one lens_model row, one match for
        // ZOE) count on rows from earlier passes being gone.
        resetArchive();
        const ArchiveSettings s = settings();
        if (start > 0) {
            // A connection name of its own, so this raw connection does not interfere with the
            // connection the archive opens later.
            const QString connection = QStringLiteral("old-archive");
            {
                // The inner braces end db before removeDatabase runs; Qt warns and keeps the
                // connection when a QSqlDatabase handle to it is still alive.
                std::unique_ptr<Engine> engine = makeEngine(s.engine);
                QSqlDatabase db = QSqlDatabase::addDatabase(engine->driver(), connection);
                // The server engine names a database, SQLite a file path.
                db.setDatabaseName(onServer() ? s.database : s.path);
                db.setHostName(s.host);
                db.setPort(s.port);
                db.setUserName(s.user);
                ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
                // Close comes before the assertion, so a failed build still leaves the connection
                // closed.
                const QString error = buildOldArchive(db, *engine, start, oldId);
                db.close();
                ASSERT_EQ(error, QString());
            }
            QSqlDatabase::removeDatabase(connection);
        }
        ArchiveError error;
        // The fixture's openArchive runs whatever migrations this start version still needs.
        auto archive = openArchive(&error);
        ASSERT_TRUE(archive) << error.message.toStdString();
        EXPECT_EQ(archive->schemaVersion(), latestSchemaVersion());
        // One row per migration, each recorded once.
        QSqlQuery q(archive->database());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT version FROM schema_version ORDER BY version")));
        // Versions must read 1, 2, 3 and so on in order: a duplicate or a gap fails at the first
        // wrong row, and a missing last row fails the count check after the loop.
        int expected = 1;
        while (q.next())
            EXPECT_EQ(q.value(0).toInt(), expected++);
        EXPECT_EQ(expected - 1, latestSchemaVersion());
        // The catalogue's one example row, whichever program made it.
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM lens_model")) && q.next());
        EXPECT_EQ(q.value(0).toInt(), 1);

        // Only a pass that built an old archive has the old examination to check.
        if (start > 0) {
            // The examination filed by the older program reads back as it was filed, and is found.
            const auto old = archive->load(oldId);
            ASSERT_TRUE(old) << archive->lastError().message.toStdString();
            EXPECT_EQ(old->patient.name, QStringLiteral("Zoë Old"));
            EXPECT_EQ(old->patient.patientId, QStringLiteral("P-OLD"));
            EXPECT_EQ(old->eye, QStringLiteral("OS"));
            EXPECT_EQ(old->takenAt, QDateTime(QDate(2026, 3, 4), QTime(9, 30), Qt::UTC));
            EXPECT_EQ(old->k1, QStringLiteral("7.65"));
            EXPECT_EQ(old->formula, QStringLiteral("SRK/T"));
            EXPECT_EQ(old->lens[0].power, QStringLiteral("21.50"));
            EXPECT_EQ(old->lens[0].lensModel, QString()); // no catalogue then
            EXPECT_EQ(old->readings[0].al, QStringLiteral("23.61"));
            // The trace comes back byte for byte, including its zero byte, which is why it was
            // built with an explicit length of 4.
            EXPECT_EQ(old->readings[0].trace, QByteArray("\x01\x02\x00\xff", 4));
            // The reading filed as row 11 is expected back as average[3].
            EXPECT_EQ(old->average[3], QStringLiteral("23.61"));
            EXPECT_EQ(old->lens[0].table[4].refraction, QStringLiteral("-0.12"));
            EXPECT_EQ(old->lens[1].table[8].power, QStringLiteral("17.00"));
            EXPECT_EQ(old->reportHtml, QStringLiteral("<html>old</html>"));
            // Upper-case and without the accent, "ZOE" still finds "Zoë Old", whose key was stored
            // as "zoe old".
            const auto found = archive->find({QStringLiteral("ZOE"), {}, {}, {}, 10});
            ASSERT_TRUE(found);
            ASSERT_EQ(found->size(), 1u);
            // 23.61 is the value both the old version row and its reading hold.
            EXPECT_EQ(found->front().alAverage, QStringLiteral("23.61"));
            // A new report of it is its second version, naming its catalogue lens.
            Examination again = *old;
            // With its versionId cleared the copy counts as a new version; a version stored again
            // with the same id returns the number it already has, as the outbox resend check
            // shows.
            again.versionId.clear();
            again.lens[0].lensModel = QStringLiteral("constants typed");
            // Version 2 because the examination filed by the old program is version 1.
            EXPECT_EQ(archive->store(again), 2) << archive->lastError().message.toStdString();
            EXPECT_EQ(archive->load(oldId)->lens[0].lensModel, QStringLiteral("constants typed"));
        }
        // Every pass, including the empty start, must also accept a new examination after the
        // migration.
        EXPECT_TRUE(archive->store(sampleExamination()).has_value())
            << archive->lastError().message.toStdString();
    }
}

// SQLite only: the archive file and its write-ahead log must be readable and writable by their
// owner alone, and the connection must use WAL and enforce foreign keys.
TEST_F(ArchiveTest, FileAndLogAreTheOwnersAloneWithForeignKeysAndWal) {
    auto archive = openArchive();
    ASSERT_TRUE(archive);
    // Storing writes through the log, so the -wal file exists when its permissions are checked
    // below.
    ASSERT_TRUE(archive->store(sampleExamination()));
    QSqlQuery q(archive->database());
    ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("wal"));
    // foreign_keys is a per-connection setting; 1 means the archive's own connection enforces
    // them.
    ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA foreign_keys")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    // The empty suffix stands for the database file itself, "-wal" for its log.
    for (const QString& suffix : {QString(), QStringLiteral("-wal")}) {
        ASSERT_TRUE(QFile::exists(file() + suffix)) << suffix.toStdString();
        const auto perms = QFile(file() + suffix).permissions();
        // testFlags requires both owner bits to be set, not just one of them.
        EXPECT_TRUE(perms.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            << suffix.toStdString();
        // Group and other may neither read nor write; execute bits are not looked at.
        EXPECT_FALSE(perms & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                              QFileDevice::WriteOther))
            << suffix.toStdString();
    }
}

// An examination stored, then loaded through a fresh connection, must come back with every field
// the comparison helper checks.
TEST_P(ArchiveOnEngines, ExaminationReadsBackFieldByField) {
    auto archive = openArchive();
    ASSERT_TRUE(archive);
    const Examination exam = sampleExamination();
    // store returns the version number it gave, or nothing when it failed.
    const auto version = archive->store(exam);
    ASSERT_TRUE(version) << archive->lastError().message.toStdString();
    EXPECT_EQ(*version, 1);
    // Closing the archive first makes the load below go through a new open rather than anything
    // the first archive object held.
    archive.reset();

    auto reopened = openArchive();
    const auto loaded = reopened->load(exam.id);
    ASSERT_TRUE(loaded) << reopened->lastError().message.toStdString();
    expectSameExamination(*loaded, exam);
    // These three are filled in by storing: the version number, its id and the time it was stored.
    EXPECT_EQ(loaded->version, 1);
    EXPECT_FALSE(loaded->versionId.isEmpty());
    EXPECT_TRUE(loaded->storedAt.isValid());

    // A freshly made random UUID matches no examination: load returns nothing and reports
    // NotFound.
    EXPECT_FALSE(reopened->load(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    EXPECT_EQ(reopened->lastError().kind, ArchiveError::Kind::NotFound);
}

// Each store of changed values becomes the next version; earlier versions stay loadable by number
// and are listed as superseded.
TEST_P(ArchiveOnEngines, EveryGenerationIsANewVersionAndEarlierOnesStayReadable) {
    auto archive = openArchive();
    Examination exam = sampleExamination();
    ASSERT_EQ(archive->store(exam), 1);
    Examination second = exam;
    second.k1 = QStringLiteral("7.70");
    second.readings[0].al = QStringLiteral("23.50");
    second.reportHtml = QStringLiteral("<html>second</html>");
    // Although copied from exam, second is stored as a new version, 2.
    ASSERT_EQ(archive->store(second), 2);
    Examination edited = second;
    edited.reportKind = QStringLiteral("edited");
    edited.reportHtml = QStringLiteral("<html>edited by hand</html>");
    // An id of its own for this version, so sending it again below is recognised as the same
    // version and returns 3 instead of storing a fourth.
    edited.versionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    ASSERT_EQ(archive->store(edited), 3);
    // The same version sent again (an outbox resend) is not stored twice.
    EXPECT_EQ(archive->store(edited), 3);

    // Versions are listed oldest first, as the order of the report texts shows.
    const auto versions = archive->versions(exam.id);
    ASSERT_TRUE(versions);
    ASSERT_EQ(versions->size(), 3u);
    EXPECT_EQ((*versions)[0].html, exam.reportHtml);
    EXPECT_EQ((*versions)[1].html, QStringLiteral("<html>second</html>"));
    EXPECT_EQ((*versions)[2].html, QStringLiteral("<html>edited by hand</html>"));
    EXPECT_EQ((*versions)[2].kind, QStringLiteral("edited"));
    // Only the newest version is not superseded.
    EXPECT_TRUE((*versions)[0].superseded);
    EXPECT_TRUE((*versions)[1].superseded);
    EXPECT_FALSE((*versions)[2].superseded);

    // The first version's own values, not the later ones.
    const auto first = archive->load(exam.id, 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->k1, QStringLiteral("7.80"));
    EXPECT_EQ(first->readings[0].al, exam.readings[0].al);
    // Without a version number load returns the latest, here 3.
    EXPECT_EQ(archive->load(exam.id)->version, 3);
    EXPECT_EQ(archive->load(exam.id)->k1, QStringLiteral("7.70"));
}

// The same patient id stored under a new name updates the one patient row, while each examination
// keeps the name it was stored with.
TEST_P(ArchiveOnEngines, SameIdWithAnotherNameUpdatesThePatientAndKeepsTheEarlierName) {
    auto archive = openArchive();
    const Examination before = sampleExamination(QStringLiteral("P-7"), QStringLiteral("Maria Lopez"));
    const Examination after = sampleExamination(QStringLiteral("P-7"), QStringLiteral("Maria Lopez-Garcia"),
                                                QStringLiteral("OS"), before.takenAt.addDays(30));
    ASSERT_TRUE(archive->store(before));
    ASSERT_TRUE(archive->store(after));
    // Each examination reads back with the name it had when it was stored.
    EXPECT_EQ(archive->load(before.id)->patient.name, QStringLiteral("Maria Lopez"));
    EXPECT_EQ(archive->load(after.id)->patient.name, QStringLiteral("Maria Lopez-Garcia"));
    QSqlQuery q(archive->database());
    // With a single patient row, MAX(name) is simply that row's name, which must be the newer one.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*), MAX(name) FROM patient")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("Maria Lopez-Garcia"));
    // Both are found under the patient's name of today, the first also under its own.
    EXPECT_EQ(archive->find({QStringLiteral("garcia"), {}, {}, {}, 100})->size(), 2u);
    EXPECT_EQ(archive->find({QStringLiteral("lopez"), {}, {}, {}, 100})->size(), 2u);
}

// searchKey turns a name into lower case without accents, with blanks trimmed and runs of blanks
// collapsed to one.
TEST(SearchKey, FoldsCaseAccentsAndBlanks) {
    const struct {
        const char* in;
        const char* key;
    } cases[] = {
        {"Zoë Ångström", "zoe angstrom"},
        {"  JOSÉ   María ", "jose maria"},
        {"Straße", "strasse"},
        {"Łukasz Øster", "lukasz oster"},
        {"Ærø", "aero"},
        {"Nguyễn Văn", "nguyen van"},
        {"İpek", "ipek"},
    };
    // Worked cases: "  JOSÉ   María " loses its outer blanks, its double blanks and its accents to
    // become "jose maria"; "Straße" grows a letter to "strasse"; "İpek" folds to a plain "i".
    for (const auto& c : cases)
        EXPECT_EQ(searchKey(QString::fromUtf8(c.in)), QString::fromUtf8(c.key)) << c.in;
}

// Covers matching by part of a name, by whole patient id and by date range, all filters combined,
// and the order of the results.
TEST_P(ArchiveOnEngines, FindsByNamePartIdAndDateNewestFirstWithBothEyesTogether) {
    auto archive = openArchive();
    // Built in local time and stored as UTC; the day filters below name these local calendar days.
    const QDateTime day1(QDate(2026, 11, 2), QTime(9, 0), Qt::LocalTime);
    const QDateTime day2(QDate(2026, 12, 5), QTime(10, 0), Qt::LocalTime);
    const Examination zoeOd = sampleExamination("P-1", QStringLiteral("Zoë Ångström"), "OD", day1.toUTC());
    const Examination other =
        sampleExamination("P-2", QStringLiteral("Hans Müller"), "OD", day1.addSecs(600).toUTC());
    const Examination zoeOs =
        sampleExamination("P-1", QStringLiteral("Zoë Ångström"), "OS", day1.addSecs(1200).toUTC());
    // The name holds the characters % and _, which are wildcards in SQL LIKE, to check they are
    // matched as themselves.
    const Examination late = sampleExamination("P-3", QStringLiteral("100% _Test"), "OS", day2.toUTC());
    for (const Examination* e : {&zoeOd, &other, &zoeOs, &late})
        ASSERT_TRUE(archive->store(*e));

    // Collects the ids find returns, keeping its order.
    auto ids = [&](const ArchiveQuery& q) {
        QStringList list;
        const auto found = archive->find(q);
        EXPECT_TRUE(found) << archive->lastError().message.toStdString();
        for (const auto& s : *found)
            list << s.id;
        return list;
    };
    // Newest first; Zoë's two eyes side by side although Hans came between them.
    EXPECT_EQ(ids({}), (QStringList{late.id, zoeOs.id, zoeOd.id, other.id}));
    // A piece from the middle of the folded name, in capitals, still matches "zoe angstrom".
    EXPECT_EQ(ids({QStringLiteral("ANGSTR"), {}, {}, {}, 100}), (QStringList{zoeOs.id, zoeOd.id}));
    EXPECT_EQ(ids({QStringLiteral("zoe"), {}, {}, {}, 100}), (QStringList{zoeOs.id, zoeOd.id}));
    EXPECT_EQ(ids({QStringLiteral("mul"), {}, {}, {}, 100}), QStringList{other.id});
    // "0% _" matches only where those characters literally stand in "100% _Test".
    EXPECT_EQ(ids({QStringLiteral("0% _"), {}, {}, {}, 100}), QStringList{late.id});
    EXPECT_EQ(ids({QStringLiteral("%"), {}, {}, {}, 100}), QStringList{late.id}); // a letter, not a wildcard
    EXPECT_EQ(ids({QStringLiteral("nobody"), {}, {}, {}, 100}), QStringList{});
    EXPECT_EQ(ids({{}, QStringLiteral("P-2"), {}, {}, 100}), QStringList{other.id});
    EXPECT_EQ(ids({{}, QStringLiteral("P-"), {}, {}, 100}), QStringList{}); // an ID is matched whole
    // A range of one day includes both its ends.
    EXPECT_EQ(ids({{}, {}, QDate(2026, 12, 5), QDate(2026, 12, 5), 100}), QStringList{late.id});
    // From 1 to 2 November covers all three examinations of day1, still with Zoë's eyes together.
    EXPECT_EQ(ids({{}, {}, QDate(2026, 11, 1), QDate(2026, 11, 2), 100}),
              (QStringList{zoeOs.id, zoeOd.id, other.id}));
    // An end date before every examination finds none.
    EXPECT_EQ(ids({{}, {}, {}, QDate(2026, 11, 1), 100}), QStringList{});
    // Filters combine: name and id both match Zoë, but none of her examinations is on or after 1
    // December.
    EXPECT_EQ(ids({QStringLiteral("zoe"), QStringLiteral("P-1"), QDate(2026, 12, 1), {}, 100}),
              QStringList{});

    const auto found = archive->find({QStringLiteral("zoe"), {}, {}, {}, 100});
    // The first match for "zoe" is her newer examination, the left eye.
    const ExaminationSummary& s = found->front();
    EXPECT_EQ(s.patientName, QStringLiteral("Zoë Ångström"));
    EXPECT_EQ(s.eye, QStringLiteral("OS"));
    EXPECT_EQ(s.eyeType, QStringLiteral("Dense Cat"));
    EXPECT_EQ(s.alAverage, QStringLiteral("23.44"));
    EXPECT_EQ(s.meanK, QStringLiteral("43.63"));
    EXPECT_EQ(s.pcPower, QStringLiteral("21.12"));
    EXPECT_EQ(s.formula, QStringLiteral("SRK/T"));
    // The checks line uses a real minus sign between K1 and K2, not an ASCII hyphen.
    EXPECT_EQ(s.checksLine, QStringLiteral("Check: K1−K2 2.75 D > 2.50"));
    // The numeric axial length is a field apart from the text average: 23.40 here, while alAverage
    // reads 23.44.
    EXPECT_DOUBLE_EQ(s.axialLengthValue, 23.40);
}

// latestOtherEye takes the patient, the eye in hand, the earliest date to consider and an
// examination id to skip, and returns the newest examination of the opposite eye in that window.
TEST_P(ArchiveOnEngines, OtherEyeIsTheLatestOfThatPatientSinceTheDate) {
    auto archive = openArchive();
    const QDateTime now(QDate(2026, 12, 5), QTime(10, 0), Qt::UTC);
    // Two right eyes, 200 and 20 days back; a left eye today; and another patient's right eye from
    // yesterday.
    Examination odOld = sampleExamination("P-1", "A", "OD", now.addDays(-200));
    Examination odRecent = sampleExamination("P-1", "A", "OD", now.addDays(-20));
    odRecent.axialLength = QStringLiteral("24.10");
    Examination osToday = sampleExamination("P-1", "A", "OS", now);
    Examination stranger = sampleExamination("P-9", "B", "OD", now.addDays(-1));
    for (const Examination* e : {&odOld, &odRecent, &osToday, &stranger})
        ASSERT_TRUE(archive->store(*e));

    // The window starts 180 days back, so the 200-day-old right eye is outside it and the
    // 20-day-old one is the newest inside. The outer optional says the query ran, the inner one
    // whether anything matched.
    const auto other = archive->latestOtherEye("P-1", "OS", now.addDays(-180), osToday.id);
    ASSERT_TRUE(other && *other);
    EXPECT_EQ((*other)->id, odRecent.id);
    // The numeric value follows the 24.10 text set on that examination.
    EXPECT_DOUBLE_EQ((*other)->axialLengthValue, 24.10);
    // An empty id to skip gives the same answer.
    EXPECT_EQ((*archive->latestOtherEye("P-1", "OS", now.addDays(-180), QString()))->id, odRecent.id);
    // Nothing of the other eye inside the window.
    EXPECT_FALSE(*archive->latestOtherEye("P-1", "OS", now.addDays(-10), osToday.id));
    // From the right eye, the left one of today.
    EXPECT_EQ((*archive->latestOtherEye("P-1", "OD", now.addDays(-180), odRecent.id))->id, osToday.id);
    // An empty patient id matches nothing.
    EXPECT_FALSE(*archive->latestOtherEye("", "OS", now.addDays(-180), QString()));
}

// An archive that records a schema version above the program's must be refused without any of its
// files changing.
TEST_F(ArchiveTest, NewerSchemaIsRefusedAndNothingWritten) {
    {
        auto archive = openArchive();
        ASSERT_TRUE(archive->store(sampleExamination()));
        QSqlQuery q(archive->database());
        // A row for version 999 makes the archive look as if a newer program had migrated it.
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO schema_version (version, applied_at, program) "
                                          "VALUES (999, '2030-01-01T00:00:00.000Z', 'orvi 9')")));
    }
    // A newer program left its archive in rollback-journal mode; this one must not even switch it.
    {
        // A raw connection of its own leaves WAL mode; if the program switched it back, the main
        // file or a new -wal file would differ in the snapshot.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(file());
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
        db.close();
    }
    // Runs after db has gone out of scope, so no handle to the connection is still alive.
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    const auto before = snapshot();
    ArchiveError error;
    EXPECT_FALSE(openArchive(&error));
    EXPECT_EQ(error.kind, ArchiveError::Kind::NewerSchema);
    // The message names the version found, 999.
    EXPECT_TRUE(error.message.contains(QStringLiteral("newer version of the program (schema version 999")))
        << error.message.toStdString();
    // Same files with the same content: the refused open wrote nothing and left no new file.
    EXPECT_EQ(snapshot(), before);
}

// Files that are not a readable archive must be refused as damaged or foreign, and left byte for
// byte as they were.
TEST_F(ArchiveTest, DamagedOrForeignFileIsLeftAsItIs) {
    const struct {
        const char* what;
        QByteArray content;
    } cases[] = {
        {"random bytes", QByteArray(8192, '\x5a')},
        {"a truncated archive header", QByteArray("SQLite format 3\0", 16) + QByteArray(84, '\xff')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the whole file, since Truncate drops the previous content first.
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.content);
        f.close();
        // Taken after writing the bad file, so only what the open itself does is compared.
        const auto before = snapshot();
        ArchiveError error;
        EXPECT_FALSE(openArchive(&error));
        EXPECT_EQ(error.kind, ArchiveError::Kind::Damaged) << error.message.toStdString();
        EXPECT_TRUE(error.message.contains(QStringLiteral("left as it is"))) << error.message.toStdString();
        EXPECT_EQ(snapshot(), before);
    }
    // Some other program's database.
    QFile::remove(file());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
        db.setDatabaseName(file());
        ASSERT_TRUE(db.open());
        // A real SQLite database with a table of its own, so it opens but holds no archive.
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("CREATE TABLE invoices (n INTEGER)")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
    const auto before = snapshot();
    ArchiveError error;
    EXPECT_FALSE(openArchive(&error));
    EXPECT_TRUE(error.message.contains(QStringLiteral("not an examination archive")))
        << error.message.toStdString();
    EXPECT_EQ(snapshot(), before);
}

// While another connection holds the file exclusively, store fails as Busy; once the lock is gone
// the same examination stores.
TEST_F(ArchiveTest, LockedFileGivesBusyAndTheNextTryStores) {
    auto archive = openArchive();
    ASSERT_TRUE(archive);
    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
    other.setDatabaseName(file());
    ASSERT_TRUE(other.open());
    // BEGIN EXCLUSIVE keeps the lock on the file until the ROLLBACK below.
    ASSERT_TRUE(QSqlQuery(other).exec(QStringLiteral("BEGIN EXCLUSIVE")));

    const Examination exam = sampleExamination();
    EXPECT_FALSE(archive->store(exam));
    EXPECT_EQ(archive->lastError().kind, ArchiveError::Kind::Busy);
    // mayPass() is true for this Busy error.
    EXPECT_TRUE(archive->lastError().mayPass());
    EXPECT_TRUE(archive->lastError().message.contains(QStringLiteral("locked by another program")))
        << archive->lastError().message.toStdString();

    ASSERT_TRUE(QSqlQuery(other).exec(QStringLiteral("ROLLBACK")));
    other.close();
    // Dropping the last handle before removeDatabase avoids the warning about a connection still
    // in use.
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    // Version 1: the failed attempt left no version behind.
    EXPECT_EQ(archive->store(exam), 1) << archive->lastError().message.toStdString();
}

TEST_F(ArchiveTest, FolderThatCannotBeWrittenGivesAClearMessage) {
    // A parent that is a file cannot hold the archive whoever runs the test (root included).
    QFile blocker(dir.filePath(QStringLiteral("notafolder")));
    // An empty file where the archive's folder should be.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ArchiveError error;
    EXPECT_FALSE(
        SqlArchive::open(ArchiveSettings::sqliteFile(dir.filePath("notafolder/Orvi.sqlite")), &error));
    EXPECT_EQ(error.kind, ArchiveError::Kind::CannotOpen);
    EXPECT_TRUE(error.message.startsWith(QStringLiteral("The archive "))) << error.message.toStdString();
    EXPECT_TRUE(error.message.contains(QStringLiteral("cannot be created"))) << error.message.toStdString();

    if (geteuid() != 0) { // permissions bind everyone but root
        QDir(dir.path()).mkdir(QStringLiteral("ro"));
        // Owner may read and enter but not write, so no file can be created inside.
        QFile::setPermissions(dir.filePath("ro"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        EXPECT_FALSE(SqlArchive::open(ArchiveSettings::sqliteFile(dir.filePath("ro/Orvi.sqlite")), &error));
        EXPECT_EQ(error.kind, ArchiveError::Kind::CannotOpen);
        // Write permission comes back so the temporary folder can be removed afterwards.
        QFile::setPermissions(dir.filePath("ro"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

// The settings file in the program folder picks the engine and a path, which is taken relative to
// that folder.
TEST_F(ArchiveTest, SettingsFileChoosesEngineAndPath) {
    QFile ini(dir.filePath(QStringLiteral("Archive.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[archive]\nengine=sqlite\npath=sub/clinic.sqlite\n");
    ini.close();
    const ArchiveSettings s = ArchiveSettings::forProgramFolder(dir.path());
    EXPECT_EQ(s.engine, QStringLiteral("sqlite"));
    EXPECT_EQ(s.path, dir.filePath(QStringLiteral("sub/clinic.sqlite")));
    // A folder with no settings file gives Orvi.sqlite inside that folder.
    EXPECT_EQ(ArchiveSettings::forProgramFolder(dir.filePath("none")).path,
              QDir(dir.filePath("none")).filePath(QStringLiteral("Orvi.sqlite")));

    ArchiveSettings unknown = s;
    unknown.engine = QStringLiteral("oracle");
    ArchiveError error;
    // An unknown engine name is refused, and the message quotes the name given.
    EXPECT_FALSE(Archive::open(unknown, &error));
    EXPECT_TRUE(error.message.contains(QStringLiteral("\"oracle\""))) << error.message.toStdString();
}

} // namespace
