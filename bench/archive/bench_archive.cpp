// bench_archive: the archive's figures on SQLite, in a temporary folder.
//
//   bench_archive [--stores N] [--examinations N] [--searches N] [--keep PATH]
//
// 1. Stores N (default 200) examinations with ten traces each, one transaction each, the way a
//    report files them, and prints the median and 90th percentile time of one store.
// 2. Fills an archive with --examinations (default 100000) generated examinations (2,000 patients
//    by name, each eye now and then), then times --searches (default 50) searches by a part of a
//    name and by a patient ID, and the opening of the archive window on it (its first list).
// --keep reuses (or leaves) the generated archive at PATH, so a second run skips the filling.
// Prints key=value lines.
#include "app/frmarchive.h"
#include "archive/sqlarchive.h"
#include "common/uiservices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cstdio>

using namespace orvi;

namespace {

// Builds a 501-byte trace whose byte i is (7i + 13·seed) mod 256, so each seed gives a different
// pattern; with seed 1, byte 1 is 20. Each reading row passes n + r, so the ten rows of one
// examination differ.
QByteArray trace(int seed) {
    QByteArray t(501, '\0');
    for (int i = 0; i < t.size(); ++i)
        t[i] = char((i * 7 + seed * 13) % 256);
    return t;
}

const char* const kFirst[] = {"Anna",   "José",  "Zoë",  "Hans", "Maria",
                              "Łukasz", "Søren", "Aiko", "Omar", "Chloé"};
const char* const kLast[] = {"Müller",   "Ångström", "García", "Nguyễn", "O'Neil",
                             "Kowalski", "Dubois",   "Rossi",  "Yilmaz", "Petersen"};

// With withTraces false, the examination carries no traces or chart and only a minimal report,
// which keeps the large fill small; the store benchmark passes true to get a full-sized
// examination.
Examination generated(int n, bool withTraces) {
    Examination e;
    e.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Examinations n and n + 2000 share a patient, so 100000 examinations give each of the 2000
    // patients 50 of them.
    const int patient = n % 2000;
    // The patient number is padded to five digits, so patient 42 becomes "P00042", the same form
    // the ID searches below build.
    e.patient.patientId = QStringLiteral("P%1").arg(patient, 5, 10, QLatin1Char('0'));
    // The first name comes from the patient's last digit and the surname from its tens digit, and
    // the number itself follows, so patient 123 takes first name 3, surname 2 and "123"; patients
    // 10 to 19, 110 to 119 and so on share surname 1.
    e.patient.name =
        QStringLiteral("%1 %2 %3")
            .arg(QString::fromUtf8(kFirst[patient % 10]), QString::fromUtf8(kLast[(patient / 10) % 10]))
            .arg(patient);
    e.patient.age = QString::number(40 + patient % 50);
    e.patient.sex = patient % 2 ? QStringLiteral("Female") : QStringLiteral("Male");
    e.eye = n % 2 ? QStringLiteral("OS") : QStringLiteral("OD");
    // Each examination is 30 minutes after the one before, so n = 48 falls exactly one day after
    // the start.
    e.takenAt = QDateTime(QDate(2020, 1, 1), QTime(8, 0), Qt::UTC).addSecs(qint64(n) * 1800);
    e.eyeType = QStringLiteral("Dense Cat");
    e.k1 = QStringLiteral("7.80");
    e.k2 = QStringLiteral("7.70");
    e.meanK = QStringLiteral("43.55");
    e.formula = QStringLiteral("SRK/T");
    // Axial lengths run from 22.00 to 24.99 and repeat every 300 examinations; n = 250 gives
    // "24.50".
    e.axialLength = QString::number(22 + (n % 300) / 100.0, 'f', 2);
    e.lens[0].aConst = QStringLiteral("118.4");
    // Powers run from 18.00 to 23.90 in steps of 0.1 and repeat every 60 examinations.
    e.lens[0].power = QString::number(18 + (n % 60) / 10.0, 'f', 2);
    // The nine table rows step the power by 0.5 and the second value by −0.4: row 0 is
    // "19.00"/"1.40", row 8 is "23.00"/"-1.80".
    for (int r = 0; r < 9; ++r)
        e.lens[0].table[size_t(r)] = {QString::number(19 + r * 0.5, 'f', 2),
                                      QString::number(1.4 - r * 0.4, 'f', 2)};
    for (int r = 0; r < 10; ++r) {
        ReadingRow& row = e.readings[size_t(r)];
        row.acd = QStringLiteral("3.12");
        row.lt = QStringLiteral("4.50");
        row.vit = QStringLiteral("15.80");
        row.al = e.axialLength;
        if (withTraces) row.trace = trace(n + r);
    }
    e.average = {QStringLiteral("3.12"), QStringLiteral("4.50"), QStringLiteral("15.80"), e.axialLength};
    e.reportKind = QStringLiteral("generated");
    e.reportHtml = withTraces ? QString(6000, QLatin1Char('r')) : QStringLiteral("<html></html>");
    if (withTraces) e.chart = QByteArray(40000, 'c'); // about the size of the chart bitmap
    return e;
}

// median() and p90() sort ms in place, so they can be called in either order, and an empty list
// gives 0. The median takes element size/2, the upper middle for an even count. p90 takes index
// size·9/10, kept below size: 50 times give index 45, and 10 times give index 9.
struct Times {
    std::vector<double> ms;
    double median() {
        std::sort(ms.begin(), ms.end());
        return ms.empty() ? 0 : ms[ms.size() / 2];
    }
    double p90() {
        std::sort(ms.begin(), ms.end());
        return ms.empty() ? 0 : ms[std::min(ms.size() - 1, ms.size() * 9 / 10)];
    }
};

// Answers every message box with Ok after printing it, so a fault never waits for a click during
// the timing.
class QuietUi final : public UiServices {
  public:
    MsgResult messageBox(const QString& text, const QString&, MsgButtons, MsgIcon) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return MsgResult::Ok;
    }
    void beep() override {}
    void sendKeys(const QString&) override {}
    bool openUrl(const QString&) override { return false; }
    QDateTime now() override { return QDateTime::currentDateTime(); }
};

