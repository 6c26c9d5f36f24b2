/*
 * Tests the fixed 808-byte settings record and the functions that save and load it: the byte
 * layout, the Windows-1252 text, the round trip, and how a save behaves when the disk, the path or
 * the file in its place misbehaves. Every test works in its own TempProgramFolder. The fsync
 * defined below replaces the C library's for this whole executable, so each sync a save makes is
 * logged in g_synced and can be made to fail through g_failSync. A test that sets g_failSync
 * clears it again before anything else syncs.
 */
#include "model/commsett.h"
#include "support/filesizelimit.h"
#include "support/tempfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <dlfcn.h>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace orvi;
using orvi::test::TempProgramFolder;

// The disk's answer to a sync, as the test wants it: this executable's fsync stands in front of
// the C library's, logs what is synced and fails when told to.
namespace {
// When true, every fsync is still logged but then fails with EIO. It is atomic because saves also
// run on std::async threads.
std::atomic<bool> g_failSync{false};
std::mutex g_syncMutex;
// One stat per fsync call, in call order, so the last entry shows what was synced last. It is only
// touched under g_syncMutex.
std::vector<struct stat> g_synced;
} // namespace

// The file is logged before the failure check, so a save that fails its sync still leaves a trace
// of what it tried to sync.
extern "C" int fsync(int fd) {
    {
        struct stat st {};
        // A descriptor that fstat rejects is not logged, but the sync still goes ahead.
        if (::fstat(fd, &st) == 0) {
            const std::lock_guard<std::mutex> lock(g_syncMutex);
            g_synced.push_back(st);
        }
    }
    if (g_failSync) {
        errno = EIO;
        return -1;
    }
    using Fsync = int (*)(int);
    // RTLD_NEXT finds the next fsync after this one, the C library's, looked up once through the
    // static. If none is found, the call reports success without syncing anything.
    static const auto real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    return real ? real(fd) : 0;
}

