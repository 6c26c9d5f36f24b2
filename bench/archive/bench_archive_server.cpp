// bench_archive: how long storing one examination (ten traces, the report, the chart) takes on a
// PostgreSQL server on this machine and on an SQLite file, and how the throughput of two
// workstations saving at once compares with one.
//
//   bench_archive [--stores N] [--host SOCKET-FOLDER]
//
// Without --host it starts a server of its own in a temporary folder (scripts/pg-test-server.sh,
// Unix socket only) and stops it at the end. Prints one line of key=value pairs.
#include "archive/examination.h"
#include "archive/sqlarchive.h"
#include "archive/examfixture.h" // tests/archive: the fully filled examination

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

using namespace orvi;

namespace {

bool script(const QString& command, const QString& dir) {
    return QProcess::execute(QStringLiteral("bash"), {QStringLiteral(ORVI_PG_SCRIPT), command, dir}) == 0;
}

bool admin(const QString& host, const QString& statement) {
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench-admin"));
        db.setHostName(host);
        db.setPort(5432);
        db.setUserName(QStringLiteral("orvi"));
        db.setDatabaseName(QStringLiteral("postgres"));
        ok = db.open() && QSqlQuery(db).exec(statement);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-admin"));
    return ok;
}

Examination exam(int n, const QString& workstation) {
    // Each workstation its own patients, as in a clinic: two rooms do not examine one patient at
    // the same moment (the tests cover that case; here it would only measure the patient's lock).
    Examination e = test::sampleExamination(QStringLiteral("%1-P%2").arg(workstation).arg(n / 2),
                                            QStringLiteral("Patient %1 %2").arg(workstation).arg(n / 2),
                                            n % 2 ? QStringLiteral("OS") : QStringLiteral("OD"));
    for (int r = 0; r < kReadingRows; ++r)
        e.readings[size_t(r)].trace = test::sampleTrace(r + n);
    e.workstation = workstation;
    return e;
}

// Milliseconds of each store.
std::vector<double> timeStores(Archive& archive, int count, const QString& workstation) {
    std::vector<double> ms;
    ms.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const Examination e = exam(i, workstation);
        QElapsedTimer t;
        t.start();
        if (!archive.store(e)) {
            std::fprintf(stderr, "store failed: %s\n", qPrintable(archive.lastError().message));
            return {};
        }
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return ms;
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int stores = 200;
    QString host;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--stores"))
            stores = std::max(10, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--host"))
            host = args[i + 1];
        else {
            std::fprintf(stderr, "usage: bench_archive [--stores N] [--host SOCKET-FOLDER]\n");
            return 2;
        }
    }
    QTemporaryDir tmp;
    QFile::setPermissions(tmp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup |
                                          QFile::ExeOther);
    const bool ownServer = host.isEmpty();
    if (ownServer) {
        host = tmp.filePath(QStringLiteral("pg"));
        if (!script(QStringLiteral("start"), host)) return 1;
    }
    const QString database = QStringLiteral("bench_") + QUuid::createUuid().toString(QUuid::Id128);
    int status = 0;
    if (!admin(host, QStringLiteral("CREATE DATABASE %1").arg(database))) {
        std::fprintf(stderr, "cannot create the database on %s\n", qPrintable(host));
        status = 1;
    } else {
        ArchiveSettings pg;
        pg.engine = QStringLiteral("postgresql");
        pg.host = host;
        pg.port = 5432;
        pg.user = QStringLiteral("orvi");
        pg.database = database;
        ArchiveError error;
        double pgMedian = -1, sqliteMedian = -1, one = 0, two = 0;
        {
            auto archive = SqlArchive::open(pg, &error);
            auto local = SqlArchive::open(ArchiveSettings::sqliteFile(tmp.filePath(QStringLiteral("Orvi.sqlite"))),
                                          &error);
            if (!archive || !local) {
                std::fprintf(stderr, "%s\n", qPrintable(error.message));
                status = 1;
            } else {
                (void)timeStores(*archive, 20, QStringLiteral("warm-up"));
                pgMedian = median(timeStores(*archive, stores, QStringLiteral("room-1")));
                (void)timeStores(*local, 20, QStringLiteral("warm-up"));
                sqliteMedian = median(timeStores(*local, stores, QStringLiteral("room-1")));
                // One workstation alone: examinations per second.
                QElapsedTimer t;
                t.start();
                (void)timeStores(*archive, stores, QStringLiteral("alone"));
                one = stores / (double(t.nsecsElapsed()) / 1e9);
            }
        }
        if (status == 0) {
            // Two workstations at once, each with its own connection.
            QElapsedTimer t;
            t.start();
            std::vector<std::thread> rooms;
            for (int w = 0; w < 2; ++w)
                rooms.emplace_back([&, w] {
                    ArchiveError e;
                    auto archive = SqlArchive::open(pg, &e);
                    if (archive) (void)timeStores(*archive, stores, QStringLiteral("room-%1").arg(w + 2));
                });
            for (auto& r : rooms)
                r.join();
            two = 2 * stores / (double(t.nsecsElapsed()) / 1e9);
            std::printf("stores=%d pg_store_median_ms=%.2f sqlite_store_median_ms=%.2f one_per_s=%.1f "
                        "two_per_s=%.1f two_over_one=%.2f cores=%u\n",
                        stores, pgMedian, sqliteMedian, one, two, two / one, std::thread::hardware_concurrency());
        }
        admin(host, QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(database));
    }
    if (ownServer) script(QStringLiteral("stop"), host);
    return status;
}
