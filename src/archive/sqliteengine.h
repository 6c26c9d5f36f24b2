#pragma once
// The default engine: one SQLite file per workstation. Write-ahead log (readers never wait for
// the writer), foreign keys enforced, a busy time-out instead of an immediate "locked", and the
// file with its log readable by the user alone.
#include "archive/engine.h"

namespace orvi {

class SqliteEngine : public Engine {
  public:
    [[nodiscard]] QString name() const override { return QStringLiteral("sqlite"); }
    [[nodiscard]] QString driver() const override { return QStringLiteral("QSQLITE"); }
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
    [[nodiscard]] bool backupTo(QSqlDatabase& db, const QString& path, ArchiveError* error) override;
    [[nodiscard]] std::optional<QStringList> integrityFaults(QSqlDatabase& db, ArchiveError* error) override;
    [[nodiscard]] ArchiveError classify(const QSqlError& error, const QString& what) const override;

  private:
    QString m_path;
    int m_busyTimeoutMs = 5000;
};

} // namespace orvi
