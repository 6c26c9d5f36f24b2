// The command-line calculator against the window model: same entries, same texts.
#include "calc/calcpass.h"
#include "model/mainform.h"
#include "qstringprint.h"
#include "support/recordingui.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace orvi {
namespace {

// Holds one run of the calculator. The -1 in exitCode survives when the process does not finish
// within 60 s or does not exit normally, so callers that expect 0 or 2 fail instead of reading a
// false status.
struct CalcRun {
    int exitCode = -1;
    QString out, err;
};

// Runs the calculator binary at ORVI_CALC_PATH with the given arguments and blocks until it ends.
// Standard output and standard error are read only after the process finishes, and both are
// decoded as UTF-8.
CalcRun runCalc(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The same number format as the window model of these tests.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ORVI_CALC_PATH), args);
    CalcRun r;
    // On a timeout the empty result goes back with exitCode -1. The QProcess destructor then kills
    // the process that is still running.
    if (!p.waitForFinished(60000)) return r;
    // A crashed process has no meaningful exit code, so it is folded into -1 and cannot be
    // mistaken for 0 or 2.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// One eye's inputs as the operator would type them. The fields al, k1, k2 and pcA are always
// passed. A null acA, dr or formula means the option is left off the command line and the field is
// left untouched in the window.
struct Entries {
    const char *al, *k1, *k2, *pcA, *acA, *dr, *formula;
};

QStringList argsOf(const Entries& e) {
    QStringList a = {QStringLiteral("--json"),
                     QStringLiteral("--al"),
                     e.al,
                     QStringLiteral("--k1"),
                     e.k1,
                     QStringLiteral("--k2"),
                     e.k2,
                     QStringLiteral("--pc-a"),
                     e.pcA};
    if (e.acA) a << QStringLiteral("--ac-a") << e.acA;
    if (e.dr) a << QStringLiteral("--dr") << e.dr;
    if (e.formula) a << QStringLiteral("--formula") << e.formula;
    return a;
}

// Lens 0 is the PC-IOL and reads fields 12 and 11 and label 8. Lens 1 is the AC-IOL and reads
// fields 13 and 14 and label 10. The keys match the tool's JSON, so the whole objects can be
// compared for equality.
QJsonObject lensOf(MainForm& form, int lens) {
    const bool pc = lens == 0;
    QJsonArray table;
    const Grid& g = *form.fgIOL1[size_t(lens)];
    // Row 0 of the grid is skipped. Rows whose first cell is empty are left out, so an uncomputed
    // lens gives an empty table.
    for (int r = 1; r < g.rows(); ++r)
        if (!g.textMatrix(r, 0).isEmpty()) table.append(QJsonArray{g.textMatrix(r, 0), g.textMatrix(r, 1)});
    return QJsonObject{{QStringLiteral("sf"), form.txtFld[pc ? 12 : 13]->text()},
                       {QStringLiteral("acd_const"), form.txtFld[pc ? 11 : 14]->text()},
                       {QStringLiteral("power"), form.lbl[pc ? 8 : 10]->text()},
                       {QStringLiteral("table"), table}};
}

// What the window shows after the operator typed the entries field by field, each field's
// validation running as it is left, and picked the formula.
QJsonObject windowShows(const Entries& e) {
    test::RecordingUi ui;
    MainForm form(MainForm::GridKind::Memory);
    form.bPortOpened = true;
    // Field 6 receives dr below, so an eye without --dr keeps 0.00 there. The formula combo starts
    // at its first entry, and the constants are computed once before anything is typed.
    form.txtFld[6]->setText(QStringLiteral("0.00"));
    form.cmbFld[5]->setCurrentIndex(0);
    Calc_IOLConst(form);
    // A null text leaves the field as it is, just as argsOf leaves the option out.
    auto type = [&form](int index, const char* text) {
        if (!text) return;
        form.txtFld[size_t(index)]->setText(QString::fromLatin1(text));
        txtFld_Validate(form, index);
    };
    // The axial length has its own box and its own validator, separate from the txtFld array.
    form.txtALX->setText(QString::fromLatin1(e.al));
    txtALX_Validate(form);
    // Fields are typed in this order and each is validated as it is left. A validator can reformat
    // a field or switch its unit label, for example K1 "7.8" is read in mm.
    type(3, e.k1);
    type(4, e.k2);
    type(6, e.dr);
    type(10, e.pcA);
    type(15, e.acA);
    // The formula is chosen by its shown text. Without one, the first entry set above stays.
    if (e.formula) form.cmbFld[5]->setCurrentText(QString::fromLatin1(e.formula));
    // The results are recomputed only after every entry and the formula are in place, so the
    // labels read below show the final state.
    CalcAvgSD(form);
    QJsonObject o{{QStringLiteral("k1_unit"), form.lblUnit[0]->text()},
                  {QStringLiteral("k2_unit"), form.lblUnit[1]->text()},
                  {QStringLiteral("k_avg"), form.lbl[5]->text()},
                  {QStringLiteral("aphakic_spectacle"), form.lbl[2]->text()},
                  {QStringLiteral("aphakic_contact"), form.lblFld[1]->text()},
                  {QStringLiteral("a_adjustment"), form.lbl[6]->text()},
                  {QStringLiteral("caption_pc"), form.lblName[19]->text()},
                  {QStringLiteral("caption_ac"), form.lblName[24]->text()},
                  {QStringLiteral("pc"), lensOf(form, 0)},
                  {QStringLiteral("ac"), e.acA ? QJsonValue(lensOf(form, 1)) : QJsonValue(QJsonValue::Null)}};
    return o;
}

