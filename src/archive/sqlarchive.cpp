/*
 * Keeps examinations in an SQL database through an Engine whose calls build engine-specific SQL
 * (upsert, insertOrIgnore, expanded types), convert timestamps and classify driver errors. open
 * makes a uniquely named Qt connection, lets the engine connect, and migrates the schema before
 * the archive is handed out; the other calls assume that has happened. store writes one save as a
 * new version inside one transaction: patient upsert, examination row, exam_version row, reading
 * rows and result rows. load rebuilds an Examination from the same column tables, and find,
 * versions and latestOtherEye read summaries and report versions. store, load, find, versions and
 * latestOtherEye each clear m_error first and set it when they fail.
 */
#include "archive/sqlarchive.h"

#include "archive/outbox.h"
#include "archive/schema.h"
#include "archive/searchkey.h"
#include "common/numbers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <cmath>
#include <map>

namespace orvi {

namespace {

// The texts of a version row, each with its place in the Examination value. One list drives the
// insert and the load, so a field cannot be stored and then forgotten when read back.
struct TextColumn {
    const char* column;
    QString Examination::*member;
};
// The order here fixes both the order of versionColumns and the order in which storeVersion pushes
// values, and the two must match. Both walk this array front to back, so a column is added by
// adding one entry.
const TextColumn kTextColumns[] = {
    {"operator_name", &Examination::operatorName},
    {"program_version", &Examination::programVersion},
    {"eye_type", &Examination::eyeType},
    {"mode_auto", &Examination::modeAuto},
    {"mode_probe", &Examination::modeProbe},
    {"velocity_vitreous", &Examination::velocityVitreous},
    {"velocity_lens", &Examination::velocityLens},
    {"velocity_average", &Examination::velocityAverage},
    {"calibration_factor", &Examination::calibrationFactor},
    {"k1", &Examination::k1},
    {"k2", &Examination::k2},
    {"k1_unit", &Examination::k1Unit},
    {"k2_unit", &Examination::k2Unit},
    {"mean_k", &Examination::meanK},
    {"iol_a_const", &Examination::iolAConst},
    {"desired_refraction", &Examination::desiredRefraction},
    {"formula", &Examination::formula},
    {"axial_length", &Examination::axialLength},
    {"selected_al", &Examination::selectedAl},
    {"aphakic_spectacle", &Examination::aphakicSpectacle},
    {"aphakic_contact", &Examination::aphakicContact},
    {"regression_adjust", &Examination::regressionAdjust},
    {"checks_line", &Examination::checksLine},
    {"notes", &Examination::notes},
    {"report_kind", &Examination::reportKind},
    {"report_html", &Examination::reportHtml},
};

struct PatientColumn {
    const char* column;
    QString PatientData::*member;
};
// The patient as this examination saw it (the patient record itself may change later).
const PatientColumn kPatientColumns[] = {
    {"patient_name", &PatientData::name},   {"patient_age", &PatientData::age},
    {"patient_sex", &PatientData::sex},     {"patient_contact", &PatientData::contact},
    {"patient_place", &PatientData::place}, {"patient_reference", &PatientData::reference},
};

struct LensColumn {
    const char* column; // after the side's prefix "pc_" or "ac_"
    QString LensData::*member;
};
const LensColumn kLensColumns[] = {
    {"a_const", &LensData::aConst},
    {"acd_const", &LensData::acdConst},
    {"surgeon_factor", &LensData::surgeonFactor},
    {"power", &LensData::power},
    {"power_caption", &LensData::powerCaption},
    {"emmetropia_power", &LensData::emmetropiaPower},
    {"refraction_factor", &LensData::refractionFactor},
    {"lens_model", &LensData::lensModel},
};
// Index 0 is both exam.lens[0] and the value stored in result_row.lens, so pc_ columns hold
// lens[0] and ac_ columns hold lens[1].
const char* const kLensPrefix[2] = {"pc_", "ac_"};

// storeVersion writes rows 1 to kReadingRows from the readings, and the remaining rows up to 12
// from the average or the deviation. The literal row_no = 11 in kSummarySelect must stay equal to
// kAverageRow, because the summary's al is read from that row.
constexpr int kAverageRow = 11;
constexpr int kDeviationRow = 12;

// A null QString becomes a typed SQL NULL, while an empty but non-null string is stored as empty
// text.
QVariant text(const QString& s) {
    return s.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s);
}
// An empty array is stored as NULL, so an absent chart or trace adds no bytes. load gets an empty
// QByteArray back in either case.
QVariant bytes(const QByteArray& b) {
    return b.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(b);
}
// A shown number for comparisons; NULL when the text holds none.
QVariant number(const QString& s) {
    // Blank or whitespace-only text gives a typed NULL double rather than 0, so an unmeasured
    // value never compares as zero.
    if (s.trimmed().isEmpty()) return QVariant(QMetaType(QMetaType::Double));
    return mGet_Double(s);
}
double numberFrom(const QVariant& v) {
    // NaN compares false with every number, so callers can tell a missing value from a stored 0.
    return v.isNull() ? std::nan("") : v.toDouble();
}

QString recordText(const QVariantMap& record) {
    // An empty map is stored as NULL, not as "{}". recordFrom gives an empty map both for NULL and
    // for text that does not parse as a JSON object.
    if (record.isEmpty()) return QString();
    return QString::fromUtf8(
        QJsonDocument(QJsonObject::fromVariantMap(record)).toJson(QJsonDocument::Compact));
}
QVariantMap recordFrom(const QVariant& v) {
    if (v.isNull()) return {};
    return QJsonDocument::fromJson(v.toString().toUtf8()).object().toVariantMap();
}

// "%" and "_" in a searched part are letters, not wildcards.
QString likePattern(const QString& part) {
    // Backslashes are doubled first so that the escapes added for % and _ are not escaped again.
    // For example, "50%_a" becomes "%50\%\_a%", matched with ESCAPE '\' in find; the outer % signs
    // make it a substring match.
    QString escaped = part;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('%'), QLatin1String("\\%"));
    escaped.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// storeVersion counts its placeholders by the commas in this string, and load prefixes each name
// with "v." by replacing ", ". So no column name may contain a comma.
QString versionColumns() {
    QStringList cols = {QStringLiteral("version_id"), QStringLiteral("exam_id"), QStringLiteral("version"),
                        QStringLiteral("stored_at")};
    for (const auto& c : kTextColumns)
        cols << QString::fromLatin1(c.column);
    for (const auto& c : kPatientColumns)
        cols << QString::fromLatin1(c.column);
    cols << QStringLiteral("patient_record");
    for (const char* prefix : kLensPrefix)
        for (const auto& c : kLensColumns)
            cols << QString::fromLatin1(prefix) + QString::fromLatin1(c.column);
    // These are the numeric copies taken from axialLength, meanK and lens[0].power, followed by
    // the chart bytes, in the order storeVersion pushes them.
    cols << QStringLiteral("al_value") << QStringLiteral("mean_k_value") << QStringLiteral("pc_power_value")
         << QStringLiteral("chart");
    return cols.join(QStringLiteral(", "));
}

// The latest version of each examination, joined to it; the find and the other-eye look-up share it.
const char* const kSummarySelect =
    "SELECT e.exam_id, v.version, e.taken_at, e.patient_id, e.patient_name, e.eye, v.eye_type, r.al, "
    "v.mean_k, v.pc_power, v.formula, v.checks_line, v.al_value, v.mean_k_value, v.pc_power_value, "
    "v.pc_a_const, v.desired_refraction "
    "FROM examination e JOIN exam_version v ON v.exam_id = e.exam_id "
    "LEFT JOIN reading r ON r.version_id = v.version_id AND r.row_no = 11 "
    "WHERE v.version = (SELECT MAX(v2.version) FROM exam_version v2 WHERE v2.exam_id = e.exam_id)";

} // namespace

