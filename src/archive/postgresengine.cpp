#include "archive/postgresengine.h"

#include <QSqlDriver>
#include <QSqlQuery>

#include <algorithm>

namespace orvi {

namespace {
// The advisory lock every workstation takes before it migrates the schema: any fixed number,
// the same in every version of the program.
constexpr qint64 kMigrationLock = 0x4f52564941524348; // "ORVIARCH"

bool execute(QSqlDatabase& db, const QString& statement, QSqlError* failure) {
    QSqlQuery q(db);
    if (q.exec(statement)) return true;
    *failure = q.lastError();
    return false;
}

// libpq's text names the cause; the first line is the one a person reads.
QString firstLine(const QSqlError& error) {
    QString text = error.databaseText().trimmed();
    if (text.isEmpty()) text = error.text().trimmed();
    text = text.section(QLatin1Char('\n'), 0, 0).trimmed();
    // "connection to server on socket ... failed: FATAL:  password authentication failed ..."
    const int fatal = text.indexOf(QLatin1String("FATAL:"));
    if (fatal >= 0) text = text.mid(fatal + 6).trimmed();
    return text;
}
} // namespace

QString PostgresEngine::typeName(SqlType type) const {
    switch (type) {
    case SqlType::Bytes:
        return QStringLiteral("BYTEA");
    case SqlType::LargeText:
        return QStringLiteral("TEXT");
    case SqlType::Timestamp:
        return QStringLiteral("TIMESTAMP WITH TIME ZONE");
    case SqlType::Real:
        return QStringLiteral("DOUBLE PRECISION");
    case SqlType::BigInt:
        return QStringLiteral("BIGINT");
    }
    return QString();
}

bool PostgresEngine::open(QSqlDatabase& db, const ArchiveSettings& settings, ArchiveError* error) {
    m_user = settings.user;
    const QString host = settings.host.isEmpty() ? QStringLiteral("(local)") : settings.host;
    m_server = settings.port > 0
                   ? QStringLiteral("%1:%2/%3").arg(host).arg(settings.port).arg(settings.database)
                   : QStringLiteral("%1/%2").arg(host, settings.database);
    if (settings.database.isEmpty()) {
        *error = ArchiveError::make(ArchiveError::Kind::CannotOpen,
                                    QStringLiteral("Archive.ini names no database on the archive server "
                                                   "(key \"database\" in [archive])."));
        return false;
    }
    db.setHostName(settings.host);
    if (settings.port > 0) db.setPort(settings.port);
    db.setDatabaseName(settings.database);
    db.setUserName(settings.user);
    // No password is set: libpq reads ~/.pgpass (or PGPASSFILE) and PGPASSWORD itself.
    // A server that does not answer must not hold up the program: the connection gives up after
    // connect_timeout, every statement after statement_timeout (the server cancels it), and over
    // TCP the keep-alives and tcp_user_timeout notice a server or network that went silent.
    m_statementTimeoutMs = std::max(0, settings.statementTimeoutMs);
    QStringList options = {
        QStringLiteral("connect_timeout=%1").arg(kConnectTimeoutSeconds),
        QStringLiteral("application_name=orvi"),
        QStringLiteral("options='-c statement_timeout=%1'").arg(m_statementTimeoutMs),
        QStringLiteral("keepalives=1"),
        QStringLiteral("keepalives_idle=10"),
        QStringLiteral("keepalives_interval=3"),
        QStringLiteral("keepalives_count=3"),
        QStringLiteral("tcp_user_timeout=%1").arg(kConnectTimeoutSeconds * 1000 + m_statementTimeoutMs)};
    if (!settings.sslmode.isEmpty()) options << QStringLiteral("sslmode=%1").arg(settings.sslmode);
    db.setConnectOptions(options.join(QLatin1Char(';')));
    if (!db.open()) {
        *error = classify(db.lastError(), QStringLiteral("connecting"));
        return false;
    }
    QSqlError failure;
    // Timestamps travel as UTC text; the session's zone must not shift them.
    if (!execute(db, QStringLiteral("SET TIME ZONE 'UTC'"), &failure)) {
        *error = classify(failure, QStringLiteral("setting the time zone"));
        db.close();
        return false;
    }
    return true;
}

bool PostgresEngine::prepareForWrites(QSqlDatabase&, ArchiveError*) {
    // The server keeps its own durability (synchronous commit, its write-ahead log).
    return true;
}

bool PostgresEngine::beginMigration(QSqlDatabase& db, ArchiveError* error) {
    if (!beginWrite(db, error)) return false;
    QSqlError failure;
    if (!execute(db, QStringLiteral("SET LOCAL statement_timeout = %1").arg(kMigrationTimeoutMs), &failure)) {
        *error = classify(failure, QStringLiteral("preparing the migration"));
        rollback(db);
        return false;
    }
    // Held until the migration commits or rolls back: a second workstation waits here and then
    // reads the schema version the first one wrote.
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)"));
    q.addBindValue(kMigrationLock);
    if (q.exec()) return true;
    *error = classify(q.lastError(), QStringLiteral("waiting for the migration lock"));
    rollback(db);
    return false;
}