// Returns the number after the flag, or the fallback when the flag is absent or last; a value that
// is not a number gives 0.
int argValue(const QStringList& args, const QString& name, int fallback) {
    const int i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1).toInt() : fallback;
}

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform lets the window benchmark run without a display; it must be set
    // before QApplication picks its platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QuietUi quiet;
    setUi(&quiet);
    const QStringList args = app.arguments();
    const int stores = argValue(args, QStringLiteral("--stores"), 200);
    const int count = argValue(args, QStringLiteral("--examinations"), 100000);
    const int searches = argValue(args, QStringLiteral("--searches"), 50);
    const int keepAt = args.indexOf(QStringLiteral("--keep"));
    // The temporary folder and its files are removed when main returns; a --keep path outside it
    // survives.
    QTemporaryDir dir;

    // ---- 1. storing ----
    {
        ArchiveError error;
        auto archive = SqlArchive::open(
            ArchiveSettings::sqliteFile(dir.filePath(QStringLiteral("store.sqlite"))), &error);
        if (!archive) {
            std::fprintf(stderr, "%s\n", qPrintable(error.message));
            return 1;
        }
        Times t;
        for (int i = 0; i < stores; ++i) {
            // The examination is generated before the clock starts, so only the store is timed.
            const Examination e = generated(i, true);
            QElapsedTimer clock;
            clock.start();
            if (!archive->store(e)) {
                std::fprintf(stderr, "%s\n", qPrintable(archive->lastError().message));
                return 1;
            }
            t.ms.push_back(clock.nsecsElapsed() / 1e6);
        }
        std::printf("store_ms_median=%.2f store_ms_p90=%.2f stores=%d\n", t.median(), t.p90(), stores);
    }

    // ---- 2. a large archive ----
    const QString big = keepAt >= 0 && keepAt + 1 < args.size() ? args.at(keepAt + 1)
                                                                : dir.filePath(QStringLiteral("big.sqlite"));
    ArchiveError error;
    auto archive = SqlArchive::open(ArchiveSettings::sqliteFile(big), &error);
    if (!archive) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message));
        return 1;
    }
    // A kept archive may already hold examinations; the fill continues at that count, and n
    // continues from there too, so patients and times carry on.
    int have = 0;
    {
        QSqlQuery q(archive->database());
        if (q.exec(QStringLiteral("SELECT COUNT(*) FROM examination")) && q.next()) have = q.value(0).toInt();
    }
    if (have < count) {
        // Filling is not what is measured: each store is still its own transaction, only the
        // waits for the disk are left out.
        QSqlQuery(archive->database()).exec(QStringLiteral("PRAGMA synchronous = OFF"));
        QElapsedTimer fill;
        fill.start();
        for (int n = have; n < count; ++n)
            if (!archive->store(generated(n, false))) {
                std::fprintf(stderr, "%s\n", qPrintable(archive->lastError().message));
                return 1;
            }
        // The synchronous setting belongs to this connection, so it is set back before the
        // measured searches.
        QSqlQuery(archive->database()).exec(QStringLiteral("PRAGMA synchronous = FULL"));
        std::printf("filled=%d fill_s=%.1f\n", count - have, fill.elapsed() / 1000.0);
    }
    // A kept archive can hold more than asked for, hence the larger of the two counts; the size is
    // in millions of bytes.
    std::printf("examinations=%d file_mb=%.0f\n", std::max(have, count), QFile(big).size() / 1e6);

    Times byName, byId;
    for (int i = 0; i < searches; ++i) {
        // A part of a surname, typed without its accent, and a patient's number.
        const QString part =
            QStringLiteral("%1 %2").arg(QStringLiteral("angstrom"), QString::number(10 + i * 7));
        QElapsedTimer clock;
        clock.start();
        const auto found = archive->find({part, QString(), QDate(), QDate(), 501});
        byName.ms.push_back(clock.nsecsElapsed() / 1e6);
        // Only some numbers 10 + 7i belong to a patient with this surname (10 and 17 do, 24 does
        // not), so an empty result is reported only for the first search.
        if (!found || (i == 0 && found->empty()))
            std::fprintf(stderr, "name search found nothing for %s\n", qPrintable(part));
        clock.restart();
        // i·37 mod 2000 stays within 0..1999, so every ID exists once the archive holds 2000
        // examinations; i = 3 searches "P00111".
        const auto one =
            archive->find({QString(), QStringLiteral("P%1").arg(i * 37 % 2000, 5, 10, QLatin1Char('0')),
                           QDate(), QDate(), 501});
        byId.ms.push_back(clock.nsecsElapsed() / 1e6);
        if (!one || one->empty()) std::fprintf(stderr, "ID search found nothing\n");
    }
    std::printf("search_name_ms_median=%.2f search_name_ms_p90=%.2f\n", byName.median(), byName.p90());
    std::printf("search_id_ms_median=%.2f search_id_ms_p90=%.2f\n", byId.median(), byId.p90());

    Times open;
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer clock;
        clock.start();
        // Each pass builds, shows and destroys a fresh window, so every timing includes its
        // construction and first list; the archive stays owned by the unique pointer.
        frmArchive window([&](QString*) { return archive.get(); });
        window.show();
        // One pass of the event loop lets the show and the work it queues run inside the timed
        // span.
        QCoreApplication::processEvents();
        open.ms.push_back(clock.nsecsElapsed() / 1e6);
        if (window.lstExams->topLevelItemCount() == 0)
            std::fprintf(stderr, "the archive window listed nothing\n");
    }
    std::printf("open_window_ms_median=%.2f open_window_ms_p90=%.2f\n", open.median(), open.p90());
    return 0;
}
