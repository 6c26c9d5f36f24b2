// The command-line calculator refuses what the window's boxes would not take as typed, rather
// than computing with a value cut down without a word.
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Outcome of one run; exitCode stays -1 when the process does not finish in time or crashes, so
// neither can pass as status 0 or 2.
struct CalcRun {
    int exitCode = -1;
    QString out, err;
};

// Runs the calculator built at ORVI_CALC_PATH and waits up to 60 seconds, then reads both streams
// as UTF-8. A run that times out returns the default result with both streams empty.
CalcRun runCalc(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(ORVI_CALC_PATH), args);
    CalcRun r;
    if (!p.waitForFinished(60000)) return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// A complete valid eye, so a run that changes one option is refused for that option alone.
const QStringList kEye = {"--al", "23.40", "--k1", "43.5", "--k2", "43.5", "--pc-a", "118.4"};

// Replaces the value of one option of the worked eye, or adds the option.
QStringList with(const QString& option, const QString& value) {
    // Works on a copy, leaving kEye unchanged for the next case. with("--k1", "7.855") finds
    // "--k1" at index 2 and replaces index 3, while an option not in kEye is appended with its
    // value.
    QStringList a = kEye;
    const qsizetype at = a.indexOf(option);
    if (at >= 0)
        a[at + 1] = value;
    else
        a << option << value;
    return a;
}

// One refused value: the option, the text given for it, and a piece of the expected message.
struct Refusal {
    const char* option;
    const char* value;
    const char* rule; // a piece of the message
};

class OrviCalcRefuses : public ::testing::TestWithParam<Refusal> {};

// Each refusal must exit with status 2 and print nothing on standard output. Standard error must
// name the option with its value in quotes, e.g. --k1 "43.255" is refused, together with the rule.
TEST_P(OrviCalcRefuses, WithStatus2NamingTheOptionAndTheRule) {
    const Refusal c = GetParam();
    const CalcRun run = runCalc(with(QString::fromLatin1(c.option), QString::fromLatin1(c.value)));
    EXPECT_EQ(run.exitCode, 2) << run.out.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
    const QString named = QStringLiteral("%1 \"%2\" is refused").arg(c.option, c.value);
    EXPECT_TRUE(run.err.contains(named)) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.rule))) << run.err.toStdString();
}

// "7.855" is five characters yet refused for its third decimal, while the six-character "43.255"
// is refused on its length. An empty value counts as not a number.
INSTANTIATE_TEST_SUITE_P(
    Values, OrviCalcRefuses,
    ::testing::Values(Refusal{"--ac-a", "119.55", "at most 5 characters"},
                      Refusal{"--pacd", "5.6432", "at most 5 characters"},
                      Refusal{"--acd", "3.2000", "at most 5 characters"},
                      Refusal{"--a0", "1.5x", "not a number"}, Refusal{"--a2", "", "not a number"},
                      Refusal{"--pc-a", "118.45", "at most 5 characters"},
                      Refusal{"--dr", "-1.255", "at most 5 characters"},
                      Refusal{"--k1", "43.255", "at most 5 characters"},
                      Refusal{"--k1", "7.855", "at most two decimals"}, Refusal{"--k2", "-7.8", "no sign"},
                      Refusal{"--k2", "+43", "no sign"}, Refusal{"--k1", "4x", "no letters"},
                      Refusal{"--k1", "43n", "no letters"}, Refusal{"--k1", "4.3.", "one decimal point only"},
                      Refusal{"--k2", "123", "two digits before the decimal point"}));

// Each list changes the worked eye in a way the boxes take and must exit 0; this includes ".25", a
// negative --dr, "abc" for --pc-a and an --al with six decimals. The help text must say the axial
// length is used with two decimals.
TEST(OrviCalcAccepts, WhatTheBoxesTakeAndSaysHowTheAxialLengthIsUsed) {
    for (const QStringList& args :
         {with("--k1", "7.85"), with("--k2", ".25"), with("--k1", "43.25"), with("--ac-a", "119.5"),
          with("--dr", "-1.25"), with("--pc-a", "abc"), with("--al", "23.456789")}) {
        const CalcRun run = runCalc(args);
        EXPECT_EQ(run.exitCode, 0) << args.join(' ').toStdString() << ": " << run.err.toStdString();
    }
    const CalcRun help = runCalc({"--help"});
    EXPECT_TRUE(help.out.contains("The axial length is used with two decimals")) << help.out.toStdString();
}

} // namespace
