// The scanner simulator's command line: every number is checked before it is used, and a file
// that is no link is never replaced by the terminal's link.
#include "support/tempfolder.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// The defaults describe a run that never started. exitCode also stays -1 when the process did not
// exit normally.
struct SimRun {
    bool finished = false;
    int exitCode = -1;
    QString out, err;
};

// Runs the simulator expecting it to end by itself; one that runs on is stopped.
SimRun runSim(const QStringList& args) {
    // The simulator gets 3 seconds to start and 3 to finish. On timeout it is killed and waited
    // for, so QProcess is not destroyed while the process still runs. Both streams are read only
    // after it ends.
    QProcess p;
    p.start(QStringLiteral(ASCAN_SIM_PATH), args);
    SimRun r;
    if (!p.waitForStarted(3000)) return r;
    r.finished = p.waitForFinished(3000);
    if (!r.finished) {
        p.kill();
        p.waitForFinished(3000);
    }
    // After a crash or a kill, QProcess's exit code has no meaning, so -1 is kept instead.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// The says field is matched as a substring of standard error, not as the whole message.
struct BadLine {
    const char* name;
    QStringList args;
    const char* says;
};

class AscanSimRefuses : public ::testing::TestWithParam<BadLine> {};

// A refusal means exit status 2 and nothing on standard output, where the terminal's name would
// otherwise be printed. The reason goes to standard error.
TEST_P(AscanSimRefuses, WithAClearMessageAndStatus2) {
    const BadLine c = GetParam();
    const SimRun run = runSim(c.args);
    ASSERT_TRUE(run.finished) << "the simulator ran on";
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.isEmpty()) << "no terminal was opened: " << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.says))) << run.err.toStdString();
}

// The cases cover numbers out of range (1e300, a seed past 32 bits, a negative seed), a fraction
// where a whole number is needed, a near-zero velocity, NaN, unknown long and short options, and
// an option left without its value. The name lambda labels each instance.
INSTANTIATE_TEST_SUITE_P(
    Lines, AscanSimRefuses,
    ::testing::Values(BadLine{"HugeBaud", {"--baud", "1e300"}, "bad value for --baud: 1e300"},
                      BadLine{"FractionBaud", {"--baud", "9600.5"}, "bad value for --baud"},
                      BadLine{"SeedPast32Bits", {"--seed", "4294967296"}, "bad value for --seed"},
                      BadLine{"NegativeSeed", {"--seed", "-1"}, "bad value for --seed"},
                      BadLine{"HugeFootswitch", {"--footswitch", "1e300"}, "bad value for --footswitch"},
                      BadLine{"HugePause", {"--disconnect-pause=1e300"}, "bad value for --disconnect-pause"},
                      BadLine{"VelocityNearZero", {"--velocity", "1e-300"}, "bad value for --velocity"},
                      BadLine{"VelocityNaN", {"--velocity", "nan"}, "bad value for --velocity"},
                      BadLine{"RateNaN", {"--fault", "silence:nan"}, "bad value for --fault"},
                      BadLine{"UnknownLast", {"--bogus"}, "unknown option --bogus"},
                      BadLine{"UnknownShort", {"-x", "1"}, "unknown option -x"},
                      BadLine{"MissingValue", {"--seed"}, "--seed needs a value"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AscanSim, DashHShowsTheHelp) {
    const SimRun run = runSim({"-h"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("Usage: ascan-sim"))) << run.out.toStdString();
}

// A regular file at the --link path must end in status 2 with "not replaced". Afterwards the path
// must still be a regular file holding its original bytes.
TEST(AscanSim, LinkNeverReplacesARegularFile) {
    orvi::test::TempProgramFolder dir;
    const QString path = dir.file(QStringLiteral("COM1"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("settings of someone else");
    }
    const SimRun run = runSim({"--link", path});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("not replaced"))) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("settings of someone else"));
}

} // namespace
