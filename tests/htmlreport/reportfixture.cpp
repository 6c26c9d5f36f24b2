/*
 * Test fixture for the HTML report tests. The constructor opens an SQLite database under its own
 * connection name in the fixture's folder and registers a browser and a spreadsheet in the fake
 * registry's application paths. The destructor closes and removes the connection. `exec` runs
 * setup statements on it, and `expectGolden` compares a page with a stored golden file or rewrites
 * that file.
 */
#include "reportfixture.h"

#include "platform/registry.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

namespace orvi::test {

ReportFixture::ReportFixture() {
    // The counter gives every fixture in the process a distinct connection name.
    static int counter = 0;
    connection = QStringLiteral("report-test-%1").arg(++counter);
    QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    d.setDatabaseName(folder.file(QStringLiteral("reports.sqlite")));
    EXPECT_TRUE(d.open()) << d.lastError().text().toStdString();

    const auto lm = RegistryRoot::LocalMachine;
    reg.addString(lm, QLatin1String(kAppPathsBrowserKey), QString(), kBrowser);
    reg.addString(lm, QLatin1String(kAppPathsBrowserKey), QStringLiteral("Path"),
                  QStringLiteral("/opt/web/bin;"));
    reg.addString(lm, QLatin1String(kAppPathsSpreadsheetKey), QString(), kSpreadsheet);
    reg.addString(lm, QLatin1String(kAppPathsSpreadsheetKey), QStringLiteral("Path"),
                  QStringLiteral("/opt/office/bin;"));
}

ReportFixture::~ReportFixture() {
    {
        // Passing false fetches the connection without reopening it.
        QSqlDatabase d = QSqlDatabase::database(connection, false);
        d.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

QSqlDatabase ReportFixture::db() const {
    return QSqlDatabase::database(connection);
}

void ReportFixture::exec(const QStringList& statements) {
    QSqlQuery q(db());
    // ASSERT_TRUE returns from exec on the first failing statement, so later statements are not
    // run.
    for (const QString& s : statements)
        ASSERT_TRUE(q.exec(s)) << s.toStdString() << ": " << q.lastError().text().toStdString();
}

QByteArray ReportFixture::readFile(const QString& path) const {
    QFile f(path);
    // An unopenable file gives an empty result, which expectGolden reports as a missing golden
    // page.
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

void ReportFixture::expectGolden(const QString& name, const QByteArray& actual) const {
    const QString path = QStringLiteral(ORVI_GOLDEN_DIR "/") + name;
    // With ORVI_UPDATE_GOLDEN set to 1, the actual page replaces the golden file and no comparison
    // is made.
    if (qEnvironmentVariableIntValue("ORVI_UPDATE_GOLDEN") == 1) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(actual);
        return;
    }
    const QByteArray expected = readFile(path);
    ASSERT_FALSE(expected.isEmpty()) << "missing golden page " << path.toStdString();
    EXPECT_EQ(expected.toStdString(), actual.toStdString()) << "page differs from " << path.toStdString();
}

} // namespace orvi::test
