/*
 * Tests the PatnMast record: its fixed list of 106 field names, the defaults of a new record,
 * typed and by-name access to every field, debug IDs that stay unique across threads, and
 * conversion to and from a variant map and JSON. It also checks that loading rejects a bad value
 * or unknown name and keeps the record whole. The record's creation time comes from the clock of a
 * RecordingUi. Field checks are generated from the ORVI_PATNMAST_FIELDS list, so each field is
 * covered.
 */
#include "support/patnmast.h"
#include "support/recordingui.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace orvi;
using orvi::test::RecordingUi;

namespace {

// A distinct value per field for the round trip.
QString sample(QString*, int i) { return QStringLiteral("text %1 ä").arg(i); }
// Gives each field a distinct value, e.g. i = 1 gives 993 and i = 2 gives 1993.
qint32 sample(qint32*, int i) { return 1000 * i - 7; }
// Cannot vary per field; true at least differs from the false of a new record.
bool sample(bool*, int) { return true; }
// The minute is wrapped with i % 60 because i reaches 106; the day still differs for every i, e.g.
// i = 106 gives 46 minutes past ten.
QDateTime sample(QDateTime*, int i) { return QDateTime(QDate(2020, 1, 1).addDays(i), QTime(10, i % 60, 5)); }

} // namespace

TEST(PatnMast, Has106FieldsInInterfaceOrder) {
    const QStringList names = PatnMast::fieldNames();
    ASSERT_EQ(names.size(), 106);
    // Spot checks at the start, middle and end pin the order as well as the count.
    EXPECT_EQ(names.mid(0, 4), (QStringList{"nRegn_No", "sMRF_No", "dtRegn_Dt", "sPatn_Name"}));
    EXPECT_EQ(names.mid(37, 4), (QStringList{"sRF_1", "sLF_1", "sRF_2", "sLF_2"}));
    EXPECT_EQ(names.mid(102), (QStringList{"sOthers", "nIs_Active", "nAdd_By", "dtAdd_On"}));
    // Fails on a repeated name, which would make two fields share one by-name lookup.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 106);
}

TEST(PatnMast, NewRecordHasEmptyTextsZeroNumbersInactiveAndTheCreationTime) {
    RecordingUi ui;
    // Set before the record is built, so its date fields take this time.
    ui.clock = QDateTime(QDate(2026, 12, 12), QTime(9, 30, 15));
    PatnMast p;
    EXPECT_EQ(p.nRegn_No(), 0);
    EXPECT_TRUE(p.sPatn_Name().isEmpty());
    EXPECT_EQ(p.dtRegn_Dt(), ui.clock);
    EXPECT_EQ(p.dtAdd_On(), ui.clock);
    EXPECT_FALSE(p.nIs_Active());
    for (const QString& name : PatnMast::fieldNames()) {
        const QVariant v = p.value(name);
        // nIs_Active is tested before the generic 'n' branch because it also starts with 'n' but
        // holds a bool.
        if (name.startsWith(QLatin1String("dt")))
            EXPECT_EQ(v.toDateTime(), ui.clock) << name.toStdString();
        else if (name == QLatin1String("nIs_Active"))
            EXPECT_EQ(v, QVariant(false));
        else if (name.startsWith(QLatin1Char('n')))
            EXPECT_EQ(v, QVariant(0)) << name.toStdString();
        else
            EXPECT_EQ(v, QVariant(QString())) << name.toStdString();
    }
}