bool PostgresEngine::beginWrite(QSqlDatabase& db, ArchiveError* error) {
    QSqlError failure;
    if (execute(db, QStringLiteral("BEGIN"), &failure)) return true;
    *error = classify(failure, QStringLiteral("starting a transaction"));
    return false;
}

bool PostgresEngine::commit(QSqlDatabase& db, ArchiveError* error) {
    QSqlError failure;
    if (execute(db, QStringLiteral("COMMIT"), &failure)) return true;
    *error = classify(failure, QStringLiteral("committing"));
    rollback(db);
    return false;
}

void PostgresEngine::rollback(QSqlDatabase& db) {
    QSqlError ignored;
    execute(db, QStringLiteral("ROLLBACK"), &ignored); // fails harmlessly when none is open
}

bool PostgresEngine::tableExists(QSqlDatabase& db, const QString& table) const {
    QSqlQuery q(db);
    // The catalogue read as a table, not information_schema (which hides tables the user may not
    // read: such a user must hear that, not that the archive is foreign) and not to_regclass
    // (whose cached answer can miss a table that another workstation's migration has just
    // committed while this one waited for the lock).
    q.prepare(
        QStringLiteral("SELECT COUNT(*) FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
                       "ON n.oid = c.relnamespace WHERE n.nspname = current_schema() AND c.relname = ?"));
    q.addBindValue(table.toLower());
    return q.exec() && q.next() && q.value(0).toInt() > 0;
}

QVariant PostgresEngine::timestampValue(const QDateTime& time) const {
    if (!time.isValid()) return QVariant(QMetaType(QMetaType::QString));
    // Text with its zone: the server reads it exactly, whatever the driver makes of a QDateTime.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QDateTime PostgresEngine::timestampFrom(const QVariant& value) const {
    if (value.isNull()) return QDateTime();
    if (value.metaType().id() == QMetaType::QDateTime) return value.toDateTime().toUTC();
    // "2026-12-13 08:31:35.123+00" as the server prints it in the session's UTC.
    QString text = value.toString();
    text.replace(QLatin1Char(' '), QLatin1Char('T'));
    if (text.endsWith(QLatin1String("+00"))) {
        text.chop(3);
        text += QLatin1Char('Z');
    }
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    return t.toUTC();
}

ArchiveError PostgresEngine::classify(const QSqlError& error, const QString& what) const {
    using Kind = ArchiveError::Kind;
    const QString state = error.nativeErrorCode().trimmed();
    const QString detail = firstLine(error);
    const QString server = m_server;
    auto says = [&](const char* words) { return detail.contains(QLatin1String(words), Qt::CaseInsensitive); };

    if (says("password authentication failed") || says("no password supplied") || says("role \"") ||
        state == QLatin1String("28P01") || state == QLatin1String("28000")) {
        return ArchiveError::make(
            Kind::CannotOpen,
            QStringLiteral("The archive server %1 refused the user \"%2\" (%3). The password comes from the "
                           "user's password file (~/.pgpass) or PGPASSWORD; the program never stores it.")
                .arg(server, m_user, detail));
    }
    if ((says("database \"") && says("does not exist")) || state == QLatin1String("3D000")) {
        return ArchiveError::make(Kind::CannotOpen,
                                  QStringLiteral("The archive server %1 has no such database (%2). Ask the "
                                                 "server's administrator to create it; the program makes "
                                                 "its tables itself.")
                                      .arg(server, detail));
    }
    if (state == QLatin1String("42501")) {
        return ArchiveError::make(Kind::Failed,
                                  QStringLiteral("The archive server %1 did not let the user \"%2\" go on "
                                                 "while %3 (%4). Ask the server's administrator for the "
                                                 "rights, or to run \"orvi-archive migrate\" as the owner.")
                                      .arg(server, m_user, what, detail));
    }
    // Faults that pass by themselves: no connection (class 08, or libpq's own text with no state),
    // a server shutting down or starting (57P0x), too many connections or no memory (53),
    // a deadlock or a serialization failure (40).
    const bool lostConnection =
        state.startsWith(QLatin1String("08")) ||
        (state.isEmpty() && (error.type() == QSqlError::ConnectionError || says("connection") ||
                             says("server closed") || says("could not connect") || says("no connection")));
    // The server cancelled a statement that took longer than the time-out (57014), or a lock was
    // not granted in time (55P03): it is busy or hung, and may answer later.
    if (state == QLatin1String("57014") || state == QLatin1String("55P03")) {
        return ArchiveError::make(
            Kind::Transient, QStringLiteral("The archive server %1 did not answer within %2 s while %3 (%4).")
                                 .arg(server)
                                 .arg(m_statementTimeoutMs / 1000.0)
                                 .arg(what, detail));
    }
    if (lostConnection || state.startsWith(QLatin1String("57P")) || state.startsWith(QLatin1String("53")) ||
        state.startsWith(QLatin1String("40"))) {
        return ArchiveError::make(
            Kind::Transient,
            QStringLiteral("The archive server %1 cannot be reached (%2: %3).").arg(server, what, detail));
    }
    return ArchiveError::make(
        Kind::Failed, QStringLiteral("The archive server %1 failed while %2: %3").arg(server, what, detail));
}

} // namespace orvi
