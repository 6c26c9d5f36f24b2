#include "model/commsett.h"
#include "support/tempfolder.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace orvi;
using orvi::test::TempProgramFolder;

namespace {
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
CommSettRecord sample() {
    CommSettRecord r;
    r.sPort = CommSettRecord::fit(QStringLiteral("12"), CommSettRecord::kPort);
    r.sBaud = CommSettRecord::fit(QStringLiteral("230400"), CommSettRecord::kBaud);
    r.sDataBit = CommSettRecord::fit(QStringLiteral("7"), CommSettRecord::kDataBit);
    r.sStopBit = CommSettRecord::fit(QStringLiteral("0"), CommSettRecord::kStopBit);
    r.sParity = CommSettRecord::fit(QStringLiteral("EVEN"), CommSettRecord::kParity);
    r.sCalFactor = CommSettRecord::fit(QStringLiteral("-2.755"), CommSettRecord::kCalFactor);
    r.sHosp_Name = CommSettRecord::fit(QStringLiteral("St. Lucy Eye Clinic"), CommSettRecord::kHospName);
    r.sAddress = CommSettRecord::fit(QString::fromUtf8("Rue de l'Hôpital 4"), CommSettRecord::kAddress);
    r.sDr_Name = CommSettRecord::fit(QStringLiteral("Dr. A. Rao"), CommSettRecord::kDrName);
    return r;
}
} // namespace

TEST(CommSett, RecordLayoutIsByteExact) {
    const QByteArray b = sample().toBytes();
    ASSERT_EQ(b.size(), 808);
    EXPECT_EQ(b.left(19), QByteArray("12230400" "70EVEN-2.75"));
    EXPECT_EQ(b.mid(19, 20), QByteArray("St. Lucy Eye Clinic "));
    EXPECT_EQ(b.mid(273, 18), QByteArray("Rue de l'H\xF4pital 4"));
    EXPECT_EQ(b.mid(527, 10), QByteArray("Dr. A. Rao"));
    EXPECT_EQ(b.mid(781), QByteArray(27, ' ')) << "spares of a new record are blanks";
    EXPECT_EQ(CommSettRecord::fit(QString(300, QLatin1Char('x')), 254).size(), 254);
    EXPECT_EQ(CommSettRecord::fit(QString::fromUtf8("\u20ac"), 2), QByteArray("? "));
}

TEST(CommSett, SavedFileLoadsBackByteForByte) {
    TempProgramFolder dir;
    const QString path = dir.file(QStringLiteral("CommSett.Dat"));
    CommSettRecord in = sample();
    in.sSpare2 = QByteArray("SPARE-TWO");
    ASSERT_TRUE(saveCommSett(path, in));
    const QByteArray first = readFile(path);
    CommSettRecord out;
    ASSERT_EQ(loadCommSett(path, out), CommSettLoad::Loaded);
    EXPECT_EQ(out.toBytes(), first);
    EXPECT_EQ(CommSettRecord::text(out.sAddress), QString::fromUtf8("Rue de l'Hôpital 4"));
    ASSERT_TRUE(saveCommSett(path, out));
    EXPECT_EQ(readFile(path), first);
}

TEST(CommSett, SaveKeepsBytesBeyondTheRecord) {
    TempProgramFolder dir;
    const QString path = dir.file(QStringLiteral("CommSett.Dat"));
    writeFile(path, QByteArray(808, 'z') + QByteArray("TAIL"));
    ASSERT_TRUE(saveCommSett(path, sample()));
    const QByteArray b = readFile(path);
    EXPECT_EQ(b.size(), 812);
    EXPECT_EQ(b.right(4), QByteArray("TAIL"));
    EXPECT_EQ(b.left(808), sample().toBytes());
}

TEST(CommSett, AnInterruptedSaveLeavesTheOldFile) {
    TempProgramFolder dir;
    const QString path = dir.file(QStringLiteral("CommSett.Dat"));
    const QByteArray old = CommSettRecord().toBytes();
    writeFile(path, old);
    QString error;
    EXPECT_FALSE(saveCommSett(path, sample(), &error, [] { return false; }));
    EXPECT_EQ(readFile(path), old);
}

TEST(CommSett, ShortAndMissingFilesLoadWhatTheyHold) {
    TempProgramFolder dir;
    const QString path = dir.file(QStringLiteral("CommSett.Dat"));
    CommSettRecord r;
    EXPECT_EQ(loadCommSett(path, r), CommSettLoad::Missing);
    writeFile(path, sample().toBytes().left(30)); // port..calibration and a piece of the name
    int fields = -1;
    QString error;
    EXPECT_EQ(loadCommSett(path, r, &error, &fields), CommSettLoad::Damaged);
    EXPECT_EQ(fields, 6);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(CommSettRecord::text(r.sParity), "EVEN");
    EXPECT_EQ(CommSettRecord::text(r.sHosp_Name), "") << "a cut field is not loaded";
    writeFile(path, QByteArray());
    EXPECT_EQ(loadCommSett(path, r, &error, &fields), CommSettLoad::Damaged);
    EXPECT_EQ(fields, 0);
}
