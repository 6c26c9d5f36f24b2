#pragma once
// The engine layer: everything that differs between the database engines the archive runs on,
// and nothing else. The archive's statements are portable SQL with bound values; where an engine
// needs its own words (a column type, the upsert, the migration lock, opening and tuning the
// connection, reading its errors), the archive asks its Engine.
//
// Adding an engine:
//   1. Derive from Engine (see SqliteEngine in sqliteengine.cpp): give the Qt driver name, the
//      column types of SqlType, how to open (open()), what to set before the first write
//      (prepareForWrites()), the migration lock (beginMigration()), the upsert, how timestamps are
//      bound and read back, and how its errors map onto ArchiveError kinds (classify()).
//   2. Register it under the name Archive.ini's "engine" key uses: call
//      registerEngine("name", [] { return std::make_unique<MyEngine>(); }) once at start-up
//      (or add it to builtinEngines() in engine.cpp when it is always built).
//   3. Run the archive tests on it: they are written against Archive and take the settings.
#include "archive/archiveerror.h"
#include "archive/archivesettings.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace orvi {

// Column types that are not spelled the same on every engine. Schema statements write them as
// {BYTES}, {TEXT}, {TIMESTAMP}, {REAL}, {BIGINT}; everything else is standard SQL
// (VARCHAR(n), INTEGER, PRIMARY KEY, REFERENCES, UNIQUE).
enum class SqlType { Bytes, LargeText, Timestamp, Real, BigInt };

class Engine {
  public:
    virtual ~Engine() = default;

    [[nodiscard]] virtual QString name() const = 0;   // as in Archive.ini: "sqlite"
    [[nodiscard]] virtual QString driver() const = 0; // Qt's driver: "QSQLITE"
    [[nodiscard]] virtual QString typeName(SqlType type) const = 0;

    // Points db at the archive and opens it; nothing is written yet (a file may be created
    // empty). A clear message in error on failure.
    [[nodiscard]] virtual bool open(QSqlDatabase& db, const ArchiveSettings& settings,
                                    ArchiveError* error) = 0;
    // Runs once the schema version has been found acceptable, before the first write (a
    // journal mode, file permissions).
    [[nodiscard]] virtual bool prepareForWrites(QSqlDatabase& db, ArchiveError* error) = 0;
    // Starts the migration's transaction holding a lock that makes a second workstation starting
    // at the same moment wait, then find the schema already migrated.
    [[nodiscard]] virtual bool beginMigration(QSqlDatabase& db, ArchiveError* error) = 0;
    // Starts a transaction for one examination (it may also wait for writers).
    [[nodiscard]] virtual bool beginWrite(QSqlDatabase& db, ArchiveError* error) = 0;
    [[nodiscard]] virtual bool commit(QSqlDatabase& db, ArchiveError* error) = 0;
    virtual void rollback(QSqlDatabase& db) = 0;

    [[nodiscard]] virtual bool tableExists(QSqlDatabase& db, const QString& table) const;

    // INSERT of columns into table that updates updateColumns where a row with the same
    // keyColumns exists; one "?" per column, in the order of columns.
    [[nodiscard]] virtual QString upsert(const QString& table, const QStringList& columns,
                                         const QStringList& keyColumns,
                                         const QStringList& updateColumns) const;
    // INSERT that does nothing where a row with the same keyColumns exists.
    [[nodiscard]] virtual QString insertOrIgnore(const QString& table, const QStringList& columns,
                                                 const QStringList& keyColumns) const;

    // Timestamps are stored in UTC; these convert for binding and back.
    [[nodiscard]] virtual QVariant timestampValue(const QDateTime& time) const = 0;
    [[nodiscard]] virtual QDateTime timestampFrom(const QVariant& value) const = 0;

    // A consistent copy of the whole archive in the new file path, taken while other programs may
    // be writing. An engine without one (a server, backed up with its own tools) says so in error.
    [[nodiscard]] virtual bool backupTo(QSqlDatabase& db, const QString& path, ArchiveError* error);
    // The engine's own check of its storage: the faults it finds, none when sound; no value when
    // the engine has no such check (a server checks itself) or the check could not run (error).
    [[nodiscard]] virtual std::optional<QStringList> integrityFaults(QSqlDatabase& db, ArchiveError* error);

    // Maps a driver error to the operator's words and a kind the caller acts on.
    [[nodiscard]] virtual ArchiveError classify(const QSqlError& error, const QString& what) const;

    // The statement with {BYTES}, {TEXT}, {TIMESTAMP}, {REAL} and {BIGINT} replaced.
    [[nodiscard]] QString expandTypes(QString statement) const;
};

using EngineFactory = std::function<std::unique_ptr<Engine>()>;
void registerEngine(const QString& name, EngineFactory factory);
// A new engine of that name, or null when no such engine is known.
[[nodiscard]] std::unique_ptr<Engine> makeEngine(const QString& name);
[[nodiscard]] QStringList engineNames();

} // namespace orvi