// Values bind by position in list order, so they must follow the ? marks one for one. If prepare
// fails, false is returned and the error stays on q for the caller's fail().
bool execBound(QSqlQuery& q, const QString& sql, const QVariantList& values) {
    if (!q.prepare(sql)) return false;
    for (const QVariant& v : values)
        q.addBindValue(v);
    return q.exec();
}

// Reorders search results so that each patient's examinations of one local day sit together;
// otherwise the first-seen order is kept. Rows arrive newest first, so one day's rows are
// contiguous and the inner loop stops at the first row of another day. The key is the patient id,
// or the name when there is none. Example: A(p1), B(p2), C(p1) on one day and D(p1) on the day
// before give A, C, B, D.
void groupVisits(std::vector<ExaminationSummary>& rows) {
    std::vector<ExaminationSummary> out;
    out.reserve(rows.size());
    std::vector<bool> taken(rows.size(), false);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (taken[i]) continue;
        const QDate day = rows[i].takenAt.toLocalTime().date();
        const QString key = rows[i].patientId.isEmpty() ? rows[i].patientName : rows[i].patientId;
        for (size_t j = i; j < rows.size(); ++j) {
            if (taken[j]) continue;
            const QDate dayJ = rows[j].takenAt.toLocalTime().date();
            if (dayJ != day) break;
            const QString keyJ = rows[j].patientId.isEmpty() ? rows[j].patientName : rows[j].patientId;
            if (keyJ == key) {
                out.push_back(std::move(rows[j]));
                taken[j] = true;
            }
        }
    }
    rows = std::move(out);
}

