#pragma once
// The engines the archive runs on, for tests written once and run on each: SQLite in a file of a
// temporary folder, and PostgreSQL in a database of its own on the server the test command
// started. Both are real engines.
#include "archive/sqlarchive.h"
#include "support/pgserver.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace orvi::test {

class ArchiveEngineFixture : public ::testing::Test {
  protected:
    QTemporaryDir dir;

    void useEngine(const QString& engine) { m_engine = engine; }
    [[nodiscard]] const QString& engine() const { return m_engine; }
    [[nodiscard]] bool onServer() const { return m_engine != QLatin1String("sqlite"); }
    [[nodiscard]] QString file() const { return dir.filePath(QStringLiteral("Orvi.sqlite")); }

    // The settings of this test's archive; on the server its database is made on first use.
    [[nodiscard]] ArchiveSettings settings() {
        if (!onServer()) {
            ArchiveSettings s = ArchiveSettings::sqliteFile(file());
            s.busyTimeoutMs = 200;
            return s;
        }
        if (!m_database) m_database = std::make_unique<TempPgDatabase>();
        EXPECT_TRUE(m_database->isValid()) << m_database->error().toStdString();
        return serverSettings(*m_database);
    }
    [[nodiscard]] std::unique_ptr<SqlArchive> openArchive(ArchiveError* error = nullptr, int target = -1) {
        return SqlArchive::open(settings(), error, target);
    }
    // Back to no archive at all: the file removed, or the server's database dropped.
    void resetArchive() {
        if (onServer())
            m_database.reset();
        else
            QFile::remove(file());
    }

    [[nodiscard]] static ArchiveSettings serverSettings(const TempPgDatabase& database) {
        ArchiveSettings s;
        s.engine = QStringLiteral("postgresql");
        s.host = database.address().host;
        s.port = database.address().port;
        s.user = database.address().user;
        s.database = database.name();
        return s;
    }

  private:
    QString m_engine = QStringLiteral("sqlite");
    std::unique_ptr<TempPgDatabase> m_database;
};

inline const auto kEveryEngine = ::testing::Values(QStringLiteral("sqlite"), QStringLiteral("postgresql"));
inline std::string engineTestName(const ::testing::TestParamInfo<QString>& info) {
    return info.param.toStdString();
}

} // namespace orvi::test
