#pragma once
// The archive over a QtSql connection and an Engine. Statements are portable SQL with bound
// values; whatever differs between engines is asked of the engine.
#include "archive/archive.h"
#include "archive/engine.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>

namespace orvi {

// Newest first, but a patient's examinations of one day side by side: each day's rows are
// grouped by patient, the groups ordered by their newest examination. rows come newest first.
void groupVisits(std::vector<ExaminationSummary>& rows);

// Prepares sql on q, binds values in order and runs it. A statement whose prepare failed is not
// run: a driver would run an empty one and report that, where q.lastError() must name the real
// cause (a statement the server cancelled after its time-out, a locked file).
[[nodiscard]] bool execBound(QSqlQuery& q, const QString& sql, const QVariantList& values = {});

class SqlArchive : public Archive {
  public:
    // Opens and migrates up to targetSchema (the program's latest by default; tests build
    // archives of earlier versions with a lower one). Null with error set on failure.
    [[nodiscard]] static std::unique_ptr<SqlArchive> open(const ArchiveSettings& settings,
                                                          ArchiveError* error, int targetSchema = -1);
    ~SqlArchive() override;

    [[nodiscard]] std::optional<int> store(const Examination& exam) override;
    [[nodiscard]] std::optional<std::vector<ExaminationSummary>> find(const ArchiveQuery& query) override;
    [[nodiscard]] std::optional<Examination> load(const QString& examId, int version = 0) override;
    [[nodiscard]] std::optional<std::vector<ReportVersion>> versions(const QString& examId) override;
    [[nodiscard]] std::optional<std::optional<ExaminationSummary>>
    latestOtherEye(const QString& patientId, const QString& eye, const QDateTime& since,
                   const QString& excludeExamId) override;
    [[nodiscard]] int schemaVersion() const override { return m_schemaVersion; }
    [[nodiscard]] QString describe() const override { return m_description; }
    [[nodiscard]] const ArchiveError& lastError() const override { return m_error; }

    // For code that keeps its own tables in the archive (through a migration): the connection,
    // usable on the thread that opened the archive, and the engine for its few differences.
    [[nodiscard]] QSqlDatabase& database() { return m_db; }
    [[nodiscard]] Engine& engine() { return *m_engine; }

    // The schema version an archive records, without migrating it; -1 with error on failure.
    [[nodiscard]] static int readSchemaVersion(QSqlDatabase& db, Engine& engine, ArchiveError* error);

  private:
    SqlArchive(std::unique_ptr<Engine> engine, const QString& connection);
    bool migrate(int targetSchema);
    bool fail(const QSqlError& error, const QString& what);
    bool fail(ArchiveError error);
    bool storeVersion(const Examination& exam, const QString& versionId, int version);
    std::optional<ExaminationSummary> summaryOf(const class QSqlQuery& q) const;

    std::unique_ptr<Engine> m_engine;
    QString m_connection;
    QSqlDatabase m_db;
    int m_schemaVersion = 0;
    QString m_description;
    ArchiveError m_error;
};

} // namespace orvi