std::unique_ptr<Archive> Archive::open(const ArchiveSettings& settings, ArchiveError* error) {
    // A workstation's own file is written directly; a clinic's server through the outbox, so
    // that nothing is lost while the server is away.
    if (settings.engine == QLatin1String("sqlite")) return SqlArchive::open(settings, error);
    // The engine built here only tests the name and is dropped at once.
    if (!makeEngine(settings.engine)) return SqlArchive::open(settings, error); // names the unknown engine
    return OutboxArchive::open(settings, settings.outboxPath, error);
}

// Qt keeps connections by name across the whole process, so each archive needs its own name; open
// makes one from a fresh UUID.
SqlArchive::SqlArchive(std::unique_ptr<Engine> engine, const QString& connection)
    : m_engine(std::move(engine)), m_connection(connection) {
    m_db = QSqlDatabase::addDatabase(m_engine->driver(), m_connection);
}

// removeDatabase expects no QSqlDatabase object still to refer to the connection, so the member is
// closed and reset first.
SqlArchive::~SqlArchive() {
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
}

// A negative targetSchema means the latest version; a smaller one stops the migration at an
// earlier schema. Every failure returns null with *error set, which goes to a local when the
// caller passes none.
std::unique_ptr<SqlArchive> SqlArchive::open(const ArchiveSettings& settings, ArchiveError* error,
                                             int targetSchema) {
    ArchiveError ignored;
    if (!error) error = &ignored;
    std::unique_ptr<Engine> engine = makeEngine(settings.engine);
    if (!engine) {
        *error = ArchiveError::make(
            ArchiveError::Kind::CannotOpen,
            QStringLiteral("Archive.ini names the engine \"%1\", which this program does not "
                           "have (it knows: %2).")
                .arg(settings.engine, engineNames().join(QStringLiteral(", "))));
        return nullptr;
    }
    if (!QSqlDatabase::isDriverAvailable(engine->driver())) {
        *error =
            ArchiveError::make(ArchiveError::Kind::CannotOpen,
                               QStringLiteral("The database driver %1 for the archive engine \"%2\" is not "
                                              "installed.")
                                   .arg(engine->driver(), settings.engine));
        return nullptr;
    }
    const QString connection =
        QStringLiteral("orvi_archive_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::unique_ptr<SqlArchive> archive(new SqlArchive(std::move(engine), connection));
    // Used only in messages: the native file path for sqlite, otherwise "engine host/database".
    archive->m_description =
        settings.engine == QLatin1String("sqlite")
            ? QDir::toNativeSeparators(settings.path)
            : QStringLiteral("%1 %2/%3").arg(settings.engine, settings.host, settings.database);
    // Returning here destroys the archive, which closes and removes the connection; the engine has
    // already set *error.
    if (!archive->m_engine->open(archive->m_db, settings, error)) return nullptr;
    if (!archive->migrate(targetSchema < 0 ? latestSchemaVersion() : targetSchema)) {
        *error = archive->m_error;
        return nullptr;
    }
    return archive;
}

// Returns 0 for an empty database or an empty schema_version table, and the highest recorded
// version otherwise. It returns -1 with *error set for a foreign database or a failed read.
int SqlArchive::readSchemaVersion(QSqlDatabase& db, Engine& engine, ArchiveError* error) {
    if (!engine.tableExists(db, QStringLiteral("schema_version"))) {
        // A database with tables of its own but no version table is some other program's.
        if (!db.tables(QSql::Tables).isEmpty()) {
            *error =
                ArchiveError::make(ArchiveError::Kind::Damaged,
                                   QStringLiteral("The file %1 holds a database that is not an examination "
                                                  "archive; it was left as it is.")
                                       .arg(QDir::toNativeSeparators(db.databaseName())));
            return -1;
        }
        return 0;
    }
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT MAX(version) FROM schema_version")) || !q.next()) {
        *error = engine.classify(q.lastError(), QStringLiteral("reading the schema version"));
        return -1;
    }
    return q.value(0).isNull() ? 0 : q.value(0).toInt();
}