// Each parameter is one eye, run once through the tool and once through the window model.
class OrviCalcMatchesWindow : public ::testing::TestWithParam<Entries> {};

TEST_P(OrviCalcMatchesWindow, SameTexts) {
    const Entries e = GetParam();
    const CalcRun run = runCalc(argsOf(e));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QJsonParseError perr;
    // Invalid output yields an empty object here, and the next assertion reports the raw text.
    QJsonObject tool = QJsonDocument::fromJson(run.out.toUtf8(), &perr).object();
    ASSERT_EQ(perr.error, QJsonParseError::NoError) << run.out.toStdString();
    // take removes "errors" from the tool's object, because the window object has no such key. The
    // removed array must be empty for the remaining objects to be compared.
    EXPECT_EQ(tool.take(QStringLiteral("errors")).toArray(), QJsonArray());
    const QJsonObject window = windowShows(e);
    EXPECT_EQ(tool, window) << run.out.toStdString() << "\n"
                            << QJsonDocument(window).toJson(QJsonDocument::Compact).toStdString();
    // Guards against both sides agreeing only because neither computed a PC table.
    EXPECT_FALSE(
        tool.value(QStringLiteral("pc")).toObject().value(QStringLiteral("table")).toArray().isEmpty());
}

// The keratometry values mix diopters (43.5, 42) and millimetres (7.8, 7.6), so the unit labels
// are compared as well. Each formula appears at least once, and the first eye gives no optional
// option at all.
INSTANTIATE_TEST_SUITE_P(
    Eyes, OrviCalcMatchesWindow,
    ::testing::Values(Entries{"23.40", "43.5", "43.5", "118.4", nullptr, nullptr, nullptr},
                      Entries{"23.40", "7.8", "44.0", "118.4", "115.3", "-1", "SRK/T"},
                      Entries{"25.123", "7.6", "7.9", "119", "116", "1.5", "Binkhorst II"},
                      Entries{"21.5", "42", "46.25", "118", "121", "-0.5", "Holladay"},
                      Entries{"19.5", "8.1", "41", "117.5", "110", "12", "REGRESSION EMM/AMMETROPIA"},
                      Entries{"26.1", "7.2", "7.3", "119", "115.3", "-2", "Hoffer Q"}));

