#pragma once
// The clinic's server: PostgreSQL through Qt's QPSQL driver (libpq). Several workstations write at
// once; examination ids are UUIDs made by the workstation and the patient is an upsert on its ID,
// so concurrent saves neither collide nor merge. Migrations hold an advisory lock, so two
// workstations that start together migrate once. The password is never read or written by the
// program: libpq takes it from the user's password file (~/.pgpass) or PGPASSWORD.
#include "archive/engine.h"

namespace orvi {

class PostgresEngine : public Engine {
  public:
    [[nodiscard]] QString name() const override { return QStringLiteral("postgresql"); }
    [[nodiscard]] QString driver() const override { return QStringLiteral("QPSQL"); }
    [[nodiscard]] QString typeName(SqlType type) const override;
    [[nodiscard]] bool open(QSqlDatabase& db, const ArchiveSettings& settings, ArchiveError* error) override;
    [[nodiscard]] bool prepareForWrites(QSqlDatabase& db, ArchiveError* error) override;
    [[nodiscard]] bool beginMigration(QSqlDatabase& db, ArchiveError* error) override;
    [[nodiscard]] bool beginWrite(QSqlDatabase& db, ArchiveError* error) override;
    [[nodiscard]] bool commit(QSqlDatabase& db, ArchiveError* error) override;
    void rollback(QSqlDatabase& db) override;
    [[nodiscard]] bool tableExists(QSqlDatabase& db, const QString& table) const override;
    [[nodiscard]] QVariant timestampValue(const QDateTime& time) const override;
    [[nodiscard]] QDateTime timestampFrom(const QVariant& value) const override;
    [[nodiscard]] ArchiveError classify(const QSqlError& error, const QString& what) const override;

    // How long opening a connection waits for a server that does not answer.
    static constexpr int kConnectTimeoutSeconds = 5;
    // How long a migration (and the wait for another workstation's migration) may take: far longer
    // than one statement of a save, which the settings' statement time-out bounds.
    static constexpr int kMigrationTimeoutMs = 5 * 60 * 1000;

  private:
    QString m_server; // "host:port/database" for messages
    QString m_user;
    int m_statementTimeoutMs = 0;
};

} // namespace orvi
