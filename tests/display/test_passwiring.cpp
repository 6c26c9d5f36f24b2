// The capture, the readings grid and the eye switch with the real recalculation pass and scan
// control wired in: what the operator sees after a series, a re-measurement or an eye switch.
#include "calc/biometry.h"
#include "calc/calcpass.h"
#include "common/errorreport.h"
#include "display/dispchart.h"
#include "display/readingsgrid.h"
#include "displayfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace orvi::test {
namespace {

class PassWiringTest : public WiredFixture {
  protected:
    // A "Dense Cat" eye: lens echoes at 40 and 100, the retina where asked (0.0772 mm a sample).
    void frameWithRetina(int retina) {
        setTrace({{40, 230}, {100, 220}, {retina, 250}});
        disp_chart(form);
    }
    // The operator's entries, each field left as the window leaves it (its validation runs).
    void enter(int field, const char* text) {
        form.txtFld[size_t(field)]->setText(QString::fromLatin1(text));
        txtFld_Validate(form, field);
    }
    void enterEye(const char* k, const char* aPc, const char* aAc) {
        enter(3, k);
        enter(4, k);
        enter(10, aPc);
        enter(15, aAc);
    }
    void chooseFormula(Formula f) {
        form.cmbFld[5]->setCurrentText(formulaName(f));
        form.calcAvgSD(); // as a choice by the user always runs the pass
    }
    void startScan() {
        form.cmdStartComm->setText(QString::fromLatin1(kCapStartScan));
        cmdStartComm_Click(form);
    }
    // Four steady frames, then one reading for each retina position given.
    void series(const std::vector<int>& retinas) {
        for (int i = 0; i < 4; ++i)
            frameWithRetina(retinas.front());
        for (int retina : retinas)
            frameWithRetina(retina);
    }
    [[nodiscard]] QString lbl(int i) const { return form.lbl[size_t(i)]->text(); }
    [[nodiscard]] QStringList table(int lens, int col) const {
        QStringList out;
        for (int r = 1; r < form.fgIOL1[size_t(lens)]->rows(); ++r)
            out << form.fgIOL1[size_t(lens)]->textMatrix(r, col);
        return out;
    }
    [[nodiscard]] int errorReports() const {
        const QString report = errorReportText(QString::fromLatin1(kErrInvalidCall),
                                               QStringLiteral("frmPatn"), QStringLiteral("CalcAvgSD"), 0);
        return int(ui.texts().count(report));
    }
};

// Ten readings whose axial lengths differ, so that reading 1 (23.16) is not the average.
const std::vector<int> kTenRetinas = {300, 301, 302, 303, 304, 305, 306, 307, 308, 309};

// What orvi-calc, run as a program, gives for an eye: the same entries, a given axial length.
QJsonObject orviCalc(const QString& al, Formula f) {
    QProcess p;
    p.start(QStringLiteral(ORVI_CALC_PATH),
            {QStringLiteral("--json"), QStringLiteral("--al"), al, QStringLiteral("--k1"),
             QStringLiteral("43.5"), QStringLiteral("--k2"), QStringLiteral("43.5"), QStringLiteral("--pc-a"),
             QStringLiteral("118.4"), QStringLiteral("--ac-a"), QStringLiteral("115.3"),
             QStringLiteral("--formula"), formulaName(f)});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

QStringList tableColumn(const QJsonObject& lens, int col) {
    QStringList out;
    for (const QJsonValue& row : lens.value(QStringLiteral("table")).toArray())
        out << row.toArray().at(col).toString();
    return out;
}

std::string formulaTestName(const ::testing::TestParamInfo<Formula>& info) {
    switch (info.param) {
    case Formula::Regression:
        return "Regression";
    case Formula::SrkT:
        return "SrkT";
    case Formula::BinkhorstII:
        return "BinkhorstII";
    case Formula::Holladay:
        return "Holladay";
    case Formula::HofferQ:
        return "HofferQ";
    case Formula::Haigis:
        return "Haigis";
    }
    return "Unknown";
}

class SeriesPowerTest : public PassWiringTest, public ::testing::WithParamInterface<Formula> {};

TEST_P(SeriesPowerTest, PowerShownBelongsToTheAverageShown) {
    const Formula f = GetParam();
    form.fgBR->setCurrent(1, 1);
    enterEye("43.5", "118.4", "115.3");
    chooseFormula(f);
    startScan();
    series(kTenRetinas);
    ASSERT_EQ(form.iReadIdx, 10);
    ASSERT_EQ(form.cmdStartComm->text(), kCapStartScan) << "the series stopped the scan";
    EXPECT_EQ(form.fgBR->textMatrix(1, 4), "23.16");
    // (23.16 + 23.24 + 23.31 + 23.39 + 23.47 + 23.55 + 23.62 + 23.70 + 23.78 + 23.85) / 10
    EXPECT_EQ(form.txtALX->text(), "23.51");

    const QJsonObject expected = orviCalc(form.txtALX->text(), f);
    ASSERT_FALSE(expected.isEmpty()) << "orvi-calc ran";
    const QJsonObject pc = expected.value(QStringLiteral("pc")).toObject();
    const QJsonObject ac = expected.value(QStringLiteral("ac")).toObject();
    EXPECT_EQ(lbl(8), pc.value(QStringLiteral("power")).toString());
    EXPECT_EQ(lbl(10), ac.value(QStringLiteral("power")).toString());
    EXPECT_EQ(lbl(2), expected.value(QStringLiteral("aphakic_spectacle")).toString());
    EXPECT_EQ(form.lblFld[1]->text(), expected.value(QStringLiteral("aphakic_contact")).toString());
    EXPECT_EQ(table(0, 0), tableColumn(pc, 0));
    EXPECT_EQ(table(0, 1), tableColumn(pc, 1));
    EXPECT_EQ(table(1, 1), tableColumn(ac, 1));

    // An unrelated pass (a field left unchanged) changes nothing.
    const QString power = lbl(8);
    enter(6, "0.00");
    EXPECT_EQ(lbl(8), power);
    EXPECT_EQ(form.txtALX->text(), "23.51");
}

INSTANTIATE_TEST_SUITE_P(Formulas, SeriesPowerTest,
                         ::testing::Values(Formula::Regression, Formula::SrkT, Formula::BinkhorstII,
                                           Formula::Holladay),
                         formulaTestName);

TEST_F(PassWiringTest, ChosenReadingKeepsItsOwnAxialLengthAndPower) {
    enterEye("43.5", "118.4", "115.3");
    chooseFormula(Formula::Holladay);
    startScan();
    series(kTenRetinas);
    form.fgBR->setCurrent(3, 1); // reading 3: 23.31 mm
    EXPECT_EQ(form.txtALX->text(), "23.31");
    const QJsonObject reading3 = orviCalc(QStringLiteral("23.31"), Formula::Holladay);
    EXPECT_EQ(lbl(8),
              reading3.value(QStringLiteral("pc")).toObject().value(QStringLiteral("power")).toString());

    form.fgBR->setCurrent(11, 1); // the average row
    EXPECT_EQ(form.txtALX->text(), "23.51");
    const QJsonObject average = orviCalc(QStringLiteral("23.51"), Formula::Holladay);
    EXPECT_EQ(lbl(8),
              average.value(QStringLiteral("pc")).toObject().value(QStringLiteral("power")).toString());
}

TEST_F(PassWiringTest, DeFreezeDuringASeriesLeavesNoHole) {
    startScan();
    ASSERT_EQ(form.cmdFREEZEDE->text(), kCapDeFreezeStart);
    series({300, 300, 300});
    ASSERT_EQ(form.iReadIdx, 3);
    // The operator picks reading 2 and presses the button, which reads "&De-Freeze" since the start.
    form.fgBR->setCurrent(2, 1);
    form.cmdFREEZEDE->setText(QString::fromLatin1(kCapDeFreezeStart));
    cmdFREEZEDE_Click(form);
    ASSERT_EQ(form.iSelRow, 2);
    ASSERT_TRUE(form.fgBR->textMatrix(2, 4).isEmpty());

    for (int i = 0; i < 7; ++i) // rows 4 to 10
        frameWithRetina(300);
    EXPECT_EQ(form.iReadIdx, 10);
    EXPECT_EQ(stops, 0) << "the chosen row is still empty";
    EXPECT_TRUE(form.fgBR->textMatrix(2, 4).isEmpty());

    frameWithRetina(320);
    EXPECT_EQ(form.fgBR->textMatrix(2, 4), "24.70");
    EXPECT_EQ(form.fgBR->textMatrix(2, 3), "16.98");
    for (int r : {1, 3, 4, 9, 10})
        EXPECT_EQ(form.fgBR->textMatrix(r, 4), "23.16") << r;
    EXPECT_EQ(form.fgBR->textMatrix(11, 4), "23.31");
    EXPECT_EQ(form.iSelRow, 0);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(form.cmdStartComm->text(), kCapStartScan);
    EXPECT_EQ(form.cmdFREEZEDE->text(), kCapDeFreezeCapture);
    EXPECT_EQ(ui.beeps, 10 + 1 + 3);
}

TEST_F(PassWiringTest, DeFreezeOfARowTheSeriesStillReachesEndsWithTheTenth) {
    startScan();
    series({300});
    form.fgBR->setCurrent(5, 1); // not yet measured: the series fills it in its turn
    form.cmdFREEZEDE->setText(QString::fromLatin1(kCapDeFreezeStart));
    cmdFREEZEDE_Click(form);
    for (int i = 0; i < 9; ++i)
        frameWithRetina(300);
    EXPECT_EQ(form.iReadIdx, 10);
    EXPECT_EQ(stops, 1);
    for (int r = 1; r <= 10; ++r)
        EXPECT_EQ(form.fgBR->textMatrix(r, 4), "23.16") << r;
}

TEST_F(PassWiringTest, FailingFormulaIsReportedOncePerScanOrChange) {
    // SRK/T cannot work out a 30 mm eye with a K of 50 D: the square root fails.
    enterEye("50", "118.4", "");
    chooseFormula(Formula::SrkT);
    startScan();
    const std::vector<int> thirty(10, 389); // 30.03 mm
    series(thirty);
    ASSERT_EQ(form.iReadIdx, 10);
    EXPECT_EQ(errorReports(), 1) << "fourteen frames, one report";
    EXPECT_EQ(lbl(8), "00.00");

    // Leaving fields unchanged, or choosing the formula shown, tells nothing new.
    enter(3, "50.00");
    enter(10, "118.4");
    chooseFormula(Formula::SrkT);
    EXPECT_EQ(errorReports(), 1);

    // A changed input is a new calculation that fails again.
    enter(3, "49");
    EXPECT_EQ(errorReports(), 2);
    enter(3, "49");
    EXPECT_EQ(errorReports(), 2);

    // So is an axial length the operator chooses.
    form.txtALX->setText(QStringLiteral("30.5"));
    txtALX_Validate(form);
    EXPECT_EQ(errorReports(), 3);

    // A new scan reports again, once.
    startScan();
    series(thirty);
    EXPECT_EQ(errorReports(), 4);
}

// ---------------------------------------------------------------- eye switch

class EyeSwitchPassTest : public PassWiringTest, public ::testing::WithParamInterface<Formula> {};

TEST_P(EyeSwitchPassTest, NothingOfTheFirstEyeRemains) {
    const Formula f = GetParam();
    enterEye("43.5", "118.4", "115.3");
    enter(6, "-1");
    chooseFormula(f);
    startScan();
    series(kTenRetinas);
    ASSERT_EQ(form.txtALX->text(), "23.51");
    ASSERT_NE(lbl(8), "00.00");
    // Binkhorst II computes for emmetropia whatever the target, and its caption says so.
    ASSERT_EQ(form.lblName[19]->text(), f == Formula::BinkhorstII ? "Emmetropia IOL :" : "Ammetropia IOL :");

    form.cmdEye->click();
    EXPECT_EQ(form.cmdEye->text(), "&Left(OS)");
    EXPECT_EQ(form.txtALX->text(), "") << "the second eye has no axial length yet";
    EXPECT_EQ(form.cmbFld[5]->currentText(), "REGRESSION EMM/AMMETROPIA");
    for (int i : {0, 1, 2, 3, 6, 7, 8, 9, 10})
        EXPECT_EQ(lbl(i), "00.00") << "lbl(" << i << ")";
    EXPECT_EQ(lbl(5), "0.00") << "no K average";
    for (int i : {0, 1})
        EXPECT_EQ(form.lblFld[size_t(i)]->text(), "00.00");
    for (int lens : {0, 1})
        for (int col : {0, 1})
            EXPECT_TRUE(table(lens, col).join(QString()).isEmpty()) << lens << "," << col;
    for (int r = 1; r <= 12; ++r)
        for (int c = 1; c <= 4; ++c)
            EXPECT_TRUE(form.fgBR->textMatrix(r, c).isEmpty() || form.fgBR->textMatrix(r, c) == "0.00")
                << r << "," << c;

    // The emptied desired refraction is computed as 0, and the power rows say so.
    EXPECT_TRUE(form.txtFld[6]->text().isEmpty());
    EXPECT_EQ(form.lblName[19]->text(), "Emmetropia IOL :");
    EXPECT_EQ(form.lblName[24]->text(), "Emmetropia IOL :");

    // The second eye's entries compute nothing until it has an axial length of its own.
    enterEye("44", "118.4", "115.3");
    EXPECT_EQ(form.txtALX->text(), "") << "the pass leaves an empty box empty";
    EXPECT_EQ(lbl(8), "00.00");
    EXPECT_EQ(lbl(10), "00.00");
    EXPECT_TRUE(table(0, 0).join(QString()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Formulas, EyeSwitchPassTest,
                         ::testing::Values(Formula::Regression, Formula::SrkT, Formula::BinkhorstII,
                                           Formula::Holladay),
                         formulaTestName);

} // namespace
} // namespace orvi::test