namespace {
// An unopenable file reads as empty, so a missing file and an empty one compare the same.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// A fatal assertion here only returns from this helper, and the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
// Each value is cut or space-padded to its field's width by fit. For example, "-2.755" comes out
// as "-2.75" in the five-byte calibration field.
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

// Layout traced from the offsets: port 2 + baud 6 + data bits 1 + stop bits 1 + parity 4 +
// calibration 5 = 19 bytes. Then come three 254-byte fields at 19, 273 and 527, and 27 spare bytes
// from 781 to 808. The euro sign becomes byte 0x80 followed by one blank of padding.
TEST(CommSett, RecordLayoutIsByteExact) {
    const QByteArray b = sample().toBytes();
    ASSERT_EQ(b.size(), 808);
    EXPECT_EQ(b.left(19), QByteArray("12230400" "70EVEN-2.75"));
    EXPECT_EQ(b.mid(19, 20), QByteArray("St. Lucy Eye Clinic "));
    EXPECT_EQ(b.mid(273, 18), QByteArray("Rue de l'H\xF4pital 4"));
    EXPECT_EQ(b.mid(527, 10), QByteArray("Dr. A. Rao"));
    EXPECT_EQ(b.mid(781), QByteArray(27, ' ')) << "spares of a new record are blanks";
    EXPECT_EQ(CommSettRecord::fit(QString(300, QLatin1Char('x')), 254).size(), 254);
    EXPECT_EQ(CommSettRecord::fit(QString::fromUtf8("\u20ac"), 2), QByteArray("\x80 "));
}

// The second save, of the loaded record, must produce the very bytes of the first. This includes
// the spare field and the non-ASCII address.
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

// A longer file keeps its tail: only the first 808 bytes are replaced, so 808 + 4 = 812.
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

// Names in the folder other than the settings file itself: a temporary file left behind.
QStringList strays(const TempProgramFolder& dir) {
    // Hidden and System are included so that temporary names starting with a dot are counted too.
    QStringList names =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    names.removeAll(QStringLiteral("CommSett.Dat"));
    return names;
}

TEST(CommSett, AFailedSaveGivesTheRealReasonAndLeavesTheOldFileAlone) {
    TempProgramFolder dir;
    const QString path = dir.file(QStringLiteral("CommSett.Dat"));
    const QByteArray old = CommSettRecord().toBytes();
    writeFile(path, old);
    QString error;
    {
        // The file size limit only lasts for this block, so the later reads and checks run without
        // it.
        orvi::test::FileSizeLimit full(100); // the disk takes no whole record
        EXPECT_FALSE(saveCommSett(path, sample(), &error));
    }
    // The system's text for EFBIG is expected, not a generic failure message.
    EXPECT_EQ(error, QStringLiteral("File too large"));
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(strays(dir), QStringList());

    // A folder where the file belongs: no rename can replace it, and the reason says why.
    TempProgramFolder other;
    const QString folderPath = other.file(QStringLiteral("CommSett.Dat"));
    // The directory is not empty, so a rename cannot replace it.
    ASSERT_TRUE(QDir().mkdir(folderPath));
    writeFile(folderPath + QStringLiteral("/inside"), "x");
    error.clear();
    EXPECT_FALSE(saveCommSett(folderPath, sample(), &error));
    EXPECT_NE(error, QStringLiteral("Permission denied"));
    EXPECT_TRUE(error.contains(QStringLiteral("directory"), Qt::CaseInsensitive)) << error.toStdString();
    EXPECT_EQ(strays(other), QStringList());

    error.clear();
    // The parent folder does not exist, so the system's ENOENT text is expected.
    EXPECT_FALSE(saveCommSett(dir.file(QStringLiteral("gone/CommSett.Dat")), sample(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("No such file or directory"))) << error.toStdString();
}

TEST(CommSett, ASaveThatCannotSyncFailsAndAGoodOneSyncsTheFileThenItsFolder) {
    TempProgramFolder dir;
    const QString path = dir.file(QStringLiteral("CommSett.Dat"));
    const QByteArray old = CommSettRecord().toBytes();
    writeFile(path, old);
    QString error;
    // The failure is switched on for this one save only, and cleared before the checks that
    // follow.
    g_failSync = true;
    const bool saved = saveCommSett(path, sample(), &error);
    g_failSync = false;
    EXPECT_FALSE(saved) << "a file that may not be on the disk is no saved file";
    EXPECT_EQ(error, QStringLiteral("Input/output error"));
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(strays(dir), QStringList());

    {
        const std::lock_guard<std::mutex> lock(g_syncMutex);
        g_synced.clear();
    }
    // Only this save's syncs are in the log now, because it was cleared just before.
    ASSERT_TRUE(saveCommSett(path, sample()));
    struct stat file {
    }, folder{};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &file), 0);
    ASSERT_EQ(::stat(QFile::encodeName(dir.path()).constData(), &folder), 0);
    const std::lock_guard<std::mutex> lock(g_syncMutex);
    // The synced descriptor belonged to the temporary file. After the rename, that inode is the
    // one the path names, so inode and device identify it. The folder must be the last thing
    // synced.
    ASSERT_GE(g_synced.size(), 2u);
    // The file's data before the rename, the folder's entry after it.
    bool fileSynced = false;
    for (const struct stat& st : g_synced)
        fileSynced = fileSynced || (st.st_ino == file.st_ino && st.st_dev == file.st_dev);
    EXPECT_TRUE(fileSynced);
    EXPECT_TRUE(S_ISDIR(g_synced.back().st_mode));
    EXPECT_EQ(g_synced.back().st_ino, folder.st_ino);
}