// The published eyes through the calculator: Hoffer Q with its pACD, Haigis with the measured ACD
// and its constants from the A-constant or given by hand, and every formula side by side.
TEST(OrviCalc, CurrentFormulasAndTheComparison) {
    const QStringList eye = {"--json", "--compare", "--al", "23.5",   "--k1",
                             "43.5",   "--k2",      "43.5", "--pc-a", "118.4"};
    // Missing or unparsable output gives an empty string, so the comparisons below fail visibly.
    auto pcPower = [](const CalcRun& run) {
        return QJsonDocument::fromJson(run.out.toUtf8())
            .object()
            .value(QStringLiteral("pc"))
            .toObject()
            .value(QStringLiteral("power"))
            .toString();
    };
    const CalcRun hofferQ = runCalc(eye + QStringList{"--formula", "hoffer q", "--pacd", "4.50"});
    ASSERT_EQ(hofferQ.exitCode, 0) << hofferQ.err.toStdString();
    // The stated power rounds to two places: 19.27599 becomes 19.28.
    EXPECT_EQ(pcPower(hofferQ), "19.28"); // 19.27599

    const CalcRun haigis = runCalc(eye + QStringList{"--formula", "Haigis", "--acd", "3.20"});
    ASSERT_EQ(haigis.exitCode, 0) << haigis.err.toStdString();
    EXPECT_EQ(pcPower(haigis), "21.67"); // 21.669
    // Passing --a0 1.52693 by hand reproduces 21.67, while 1.9 moves the power. This shows that
    // --a0 reaches the formula.
    EXPECT_EQ(pcPower(runCalc(eye + QStringList{"--formula", "Haigis", "--acd", "3.20", "--a0", "1.52693"})),
              "21.67");
    EXPECT_NE(pcPower(runCalc(eye + QStringList{"--formula", "Haigis", "--acd", "3.20", "--a0", "1.9"})),
              "21.67");

    const QJsonObject o = QJsonDocument::fromJson(haigis.out.toUtf8()).object();
    const QJsonArray compare = o.value(QStringLiteral("compare")).toArray();
    // Only the PC-IOL is compared because no --ac-a was given.
    ASSERT_EQ(compare.size(), 1); // no AC-IOL constant
    const QJsonObject pc = compare.at(0).toObject();
    EXPECT_EQ(pc.value(QStringLiteral("lens")).toString(), "PC-IOL");
    const QJsonArray rows = pc.value(QStringLiteral("rows")).toArray();
    // There are six formulas in a fixed order. in_use is true only for the row named by --formula,
    // and no row reports an error because an ACD was given.
    ASSERT_EQ(rows.size(), 6);
    QStringList names;
    for (const QJsonValue& r : rows) {
        const QJsonObject row = r.toObject();
        names << row.value(QStringLiteral("formula")).toString();
        EXPECT_EQ(row.value(QStringLiteral("in_use")).toBool(), names.back() == QLatin1String("Haigis"));
        EXPECT_EQ(row.value(QStringLiteral("error")).toString(), "");
    }
    EXPECT_EQ(names, QStringList({"REGRESSION EMM/AMMETROPIA", "SRK/T", "Binkhorst II", "Holladay",
                                  "Hoffer Q", "Haigis"}));
    // Index 5 is Haigis by the order checked above. Its power of 21.67 lies between the
    // neighbouring table steps 21.50 and 22.00.
    const QJsonObject haigisRow = rows.at(5).toObject();
    EXPECT_EQ(haigisRow.value(QStringLiteral("power")).toString(), "21.67");
    EXPECT_EQ(haigisRow.value(QStringLiteral("below")).toString(), "21.50");
    EXPECT_EQ(haigisRow.value(QStringLiteral("above")).toString(), "22.00");
    EXPECT_FALSE(pc.value(QStringLiteral("spread")).toString().isEmpty());

    // Without a measured ACD Haigis reports, and the readable table says why.
    const CalcRun noAcd = runCalc({"--compare", "--al", "23.5", "--k1", "43.5", "--k2", "43.5", "--pc-a",
                                   "118.4", "--formula", "Haigis"});
    // Without --json the readable output is printed. A formula that cannot compute still exits 0,
    // and its reason appears twice: in the table and in the error report. The star marks the
    // formula in use.
    ASSERT_EQ(noAcd.exitCode, 0);
    EXPECT_TRUE(noAcd.out.contains(QStringLiteral("* Haigis"))) << noAcd.out.toStdString();
    EXPECT_TRUE(noAcd.out.contains(QStringLiteral("Haigis needs a measured anterior chamber depth (ACD)")));
    EXPECT_TRUE(
        noAcd.out.contains(QStringLiteral("Error report: Haigis needs a measured anterior chamber depth")));
}

