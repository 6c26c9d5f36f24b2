#pragma once
// The PostgreSQL server that the test command starts for the tests that ask for it
// (scripts/pg-test-server.sh, started and stopped as a CTest fixture). It listens only on a Unix
// socket in its own folder; the folder, the port that names the socket and the superuser role
// come from the environment the fixture sets.
#include <QString>
#include <QTemporaryDir>

namespace orvi::test {

struct PgAddress {
    QString host; // the socket folder: libpq takes a host that starts with '/' as one
    int port = 5432;
    QString user;
};

// True when the test runs under the fixture (the environment names a server).
[[nodiscard]] bool pgServerConfigured();
// The fixture's server; empty host when none is configured.
[[nodiscard]] PgAddress pgServer();
// Opens a QPSQL connection named `connection` to `database` on `address` and returns the driver's
// error text, empty on success. The caller removes the connection.
[[nodiscard]] QString openPgConnection(const QString& connection, const PgAddress& address,
                                       const QString& database, const QString& password = QString());
// Runs one statement as the superuser (on the maintenance database unless another is named);
// returns the error, empty on success.
[[nodiscard]] QString pgAdmin(const PgAddress& address, const QString& statement,
                              const QString& database = QStringLiteral("postgres"));

// A database of its own for one test, created empty and dropped at the end (with whatever
// connections are still open to it).
class TempPgDatabase {
  public:
    explicit TempPgDatabase(PgAddress address = pgServer());
    ~TempPgDatabase();
    TempPgDatabase(const TempPgDatabase&) = delete;
    TempPgDatabase& operator=(const TempPgDatabase&) = delete;
    [[nodiscard]] bool isValid() const { return m_error.isEmpty(); }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] QString name() const { return m_name; }
    [[nodiscard]] const PgAddress& address() const { return m_address; }

  private:
    PgAddress m_address;
    QString m_name;
    QString m_error;
};

// A private server in a temporary folder, for a test that stops and starts the server under the
// program's feet. Stopped and removed with the object.
class PrivatePgServer {
  public:
    PrivatePgServer();
    ~PrivatePgServer();
    PrivatePgServer(const PrivatePgServer&) = delete;
    PrivatePgServer& operator=(const PrivatePgServer&) = delete;
    [[nodiscard]] bool isRunning() const { return m_running; }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] PgAddress address() const;
    [[nodiscard]] bool halt();   // stops the server, keeps its data
    [[nodiscard]] bool resume(); // starts it again

  private:
    bool run(const QString& command);
    QTemporaryDir m_parent;
    QString m_dir;
    bool m_running = false;
    QString m_error;
};

} // namespace orvi::test