TEST(PatnMast, EveryFieldLetsAndGetsItsOwnValue) {
    PatnMast p;
    int i = 0;
    // Each typed let, then the typed get and the get by name must both give it back.
#define ORVI_CHECK_FIELD(T, name)                                                                             \
    {                                                                                                         \
        const T v = sample(static_cast<T*>(nullptr), ++i);                                                    \
        p.name(v);                                                                                            \
        EXPECT_EQ(p.name(), v) << #name;                                                                       \
        EXPECT_EQ(p.value(QStringLiteral(#name)), QVariant::fromValue(v)) << #name;                           \
    }
    // i advances once per expanded field, so the count of 106 below shows the list covers all of
    // them.
    ORVI_PATNMAST_FIELDS(ORVI_CHECK_FIELD)
#undef ORVI_CHECK_FIELD
    EXPECT_EQ(i, 106);
    // Nothing was overwritten by another field's let.
    i = 0;
// With i reset, this pass regenerates the same values in the same order; a let that wrote the
// wrong field would show up here.
#define ORVI_CHECK_KEPT(T, name) EXPECT_EQ(p.name(), sample(static_cast<T*>(nullptr), ++i)) << #name;
    ORVI_PATNMAST_FIELDS(ORVI_CHECK_KEPT)
#undef ORVI_CHECK_KEPT
}

TEST(PatnMast, DebugIdsOfConsecutiveInstancesDifferByOne) {
    PatnMast a;
    PatnMast b;
    // Only the difference between two IDs is checked, not a starting value.
    EXPECT_EQ(b.ClassDebugID().toInt(), a.ClassDebugID().toInt() + 1);
    EXPECT_EQ(a.ClassDebugID().typeId(), QMetaType::Int);
}

TEST(PatnMast, DebugIdsStayUniqueAcrossThreads) {
    std::mutex m;
    std::vector<int> ids;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            std::vector<int> mine;
            for (int k = 0; k < 500; ++k)
                mine.push_back(PatnMast().ClassDebugID().toInt());
            std::lock_guard<std::mutex> lock(m);
            ids.insert(ids.end(), mine.begin(), mine.end());
        });
    for (auto& t : threads)
        t.join();
    // Any duplicate ID would make the set smaller than 2000.
    EXPECT_EQ(QSet<int>(ids.begin(), ids.end()).size(), 2000);
}

TEST(PatnMast, MapAndJsonRoundTrip) {
    PatnMast p;
    p.nRegn_No(4711);
    p.sPatn_Name(QStringLiteral("Łucja Müller"));
    p.nIs_Active(true);
    // The 250 ms and the non-ASCII name check that precision and encoding survive JSON.
    p.dtRegn_Dt(QDateTime(QDate(2025, 3, 4), QTime(8, 15, 0, 250)));
    p.sLF_13(QStringLiteral("clear"));
    const QVariantMap map = p.toVariantMap();
    ASSERT_EQ(map.size(), 106);
    EXPECT_EQ(map.value("nRegn_No"), QVariant(4711));

    const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(map)).toJson();
    PatnMast q;
    ASSERT_TRUE(q.fromVariantMap(QJsonDocument::fromJson(json).object().toVariantMap()))
        << q.lastError().source.toStdString();
    EXPECT_EQ(q.toVariantMap(), map);
    EXPECT_EQ(q.dtRegn_Dt(), p.dtRegn_Dt());
}

// Number fields accept a whole double and a padded numeric string, -1 counts as true, text fields
// accept an integer, and null becomes an empty string.
TEST(PatnMast, AcceptsWhatDatabasesHandBack) {
    PatnMast p;
    ASSERT_TRUE(p.fromVariantMap({{"nAge", QVariant(61.0)},
                                  {"nAdd_By", QVariant(QStringLiteral(" 12 "))},
                                  {"nIs_Active", QVariant(-1)},
                                  {"sHt", QVariant(172)},
                                  {"sOthers", QVariant::fromValue(nullptr)},
                                  {"dtAdd_On", QVariant(QStringLiteral("2024-05-06T07:08:09"))}}));
    EXPECT_EQ(p.nAge(), 61);
    EXPECT_EQ(p.nAdd_By(), 12);
    EXPECT_TRUE(p.nIs_Active());
    EXPECT_EQ(p.sHt(), "172");
    EXPECT_EQ(p.sOthers(), "");
    EXPECT_EQ(p.dtAdd_On(), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
}

// Cases cover a non-number, a fraction, a value beyond qint32, a bad bool or date, an invalid
// variant, a list, and a name with the wrong case.
TEST(PatnMast, BadValueOrUnknownFieldRaisesAndChangesNothing) {
    struct {
        const char* field;
        QVariant value;
    } cases[] = {
        {"nAge", QStringLiteral("sixty")},       {"nAge", 1.5},
        {"nRegn_No", qlonglong(1) << 40},        {"nIs_Active", QStringLiteral("maybe")},
        {"dtRegn_Dt", QStringLiteral("yesterday")}, {"dtAdd_On", QVariant()},
        {"sSex", QVariant(QStringList{"M"})},    {"sPatn_name", QStringLiteral("typo in the name")},
    };
    for (const auto& c : cases) {
        PatnMast p;
        p.sMRF_No(QStringLiteral("MRF-1"));
        const QVariantMap before = p.toVariantMap();
        // The good entry is not stored either: a record is taken whole or not at all.
        EXPECT_FALSE(p.fromVariantMap({{"sMRF_No", QStringLiteral("MRF-2")}, {c.field, c.value}})) << c.field;
        EXPECT_EQ(p.lastError().number, 0x8004270Fu);
        EXPECT_EQ(p.lastError().source, QStringLiteral("PatnMast:%1 Property Let").arg(c.field));
        EXPECT_EQ(p.lastError().description, "An unknown error has occurred!");
        EXPECT_EQ(p.toVariantMap(), before) << c.field;
        EXPECT_FALSE(p.setValue(QString::fromLatin1(c.field), c.value));
    }
    PatnMast p;
    // An unknown name on read gives an invalid variant and records its own Get source.
    EXPECT_FALSE(p.value(QStringLiteral("sNope")).isValid());
    EXPECT_EQ(p.lastError().source, "PatnMast:sNope Property Get");
    EXPECT_TRUE(p.setValue(QStringLiteral("nAge"), 70));
    // A successful setValue clears the error left by the failed read.
    EXPECT_FALSE(p.lastError());
}