// The save goes through the link to its target. The target's 0640 mode survives, the link stays a
// link, and no temporary file is left in either folder.
TEST(CommSett, SaveKeepsPermissionsAndASymbolicLink) {
    TempProgramFolder dir, elsewhere;
    const QString target = elsewhere.file(QStringLiteral("settings.dat"));
    writeFile(target, CommSettRecord().toBytes());
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    const QString path = dir.file(QStringLiteral("CommSett.Dat"));
    ASSERT_TRUE(QFile::link(target, path));

    ASSERT_TRUE(saveCommSett(path, sample()));
    EXPECT_TRUE(QFileInfo(path).isSymLink()) << "the link was replaced by a file";
    EXPECT_EQ(readFile(target), sample().toBytes());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(strays(dir), QStringList());
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files), QStringList{QStringLiteral("settings.dat")});
}

// A link planted under the name a temporary file might take is never written through.
TEST(CommSett, SaveNeverFollowsALinkPlantedAsItsTemporaryFile) {
    TempProgramFolder dir, elsewhere;
    const QString path = dir.file(QStringLiteral("CommSett.Dat"));
    writeFile(path, CommSettRecord().toBytes());
    const QString victim = elsewhere.file(QStringLiteral("victim"));
    writeFile(victim, "keep me");
    // Links are planted under three likely temporary names. The save must still succeed and leave
    // the victim as it was.
    for (const char* name : {"CommSett.Dat.tmp", "CommSett.Dat.new", "CommSett.Dat~"})
        ASSERT_TRUE(QFile::link(victim, dir.file(QString::fromLatin1(name))));
    ASSERT_TRUE(saveCommSett(path, sample()));
    EXPECT_EQ(readFile(victim), QByteArray("keep me"));
    EXPECT_EQ(readFile(path), sample().toBytes());
    EXPECT_FALSE(QFileInfo(path).isSymLink());
}

TEST(CommSett, ShortAndMissingFilesLoadWhatTheyHold) {
    TempProgramFolder dir;
    const QString path = dir.file(QStringLiteral("CommSett.Dat"));
    CommSettRecord r;
    EXPECT_EQ(loadCommSett(path, r), CommSettLoad::Missing);
    // The first 19 bytes hold the six fields whole, from port to calibration. The remaining 11
    // bytes cut the hospital name, which is why fields comes out as 6.
    writeFile(path, sample().toBytes().left(30)); // port..calibration and a piece of the name
    int fields = -1;
    QString error;
    EXPECT_EQ(loadCommSett(path, r, &error, &fields), CommSettLoad::Damaged);
    EXPECT_EQ(fields, 6);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(CommSettRecord::text(r.sParity), "EVEN");
    EXPECT_EQ(CommSettRecord::text(r.sHosp_Name), "") << "a cut field is not loaded";
    writeFile(path, QByteArray());
    // An empty file is Damaged with zero fields, not Missing like a file that does not exist.
    EXPECT_EQ(loadCommSett(path, r, &error, &fields), CommSettLoad::Damaged);
    EXPECT_EQ(fields, 0);
}

// Text as a hospital writes it: curly quotes, dashes, the euro sign and the letters of the code
// page's upper half, byte for byte as its systems store them.
TEST(CommSett, FieldsAreWindows1252) {
    const QString name = QString::fromUtf8(
        "\u201cSt. Lucy\u201d \u2013 Eye \u2014 Clinic \u20ac \u0160\u0153\u0178 \u2122 \u2026");
    const QByteArray bytes = CommSettRecord::fit(name, CommSettRecord::kHospName);
    // Each quote, dash, euro sign and upper-half letter is one byte. The last blank in the 36
    // bytes is padding.
    EXPECT_EQ(bytes.left(36),
              QByteArray("\x93St. Lucy\x94 \x96 Eye \x97 Clinic \x80 \x8A\x9C\x9F \x99 \x85 "));
    EXPECT_EQ(CommSettRecord::text(bytes), name);

    TempProgramFolder dir;
    const QString path = dir.file(QStringLiteral("CommSett.Dat"));
    CommSettRecord in = sample();
    in.sDr_Name = CommSettRecord::fit(name, CommSettRecord::kDrName);
    ASSERT_TRUE(saveCommSett(path, in));
    CommSettRecord out;
    ASSERT_EQ(loadCommSett(path, out), CommSettLoad::Loaded);
    EXPECT_EQ(CommSettRecord::text(out.sDr_Name), name);

    // Every byte reads as one character and writes back as itself, the five unassigned too.
    QByteArray all;
    // All 256 byte values, so the undefined slots are checked too.
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    EXPECT_EQ(fromWindows1252(all).size(), 256);
    EXPECT_EQ(toWindows1252(fromWindows1252(all)), all);
    // What the code page cannot hold is one "?" per character.
    EXPECT_EQ(toWindows1252(QString::fromUtf8("\u0142\u0080\U0001F600x")), QByteArray("???x"));
}