// Holladay at dr -1 is captioned as ammetropia. The AC-IOL stays uncomputed even with --ac-a 121:
// its power is 00.00, its sf is empty and it has no table.
TEST(OrviCalc, WorkedEyeJsonAndTheLensItDoesNotCompute) {
    const CalcRun run = runCalc(argsOf({"23.40", "43.5", "43.5", "118.4", "121", "-1", "Holladay"}));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // QJsonObject keeps its keys sorted, so the documented key order is checked on the raw text at
    // the end instead.
    const QJsonObject o = QJsonDocument::fromJson(run.out.toUtf8()).object();
    EXPECT_EQ(o.value(QStringLiteral("aphakic_spectacle")).toString(), "11.34");
    EXPECT_EQ(o.value(QStringLiteral("aphakic_contact")).toString(), "12.90");
    EXPECT_EQ(o.value(QStringLiteral("caption_pc")).toString(), "Ammetropia IOL :");
    const QJsonObject pc = o.value(QStringLiteral("pc")).toObject();
    EXPECT_EQ(pc.value(QStringLiteral("power")).toString(), "22.35");
    // Row 4 of the PC table pairs the 22.50 lens with its expected refraction of -1.11.
    EXPECT_EQ(pc.value(QStringLiteral("table")).toArray().at(4).toArray(), (QJsonArray{"22.50", "-1.11"}));
    const QJsonObject ac = o.value(QStringLiteral("ac")).toObject();
    EXPECT_EQ(ac.value(QStringLiteral("power")).toString(), "00.00");
    EXPECT_EQ(ac.value(QStringLiteral("sf")).toString(), "");
    EXPECT_TRUE(ac.value(QStringLiteral("table")).toArray().isEmpty());
    // Keys in the documented order.
    EXPECT_TRUE(
        run.out.startsWith(QStringLiteral("{\"k1_unit\": \"D\", \"k2_unit\": \"D\", \"k_avg\": \"43.50\"")));
}

TEST(OrviCalc, ErrorReportsAreListedInTheOutput) {
    // AL 30 with K 47 under SRK/T fails inside the calculation. The message lands in "errors"
    // while the exit status stays 0, the power stays 00.00, and "ac" is null because no --ac-a was
    // given.
    const CalcRun run = runCalc(argsOf({"30", "47", "47", "118.4", nullptr, nullptr, "SRK/T"}));
    EXPECT_EQ(run.exitCode, 0);
    const QJsonObject o = QJsonDocument::fromJson(run.out.toUtf8()).object();
    EXPECT_EQ(o.value(QStringLiteral("errors")).toArray(),
              QJsonArray{QStringLiteral(
                  "Invalid procedure call or argument\r\nin Orvi.frmPatn.CalcAvgSD at line 0")});
    EXPECT_EQ(o.value(QStringLiteral("pc")).toObject().value(QStringLiteral("power")).toString(), "00.00");
    EXPECT_TRUE(o.value(QStringLiteral("ac")).isNull());
}

TEST(OrviCalc, ReadableSummaryShowsBothTables) {
    const CalcRun run = runCalc({"--al", "23.40", "--k1", "43.5", "--k2", "43.5", "--pc-a", "118.4", "--ac-a",
                                 "115.3", "--formula", "regression emm/ammetropia"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Both tables are printed, PC at 20.75 D and AC at 17.65 D. Each has its own "IOL (D)" header,
    // and 11.34 D is the aphakic spectacle value.
    EXPECT_TRUE(run.out.contains(QStringLiteral("Emmetropia IOL : 20.75 D"))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Emmetropia IOL : 17.65 D"))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("11.34 D")));
    EXPECT_EQ(run.out.count(QStringLiteral("IOL (D)")), 2);
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
}

TEST(OrviCalc, WrongArgumentsExitWithStatus2) {
    const QStringList base = {"--al", "23.4", "--k1", "43.5", "--k2", "43.5", "--pc-a", "118.4"};
    // Each case pairs bad arguments with a fragment the error text must contain. Leaving out
    // --pc-a is reported by naming that option.
    const struct {
        QStringList args;
        const char* says;
    } cases[] = {{base + QStringList{"--bogus", "1"}, "unknown option"},
                 {base + QStringList{"--dr"}, "needs a value"},
                 {base + QStringList{"--formula", "SRK"}, "unknown formula"},
                 {QStringList{"--al", "23.4", "--k1", "43.5", "--k2", "43.5"}, "--pc-a"},
                 {base + QStringList{"stray"}, "unexpected argument"}};
    for (const auto& c : cases) {
        const CalcRun run = runCalc(c.args);
        // Argument errors exit with 2, print nothing on standard output and explain themselves on
        // standard error.
        EXPECT_EQ(run.exitCode, 2) << c.says;
        EXPECT_TRUE(run.out.isEmpty()) << c.says;
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.says))) << run.err.toStdString();
    }
    // --help is not an error: it exits 0 and lists the options on standard output.
    const CalcRun help = runCalc({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--formula")));
    // Field texts are the window's business: text without a number reads as 0.
    const CalcRun text =
        runCalc({"--json", "--al", "abc", "--k1", "43.5", "--k2", "43.5", "--pc-a", "118.4"});
    // AL "abc" reads as 0. The run succeeds, but the PC power is 00.00 and its table is empty.
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_TRUE(text.out.contains(QStringLiteral("\"power\": \"00.00\", \"table\": []")));
}

} // namespace
} // namespace orvi
