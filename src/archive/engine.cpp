/*
 * Keeps the registry that maps engine names to factories, plus the statement builders and
 * fallbacks the Engine base class supplies. The registry is a function-local map, seeded with
 * sqlite and postgresql on first use. registerEngine adds or replaces a name, and makeEngine
 * builds a new engine on each call. upsert and insertOrIgnore write INSERT ... ON CONFLICT with
 * one "?" per column. backupTo, integrityFaults and classify give answers suited to a server
 * engine, which an engine overrides where it can do more.
 */
#include "archive/engine.h"

#include "archive/postgresengine.h"
#include "archive/sqliteengine.h"

#include <QMap>
#include <QSqlQuery>

namespace orvi {

namespace {
QMap<QString, EngineFactory>& registry() {
    // Built on the first call of any registry function, so a registerEngine made during start-up
    // adds to the built-ins rather than to an empty map.
    static QMap<QString, EngineFactory> engines = [] {
        QMap<QString, EngineFactory> builtin;
        builtin.insert(QStringLiteral("sqlite"), [] { return std::make_unique<SqliteEngine>(); });
        builtin.insert(QStringLiteral("postgresql"), [] { return std::make_unique<PostgresEngine>(); });
        return builtin;
    }();
    return engines;
}

QString placeholders(int count) {
    QStringList marks;
    for (int i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}
} // namespace

void registerEngine(const QString& name, EngineFactory factory) {
    // A name already present is replaced, so registering "sqlite" again swaps out the built-in.
    registry().insert(name, std::move(factory));
}

std::unique_ptr<Engine> makeEngine(const QString& name) {
    const auto it = registry().constFind(name);
    // Keys match case-sensitively, which is why the settings lower-case the engine name. An
    // unknown name gives null.
    return it == registry().constEnd() ? nullptr : (*it)();
}

QStringList engineNames() {
    // QMap keeps its keys sorted, so the names come back alphabetically.
    return registry().keys();
}

bool Engine::tableExists(QSqlDatabase& db, const QString& table) const {
    // The driver's own catalogue query, whatever the engine keeps its catalogue in.
    return db.tables(QSql::Tables).contains(table, Qt::CaseInsensitive);
}

// INSERT ... ON CONFLICT is understood by both engines the archive runs on; an engine without it
// overrides these two.
QString Engine::upsert(const QString& table, const QStringList& columns, const QStringList& keyColumns,
                       const QStringList& updateColumns) const {
    QStringList sets;
    for (const QString& c : updateColumns)
        sets << QStringLiteral("%1 = excluded.%1").arg(c);
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (%4) DO UPDATE SET %5")
        .arg(table, columns.join(QStringLiteral(", ")), placeholders(int(columns.size())),
             keyColumns.join(QStringLiteral(", ")), sets.join(QStringLiteral(", ")));
}

QString Engine::insertOrIgnore(const QString& table, const QStringList& columns,
                               const QStringList& keyColumns) const {
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (%4) DO NOTHING")
        .arg(table, columns.join(QStringLiteral(", ")), placeholders(int(columns.size())),
             keyColumns.join(QStringLiteral(", ")));
}

// The default for engines with no file to copy: always false, with kind Failed, so mayPass is
// false.
bool Engine::backupTo(QSqlDatabase&, const QString&, ArchiveError* error) {
    *error = ArchiveError::make(ArchiveError::Kind::Failed,
                                QStringLiteral("An archive on a server is backed up with the server's own "
                                               "tools (for PostgreSQL: pg_dump, or the server's base "
                                               "backups); nothing was copied."));
    return false;
}

std::optional<QStringList> Engine::integrityFaults(QSqlDatabase&, ArchiveError*) {
    // No value means there is no such check, and error is left untouched.
    return std::nullopt;
}

// Every error becomes Failed, so it never counts as Busy or Transient unless an engine overrides
// this. An empty driver text leaves only what.
ArchiveError Engine::classify(const QSqlError& error, const QString& what) const {
    const QString text = error.text().trimmed();
    return ArchiveError::make(ArchiveError::Kind::Failed,
                              text.isEmpty() ? what : QStringLiteral("%1: %2").arg(what, text));
}

QString Engine::expandTypes(QString statement) const {
    // A plain text replacement: "data {BYTES}" becomes "data " plus the engine's byte type, and a
    // placeholder inside a string literal would be replaced too.
    statement.replace(QLatin1String("{BYTES}"), typeName(SqlType::Bytes));
    statement.replace(QLatin1String("{TEXT}"), typeName(SqlType::LargeText));
    statement.replace(QLatin1String("{TIMESTAMP}"), typeName(SqlType::Timestamp));
    statement.replace(QLatin1String("{REAL}"), typeName(SqlType::Real));
    statement.replace(QLatin1String("{BIGINT}"), typeName(SqlType::BigInt));
    return statement;
}

} // namespace orvi