// The version is read twice. The first read, without a lock, refuses a newer archive and returns
// early when nothing is needed. The second comes after beginMigration, where another workstation's
// committed migration is visible. Example: with the archive at 2 and a target of 4, versions 3 and
// 4 run in list order and are both recorded, and m_schemaVersion becomes 4. Any failure rolls the
// whole transaction back, so no partial version is recorded.
bool SqlArchive::migrate(int targetSchema) {
    int current = readSchemaVersion(m_db, *m_engine, &m_error);
    if (current < 0) return false;
    if (current > latestSchemaVersion()) {
        // Checked before anything is written: an older program must not touch a newer archive.
        return fail(ArchiveError::make(
            ArchiveError::Kind::NewerSchema,
            QStringLiteral(
                "The archive %1 was written by a newer version of the program (schema version %2; this "
                "program knows up to %3). It was not changed; use the newer program or another archive.")
                .arg(m_description)
                .arg(current)
                .arg(latestSchemaVersion())));
    }
    // This runs even when no migration is needed, so every opened archive has the engine's write
    // preparation in place.
    if (!m_engine->prepareForWrites(m_db, &m_error)) return false;
    if (current >= targetSchema) {
        m_schemaVersion = current;
        return true;
    }
    if (!m_engine->beginMigration(m_db, &m_error)) return false;
    // Another workstation may have migrated while this one waited for the lock.
    current = readSchemaVersion(m_db, *m_engine, &m_error);
    if (current < 0) {
        m_engine->rollback(m_db);
        return false;
    }
    for (const Migration& m : migrations()) {
        if (m.version <= current || m.version > targetSchema) continue;
        for (const char* statement : m.statements) {
            QSqlQuery q(m_db);
            // expandTypes turns schema.h's placeholder types, such as {BYTES}, into this engine's
            // type names.
            if (!q.exec(m_engine->expandTypes(QString::fromLatin1(statement)))) {
                m_engine->rollback(m_db);
                // fail reads only the QSqlError already held by q, so rolling back first does not
                // lose the cause.
                return fail(q.lastError(), QStringLiteral("migrating to schema version %1").arg(m.version));
            }
        }
        QString codeError;
        if (m.code && !m.code(m_db, *m_engine, &codeError)) {
            m_engine->rollback(m_db);
            return fail(
                ArchiveError::make(ArchiveError::Kind::Failed,
                                   QStringLiteral("Migrating the archive %1 to schema version %2 failed: %3")
                                       .arg(m_description)
                                       .arg(m.version)
                                       .arg(codeError)));
        }
        // Each migration is recorded inside the same transaction, so a rollback also removes its
        // row.
        QSqlQuery q(m_db);
        if (!execBound(
                q,
                QStringLiteral("INSERT INTO schema_version (version, applied_at, program, description) "
                               "VALUES (?, ?, ?, ?)"),
                {m.version, m_engine->timestampValue(QDateTime::currentDateTimeUtc()),
                 QCoreApplication::applicationVersion().isEmpty()
                     ? QStringLiteral("orvi")
                     : QStringLiteral("orvi ") + QCoreApplication::applicationVersion(),
                 QString::fromLatin1(m.description)})) {
            m_engine->rollback(m_db);
            return fail(q.lastError(), QStringLiteral("recording schema version %1").arg(m.version));
        }
        current = m.version;
    }
    if (!m_engine->commit(m_db, &m_error)) return false;
    // m_schemaVersion changes only after the commit succeeds.
    m_schemaVersion = current;
    return true;
}

// Both overloads return false, so callers can write "return fail(...)". This one lets the engine
// turn a driver error into an ArchiveError kind and message.
bool SqlArchive::fail(const QSqlError& error, const QString& what) {
    m_error = m_engine->classify(error, what);
    return false;
}

bool SqlArchive::fail(ArchiveError error) {
    m_error = std::move(error);
    return false;
}