TEST(CommSett, LoadingTrimsSpacesOnly) {
    // Only spaces are trimmed: the tab and the no-break space (0xA0) stay.
    EXPECT_EQ(CommSettRecord::text(QByteArray("  \tRao\xA0  ")), QString::fromUtf8("\tRao\u00A0"));
    // A field of blanks reads back as a null QString.
    EXPECT_EQ(CommSettRecord::text(QByteArray("     ")), QString());
}

// Something other than a regular file in the settings file's place: a FIFO with no writer would
// block an ordinary open for good, a device never ends. Neither is read.
TEST(CommSett, AFifoOrADeviceIsNeverRead) {
    TempProgramFolder dir;
    const QString path = dir.file(QStringLiteral("CommSett.Dat"));
    const QByteArray name = QFile::encodeName(path);
    ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
    // The load runs on its own thread so that a blocking open can hold up the test for no more
    // than three seconds.
    auto load = std::async(std::launch::async, [&] {
        CommSettRecord r;
        QString error;
        return loadCommSett(path, r, &error);
    });
    const bool finished = load.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    if (!finished) {
        // Let the blocked reader go, so the test can end.
        const int w = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
        if (w >= 0) ::close(w);
    }
    ASSERT_TRUE(finished) << "loading waited on the FIFO";
    EXPECT_EQ(load.get(), CommSettLoad::Unreadable);

    // Saving over the FIFO must succeed and leave a regular file holding the record. A later read
    // of a FIFO would block instead.
    auto save = std::async(std::launch::async, [&] { return saveCommSett(path, sample()); });
    const bool saved = save.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    if (!saved) {
        const int w = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
        if (w >= 0) ::close(w);
    }
    ASSERT_TRUE(saved) << "saving waited on the FIFO";
    EXPECT_TRUE(save.get());
    EXPECT_EQ(readFile(path), sample().toBytes());

    const QString device = dir.file(QStringLiteral("Device.Dat"));
    // /dev/zero never ends, so loading through this link must refuse with a reason rather than
    // read.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    CommSettRecord r;
    QString error;
    EXPECT_EQ(loadCommSett(device, r, &error), CommSettLoad::Unreadable);
    EXPECT_FALSE(error.isEmpty());
}

// A huge file is cut to what a save keeps, without reading all of it.
TEST(CommSett, SaveKeepsAtMost64KiBOfAHugeFile) {
    TempProgramFolder dir;
    const QString path = dir.file(QStringLiteral("CommSett.Dat"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(808, 'z') + QByteArray(70000, 't'));
        // The file grows to 8 MiB. Everything after the first 70808 written bytes reads as zeros.
        ASSERT_TRUE(f.resize(qint64(8) << 20)); // the rest a hole of zeros
    }
    ASSERT_TRUE(saveCommSett(path, sample()));
    const QByteArray b = readFile(path);
    // The saved file is cut to the limit: the record plus the first tail bytes. At 64 KiB that is
    // 65536 - 808 = 64728 bytes, all 't', since the tail holds 70000.
    ASSERT_EQ(b.size(), kCommSettKeepLimit);
    EXPECT_EQ(b.left(808), sample().toBytes());
    EXPECT_EQ(b.mid(808), QByteArray(kCommSettKeepLimit - 808, 't'));
}
