/*
 * Gives tests a PostgreSQL server to work against. The address comes from the fixture's
 * environment variables or from a private server. One-off superuser statements run on a throwaway
 * connection with a unique name that is removed afterwards. TempPgDatabase creates a uniquely
 * named database and drops it in its destructor only when creation succeeded, so m_error both
 * reports failure and gates the drop. PrivatePgServer drives the server through the shell script
 * named by ORVI_PG_SCRIPT: start when built, stop when destroyed, halt and resume in between. Any
 * failure of the script leaves its merged output in m_error.
 */
#include "support/pgserver.h"

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace orvi::test {

bool pgServerConfigured() {
    return !qEnvironmentVariableIsEmpty("ORVI_PG_HOST");
}

PgAddress pgServer() {
    PgAddress a;
    a.host = qEnvironmentVariable("ORVI_PG_HOST");
    a.port = qEnvironmentVariableIntValue("ORVI_PG_PORT");
    // qEnvironmentVariableIntValue gives 0 when the variable is unset or not a number, so both
    // fall back to the standard port.
    if (a.port == 0) a.port = 5432;
    a.user = qEnvironmentVariable("ORVI_PG_USER", QStringLiteral("orvi"));
    return a;
}

QString openPgConnection(const QString& connection, const PgAddress& address, const QString& database,
                         const QString& password) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
    // An invalid handle here means the driver plugin could not be loaded; the named connection is
    // still registered, and the caller removes it.
    if (!db.isValid()) return QStringLiteral("Qt's PostgreSQL driver (QPSQL) is not installed");
    db.setHostName(address.host);
    db.setPort(address.port);
    db.setUserName(address.user);
    db.setDatabaseName(database);
    // Only a null password is skipped; an empty but non-null one is still passed to the driver.
    if (!password.isNull()) db.setPassword(password);
    if (!db.open()) return db.lastError().text();
    return QString();
}

QString pgAdmin(const PgAddress& address, const QString& statement, const QString& database) {
    // A fresh name per call keeps this connection apart from any the test or program already
    // holds.
    const QString conn = QStringLiteral("pgadmin-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString error;
    {
        error = openPgConnection(conn, address, database);
        if (error.isEmpty()) {
            QSqlQuery q(QSqlDatabase::database(conn, false));
            if (!q.exec(statement)) error = q.lastError().text();
        }
        // Closing also runs when open failed, so the connection is always in a state that can be
        // removed.
        QSqlDatabase::database(conn, false).close();
    }
    QSqlDatabase::removeDatabase(conn);
    return error;
}

TempPgDatabase::TempPgDatabase(PgAddress address) : m_address(std::move(address)) {
    if (m_address.host.isEmpty()) {
        m_error = QStringLiteral("no PostgreSQL test server configured (run the tests through ctest)");
        return;
    }
    // Id128 yields plain lowercase hex with no braces or dashes, so the name works as an unquoted
    // identifier in the statements below.
    m_name = QStringLiteral("orvi_test_") + QUuid::createUuid().toString(QUuid::Id128);
    m_error = pgAdmin(m_address, QStringLiteral("CREATE DATABASE %1").arg(m_name));
}

TempPgDatabase::~TempPgDatabase() {
    // FORCE ends connections the test left open, which would otherwise block the drop; a failed
    // drop is ignored.
    if (m_error.isEmpty())
        (void)pgAdmin(m_address, QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(m_name));
}

PrivatePgServer::PrivatePgServer() {
    // The server runs as an unprivileged user when the tests run as root: it must reach its folder.
    QFile::setPermissions(m_parent.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ExeGroup | QFile::ExeOther);
    // The script gets this subfolder as the server's data and socket folder; it need not exist
    // yet.
    m_dir = m_parent.filePath(QStringLiteral("pg"));
    m_running = run(QStringLiteral("start"));
}

PrivatePgServer::~PrivatePgServer() {
    // Stop runs even when start failed, and its failure overwrites m_error.
    run(QStringLiteral("stop"));
}

PgAddress PrivatePgServer::address() const {
    PgAddress a;
    // The socket folder serves as the host; the port only names the socket file inside it.
    a.host = m_dir;
    a.port = 5432;
    a.user = QStringLiteral("orvi");
    return a;
}

bool PrivatePgServer::halt() {
    // On failure m_running stays as it was, so isRunning still reflects the last known state.
    if (!run(QStringLiteral("halt"))) return false;
    m_running = false;
    return true;
}

bool PrivatePgServer::resume() {
    m_running = run(QStringLiteral("resume"));
    return m_running;
}

bool PrivatePgServer::run(const QString& command) {
    const QString script = qEnvironmentVariable("ORVI_PG_SCRIPT");
    if (script.isEmpty()) {
        m_error = QStringLiteral("ORVI_PG_SCRIPT is not set (run the tests through ctest)");
        return false;
    }
    // Checked here so that every command, stop included, fails cleanly when the temporary folder
    // could not be made.
    if (!m_parent.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), {script, command, m_dir});
    // A timeout after 120 seconds, a crash or a nonzero exit all count as failure, and the
    // captured output becomes the error text.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = QString::fromLocal8Bit(p.readAll());
        return false;
    }
    return true;
}

} // namespace orvi::test