// Stores one save as a new version in a single transaction. A version_id already present returns
// that version's number with nothing written, so a retried save of the same versionId adds
// nothing. Otherwise the patient is upserted, the examination row is written, and the next version
// number is taken. Returns the version, or nullopt with m_error set.
std::optional<int> SqlArchive::store(const Examination& exam) {
    m_error = ArchiveError();
    // QUuid of text that is not a UUID is null, so an id that does not parse is refused just like
    // a missing one.
    if (QUuid(exam.id).isNull() || exam.eye.isEmpty() || !exam.takenAt.isValid()) {
        fail(
            ArchiveError::make(ArchiveError::Kind::Invalid,
                               QStringLiteral("The examination has no id, eye or date; it was not stored.")));
        return std::nullopt;
    }
    // A missing or unparsable versionId gets a fresh UUID, so that save cannot match an earlier
    // one.
    const QString versionId =
        QUuid(exam.versionId).isNull() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : exam.versionId;
    if (!m_engine->beginWrite(m_db, &m_error)) return std::nullopt;
    // The lambda returns std::nullopt_t, which each caller's return converts to an empty
    // optional<int>. The error is taken from q before the rollback.
    auto abandon = [this](const QSqlQuery& q, const QString& what) {
        fail(q.lastError(), what);
        m_engine->rollback(m_db);
        return std::nullopt;
    };

    QSqlQuery q(m_db);
    if (!execBound(q, QStringLiteral("SELECT version FROM exam_version WHERE version_id = ?"), {versionId}))
        return abandon(q, QStringLiteral("looking up the examination"));
    if (q.next()) {
        const int already = q.value(0).toInt();
        // finish() drops the result set before the rollback runs and before q is reused below.
        q.finish();
        m_engine->rollback(m_db);
        return already;
    }
    q.finish();

    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Without an id no patient row is written. groupVisits then falls back to the name, and
    // latestOtherEye returns no match.
    const QString patientId = exam.patient.patientId.trimmed();
    if (!patientId.isEmpty()) {
        // The latest examination's details become the patient's; earlier examinations keep the
        // name they were taken under in their own rows.
        const QStringList cols = {"patient_id", "name",  "name_key",  "age",    "sex",
                                  "contact",    "place", "reference", "record", "updated_at"};
        // cols.mid(1), every column but the key, is passed as the columns to update. Values bind
        // in cols order; name and its key are bound as they are, the others through text() so null
        // becomes NULL.
        if (!execBound(q,
                       m_engine->upsert(QStringLiteral("patient"), cols, {QStringLiteral("patient_id")},
                                        cols.mid(1)),
                       {patientId, exam.patient.name, searchKey(exam.patient.name), text(exam.patient.age),
                        text(exam.patient.sex), text(exam.patient.contact), text(exam.patient.place),
                        text(exam.patient.reference), text(recordText(exam.patient.record)),
                        m_engine->timestampValue(now)}))
            return abandon(q, QStringLiteral("storing the patient"));
    }

    // The examination row is keyed on exam_id as given. Each save adds its own exam_version row
    // below, which carries what changes between versions.
    if (!execBound(q,
                   m_engine->insertOrIgnore(QStringLiteral("examination"),
                                            {"exam_id", "patient_id", "patient_name", "name_key", "eye",
                                             "taken_at", "workstation"},
                                            {QStringLiteral("exam_id")}),
                   {exam.id,
                    patientId.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(patientId),
                    exam.patient.name, searchKey(exam.patient.name), exam.eye,
                    m_engine->timestampValue(exam.takenAt), text(exam.workstation)}))
        return abandon(q, QStringLiteral("storing the examination"));

    if (!execBound(q, QStringLiteral("SELECT MAX(version) FROM exam_version WHERE exam_id = ?"), {exam.id}) ||
        !q.next())
        return abandon(q, QStringLiteral("numbering the version"));
    // MAX over no rows is NULL, so the first version is 1; with versions 1 and 2 stored, the next
    // is 3.
    const int version = q.value(0).isNull() ? 1 : q.value(0).toInt() + 1;
    q.finish();

    // storeVersion never rolls back, so store does it here and every row of this save goes
    // together.
    if (!storeVersion(exam, versionId, version)) {
        m_engine->rollback(m_db);
        return std::nullopt;
    }
    if (!m_engine->commit(m_db, &m_error)) return std::nullopt;
    return version;
}

