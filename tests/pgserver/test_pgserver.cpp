// The PostgreSQL server the test command starts: Qt's driver reaches it over the socket in its
// folder, it opens no TCP port, it asks every role but the superuser for a password, and a
// private one can be taken away and brought back under a test.
#include "support/pgserver.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <gtest/gtest.h>

using namespace orvi::test;

namespace {
// One scratch connection, removed with the object.
class Connection {
  public:
    Connection(const PgAddress& address, const QString& database, const QString& password = QString())
        : m_error(openPgConnection(m_name, address, database, password)) {}
    ~Connection() {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] QVariant value(const QString& sql, const QVariantList& bound = {}) const {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        q.prepare(sql);
        for (const QVariant& v : bound)
            q.addBindValue(v);
        if (!q.exec() || !q.next()) return QVariant();
        return q.value(0);
    }

  private:
    QString m_name = QStringLiteral("test-pgserver");
    QString m_error;
};
} // namespace

TEST(PgServer, QtDriverReachesTheServerOverItsSocketOnly) {
    ASSERT_TRUE(pgServerConfigured()) << "the fixture's environment is missing";
    TempPgDatabase db;
    ASSERT_TRUE(db.isValid()) << db.error().toStdString();
    Connection c(db.address(), db.name());
    ASSERT_EQ(c.error(), QString()) << c.error().toStdString();
    EXPECT_EQ(c.value(QStringLiteral("SELECT current_setting('server_version_num')")).toInt() / 10000, 15);
    EXPECT_EQ(c.value(QStringLiteral("SELECT current_setting('listen_addresses')")).toString(), QString());
    // Bound values and UTF-8 text make the round trip.
    EXPECT_EQ(c.value(QStringLiteral("SELECT CAST(? AS TEXT)"), {QStringLiteral("Müller-Łódź")}).toString(),
              QStringLiteral("Müller-Łódź"));
}

TEST(PgServer, RolesOtherThanTheSuperuserNeedTheirPassword) {
    TempPgDatabase db;
    ASSERT_TRUE(db.isValid()) << db.error().toStdString();
    const QString role = QStringLiteral("r_") + db.name();
    ASSERT_EQ(pgAdmin(db.address(), QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'right'").arg(role)),
              QString());
    PgAddress a = db.address();
    a.user = role;
    {
        Connection wrong(a, db.name(), QStringLiteral("wrong"));
        EXPECT_NE(wrong.error().indexOf(QStringLiteral("password authentication failed")), -1)
            << wrong.error().toStdString();
        Connection right(a, db.name(), QStringLiteral("right"));
        EXPECT_EQ(right.error(), QString());
    }
    EXPECT_EQ(pgAdmin(db.address(), QStringLiteral("DROP ROLE %1").arg(role)), QString());
}

TEST(PgServer, PrivateServerGoesAwayAndComesBackWithItsData) {
    PrivatePgServer server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    ASSERT_EQ(pgAdmin(server.address(), QStringLiteral("CREATE TABLE kept (n INTEGER)")), QString());
    ASSERT_TRUE(server.halt()) << server.error().toStdString();
    EXPECT_NE(pgAdmin(server.address(), QStringLiteral("SELECT 1")), QString());
    ASSERT_TRUE(server.resume()) << server.error().toStdString();
    EXPECT_EQ(pgAdmin(server.address(), QStringLiteral("INSERT INTO kept VALUES (1)")), QString());
}