// Writes the exam_version row, then reading rows 1 to 12, then 9 result rows for each lens side,
// all keyed by versionId. It runs inside store's transaction and leaves the rollback to it.
bool SqlArchive::storeVersion(const Examination& exam, const QString& versionId, int version) {
    const QString cols = versionColumns();
    // n columns have n-1 separators, so one placeholder is made per column.
    const int count = int(cols.count(QLatin1Char(','))) + 1;
    QStringList marks;
    for (int i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    // These follow versionColumns' first four names. stored_at is this save's time, not the
    // examination's taken time.
    QVariantList values = {versionId, exam.id, version,
                           m_engine->timestampValue(QDateTime::currentDateTimeUtc())};
    for (const auto& c : kTextColumns)
        values << text(exam.*(c.member));
    for (const auto& c : kPatientColumns)
        values << text(exam.patient.*(c.member));
    values << text(recordText(exam.patient.record));
    for (int side = 0; side < 2; ++side)
        for (const auto& c : kLensColumns)
            values << text(exam.lens[size_t(side)].*(c.member));
    values << number(exam.axialLength) << number(exam.meanK) << number(exam.lens[0].power)
           << bytes(exam.chart);
    QSqlQuery q(m_db);
    if (!execBound(q,
                   QStringLiteral("INSERT INTO exam_version (%1) VALUES (%2)")
                       .arg(cols, marks.join(QStringLiteral(", "))),
                   values))
        return fail(q.lastError(), QStringLiteral("storing the examination's version"));

    // One prepared statement is reused for every row; after each exec, addBindValue starts again
    // from the first placeholder.
    if (!q.prepare(
            QStringLiteral("INSERT INTO reading (version_id, row_no, acd, lt, vit, al, trace, data_text) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")))
        return fail(q.lastError(), QStringLiteral("storing the readings"));
    for (int row = 1; row <= kDeviationRow; ++row) {
        ReadingRow r;
        if (row <= kReadingRows) {
            r = exam.readings[size_t(row - 1)];
        } else {
            // Indexes 0 to 3 map to acd, lt, vit and al, the same order load writes them back.
            // trace and dataText stay empty for these rows.
            const auto& values = row == kAverageRow ? exam.average : exam.deviation;
            r.acd = values[0];
            r.lt = values[1];
            r.vit = values[2];
            r.al = values[3];
        }
        q.addBindValue(versionId);
        q.addBindValue(row);
        q.addBindValue(text(r.acd));
        q.addBindValue(text(r.lt));
        q.addBindValue(text(r.vit));
        q.addBindValue(text(r.al));
        q.addBindValue(bytes(r.trace));
        q.addBindValue(text(r.dataText));
        if (!q.exec()) return fail(q.lastError(), QStringLiteral("storing reading %1").arg(row));
    }

    if (!q.prepare(QStringLiteral(
            "INSERT INTO result_row (version_id, lens, row_no, power, refraction) VALUES (?, ?, ?, ?, ?)")))
        return fail(q.lastError(), QStringLiteral("storing the result tables"));
    for (int side = 0; side < 2; ++side) {
        // Nine result rows per side, stored 1-based with side 0 or 1; load skips anything outside
        // these ranges.
        for (int row = 1; row <= 9; ++row) {
            const ResultRow& r = exam.lens[size_t(side)].table[size_t(row - 1)];
            q.addBindValue(versionId);
            q.addBindValue(side);
            q.addBindValue(row);
            q.addBindValue(text(r.power));
            q.addBindValue(text(r.refraction));
            if (!q.exec()) return fail(q.lastError(), QStringLiteral("storing the result tables"));
        }
    }
    return true;
}

// A version above 0 loads that version, and 0 or less loads the highest one through a subquery.
// Both forms bind two values, so the binds always meet two ? marks. Every column of exam_version
// is qualified with "v." ("version_id, exam_id" becomes "v.version_id, v.exam_id") because exam_id
// also exists in e.
std::optional<Examination> SqlArchive::load(const QString& examId, int version) {
    m_error = ArchiveError();
    QSqlQuery q(m_db);
    const bool ran = execBound(
        q,
        QStringLiteral("SELECT e.patient_id, e.eye, e.taken_at, e.workstation, %1 FROM examination e "
                       "JOIN exam_version v ON v.exam_id = e.exam_id WHERE e.exam_id = ? AND v.version = %2")
            .arg(versionColumns()
                     .replace(QLatin1String(", "), QLatin1String(", v."))
                     .prepend(QLatin1String("v.")),
                 version > 0 ? QStringLiteral("?")
                             : QStringLiteral("(SELECT MAX(version) FROM exam_version WHERE exam_id = ?)")),
        {examId, version > 0 ? QVariant(version) : QVariant(examId)});
    if (!ran) {
        fail(q.lastError(), QStringLiteral("loading the examination"));
        return std::nullopt;
    }
    if (!q.next()) {
        fail(ArchiveError::make(
            ArchiveError::Kind::NotFound,
            QStringLiteral("The archive holds no examination %1%2.")
                .arg(examId, version > 0 ? QStringLiteral(" version %1").arg(version) : QString())));
        return std::nullopt;
    }
    Examination exam;
    const QSqlRecord rec = q.record();
    // Version columns are found by name in the result record, so only the four leading e. columns
    // depend on their positions 0 to 3.
    auto value = [&](const char* column) { return q.value(rec.indexOf(QString::fromLatin1(column))); };
    exam.id = examId;
    exam.patient.patientId = q.value(0).toString();
    exam.eye = q.value(1).toString();
    exam.takenAt = m_engine->timestampFrom(q.value(2));
    exam.workstation = q.value(3).toString();
    exam.versionId = value("version_id").toString();
    exam.version = value("version").toInt();
    exam.storedAt = m_engine->timestampFrom(value("stored_at"));
    for (const auto& c : kTextColumns)
        exam.*(c.member) = value(c.column).toString();
    for (const auto& c : kPatientColumns)
        exam.patient.*(c.member) = value(c.column).toString();
    exam.patient.record = recordFrom(value("patient_record"));
    for (int side = 0; side < 2; ++side)
        for (const auto& c : kLensColumns)
            exam.lens[size_t(side)].*(c.member) =
                value((QByteArray(kLensPrefix[side]) + c.column).constData()).toString();
    exam.chart = value("chart").toByteArray();
    q.finish();

    if (!execBound(q,
                   QStringLiteral(
                       "SELECT row_no, acd, lt, vit, al, trace, data_text FROM reading WHERE version_id = ?"),
                   {exam.versionId})) {
        fail(q.lastError(), QStringLiteral("loading the readings"));
        return std::nullopt;
    }
    while (q.next()) {
        const int row = q.value(0).toInt();
        // Rows outside the readings, the average and the deviation are ignored; a missing row
        // leaves its entry default.
        if (row >= 1 && row <= kReadingRows) {
            ReadingRow& r = exam.readings[size_t(row - 1)];
            r.acd = q.value(1).toString();
            r.lt = q.value(2).toString();
            r.vit = q.value(3).toString();
            r.al = q.value(4).toString();
            r.trace = q.value(5).toByteArray();
            r.dataText = q.value(6).toString();
        } else if (row == kAverageRow || row == kDeviationRow) {
            auto& values = row == kAverageRow ? exam.average : exam.deviation;
            for (int c = 0; c < 4; ++c)
                values[size_t(c)] = q.value(1 + c).toString();
        }
    }
    if (!execBound(
            q, QStringLiteral("SELECT lens, row_no, power, refraction FROM result_row WHERE version_id = ?"),
            {exam.versionId})) {
        fail(q.lastError(), QStringLiteral("loading the result tables"));
        return std::nullopt;
    }
    while (q.next()) {
        const int side = q.value(0).toInt();
        const int row = q.value(1).toInt();
        // Out-of-range sides or rows are skipped instead of indexing past the arrays.
        if (side < 0 || side > 1 || row < 1 || row > 9) continue;
        ResultRow& r = exam.lens[size_t(side)].table[size_t(row - 1)];
        r.power = q.value(2).toString();
        r.refraction = q.value(3).toString();
    }
    return exam;
}

// Positions follow kSummarySelect's column list one for one, and the three numeric columns become
// NaN when NULL. It never returns an empty optional, which find relies on when it dereferences the
// result.
std::optional<ExaminationSummary> SqlArchive::summaryOf(const QSqlQuery& q) const {
    ExaminationSummary s;
    s.id = q.value(0).toString();
    s.version = q.value(1).toInt();
    s.takenAt = m_engine->timestampFrom(q.value(2));
    s.patientId = q.value(3).toString();
    s.patientName = q.value(4).toString();
    s.eye = q.value(5).toString();
    s.eyeType = q.value(6).toString();
    s.alAverage = q.value(7).toString();
    s.meanK = q.value(8).toString();
    s.pcPower = q.value(9).toString();
    s.formula = q.value(10).toString();
    s.checksLine = q.value(11).toString();
    s.axialLengthValue = numberFrom(q.value(12));
    s.meanKValue = numberFrom(q.value(13));
    s.pcPowerValue = numberFrom(q.value(14));
    s.pcAConst = q.value(15).toString();
    s.desiredRefraction = q.value(16).toString();
    return s;
}

// The search text is folded by searchKey just as name_key was when stored, so "Müller" finds
// "MULLER". Date bounds use local midnight: the start of from, and the start of the day after to
// with "<", so the whole "to" day is included. groupVisits reorders only the rows within the
// returned limit.
std::optional<std::vector<ExaminationSummary>> SqlArchive::find(const ArchiveQuery& query) {
    m_error = ArchiveError();
    QString sql = QString::fromLatin1(kSummarySelect);
    QVariantList binds;
    const QString key = searchKey(query.namePart);
    if (!key.isEmpty()) {
        // The name the examination was taken under, or the patient's name today.
        sql += QStringLiteral(" AND (e.name_key LIKE ? ESCAPE '\\' OR e.patient_id IN "
                              "(SELECT p.patient_id FROM patient p WHERE p.name_key LIKE ? ESCAPE '\\'))");
        binds << likePattern(key) << likePattern(key);
    }
    if (!query.patientId.trimmed().isEmpty()) {
        sql += QStringLiteral(" AND e.patient_id = ?");
        binds << query.patientId.trimmed();
    }
    if (query.from.isValid()) {
        sql += QStringLiteral(" AND e.taken_at >= ?");
        binds << m_engine->timestampValue(query.from.startOfDay());
    }
    if (query.to.isValid()) {
        sql += QStringLiteral(" AND e.taken_at < ?");
        binds << m_engine->timestampValue(query.to.addDays(1).startOfDay());
    }
    sql += QStringLiteral(" ORDER BY e.taken_at DESC, e.exam_id LIMIT ?");
    // A negative limit becomes 0, which returns no rows.
    binds << std::max(query.limit, 0);

    QSqlQuery q(m_db);
    // Forward-only lets the driver hand rows over without keeping them for moving backward.
    q.setForwardOnly(true);
    if (!execBound(q, sql, binds)) {
        fail(q.lastError(), QStringLiteral("searching"));
        return std::nullopt;
    }
    std::vector<ExaminationSummary> rows;
    while (q.next())
        rows.push_back(*summaryOf(q));
    groupVisits(rows);
    return rows;
}

// Lists every version oldest first and marks all but the last as superseded, so only the highest
// version stays current. No rows give an empty list, not an error.
std::optional<std::vector<ReportVersion>> SqlArchive::versions(const QString& examId) {
    m_error = ArchiveError();
    QSqlQuery q(m_db);
    if (!execBound(q,
                   QStringLiteral("SELECT version, version_id, stored_at, report_kind, report_html FROM "
                                  "exam_version WHERE exam_id = ? ORDER BY version"),
                   {examId})) {
        fail(q.lastError(), QStringLiteral("reading the report versions"));
        return std::nullopt;
    }
    std::vector<ReportVersion> list;
    while (q.next()) {
        ReportVersion v;
        v.version = q.value(0).toInt();
        v.versionId = q.value(1).toString();
        v.storedAt = m_engine->timestampFrom(q.value(2));
        v.kind = q.value(3).toString();
        v.html = q.value(4).toString();
        list.push_back(v);
    }
    // Writing i + 1 < size keeps an empty list from wrapping the unsigned size minus one.
    for (size_t i = 0; i + 1 < list.size(); ++i)
        list[i].superseded = true;
    return list;
}

// An empty outer optional means the query failed and m_error is set; an empty inner one means no
// match. Otherwise it is the newest examination of the patient on a different eye, taken at or
// after since, other than excludeExamId.
std::optional<std::optional<ExaminationSummary>> SqlArchive::latestOtherEye(const QString& patientId,
                                                                            const QString& eye,
                                                                            const QDateTime& since,
                                                                            const QString& excludeExamId) {
    m_error = ArchiveError();
    // A blank id cannot match any patient, so no query runs.
    if (patientId.trimmed().isEmpty()) return std::optional<ExaminationSummary>();
    QSqlQuery q(m_db);
    // The excluded id is never NULL: "exam_id <> NULL" would hold for no row at all.
    if (!execBound(q,
                   QString::fromLatin1(kSummarySelect) +
                       QStringLiteral(" AND e.patient_id = ? AND e.eye <> ? AND e.taken_at >= ? AND "
                                      "e.exam_id <> ? ORDER BY e.taken_at DESC LIMIT 1"),
                   {patientId.trimmed(), eye, m_engine->timestampValue(since),
                    excludeExamId.isEmpty() ? QStringLiteral("-") : excludeExamId})) {
        fail(q.lastError(), QStringLiteral("looking up the other eye"));
        return std::nullopt;
    }
    if (!q.next()) return std::optional<ExaminationSummary>();
    return summaryOf(q);
}

} // namespace orvi
