// Captions that say what a number is, on the real window and in the report filed from it.
#include "calc/biometry.h"
#include "reportfixture.h"

#include <QLabel>

namespace orvi::test {
namespace {

class Captions : public ReportFixture {
  protected:
    void enter(int field, const char* text) {
        form().txtFld[size_t(field)]->setText(QString::fromLatin1(text));
        txtFld_Validate(form(), field);
    }
    [[nodiscard]] QString report() {
        generate();
        return readText(QStringLiteral("ascanReport.html"));
    }
};

TEST_F(Captions, BinkhorstIIPowerIsCaptionedForEmmetropiaWhateverTheTarget) {
    fillExamination(QStringLiteral("ann lee"), Qt::white);
    MainForm& f = form();
    enter(6, "-1");
    for (Formula formula : {Formula::Regression, Formula::SrkT, Formula::BinkhorstII, Formula::Holladay}) {
        f.cmbFld[5]->setCurrentText(formulaName(formula));
        const char* expected = formula == Formula::BinkhorstII ? "Emmetropia IOL :" : "Ammetropia IOL :";
        EXPECT_EQ(f.lblName[19]->text(), expected) << formulaName(formula).toStdString();
        EXPECT_EQ(f.lblName[24]->text(), expected) << formulaName(formula).toStdString();
    }
    f.cmbFld[5]->setCurrentText(formulaName(Formula::BinkhorstII));
    const QString text = report();
    EXPECT_TRUE(text.contains(QStringLiteral("<td>Emmetropia IOL :</td>")));
    EXPECT_FALSE(text.contains(QStringLiteral("Ammetropia")));
    enter(6, "0");
    f.cmbFld[5]->setCurrentText(formulaName(Formula::Holladay));
    EXPECT_EQ(f.lblName[19]->text(), "Emmetropia IOL :");
}

TEST_F(Captions, CalibrationFactorIsShownBesideTheReadingsAndInTheReport) {
    fillExamination(QStringLiteral("ann lee"), Qt::white);
    MainForm& f = form();
    ASSERT_NE(f.lblCalib, nullptr);
    EXPECT_TRUE(f.lblCalib->isHidden()) << "no factor, no label";
    EXPECT_FALSE(report().contains(QStringLiteral("Calibration")));

    // Set in the settings panel as the operator does.
    for (const auto& [typed, shown] : {std::pair{"0.5", "Calibration +0.50 mm in every distance"},
                                       std::pair{"-1.25", "Calibration -1.25 mm in every distance"}}) {
        f.cmdSettings->click();
        f.txtCF->setText(QString::fromLatin1(typed));
        f.cmdSave->click();
        EXPECT_EQ(f.lblCalib->text(), shown);
        EXPECT_FALSE(f.lblCalib->isHidden());
        EXPECT_GE(f.lblCalib->width(), f.lblCalib->sizeHint().width()) << "shown whole";
        EXPECT_TRUE(report().contains(QString::fromLatin1(shown)));
    }
    f.cmdSettings->click();
    f.txtCF->setText(QStringLiteral("0"));
    f.cmdSave->click();
    EXPECT_TRUE(f.lblCalib->isHidden());
}

TEST_F(Captions, ReportSaysWhatEachNumberIs) {
    fillExamination(QStringLiteral("ann lee"), Qt::white);
    MainForm& f = form();
    f.txtFld[4]->setText(QStringLiteral("44"));
    txtFld_Validate(f, 4);
    f.txtFld[5]->setText(QStringLiteral("115.0"));
    ASSERT_EQ(f.lblUnit[0]->text(), "mm");
    ASSERT_EQ(f.lblUnit[1]->text(), "D");
    const QString text = report();
    // K1 and K2 with the units the window read them in, and the mean K in dioptres.
    EXPECT_TRUE(text.contains(QStringLiteral(">7.80\r\nmm</td>")));
    EXPECT_TRUE(text.contains(QStringLiteral(">44.00\r\nD</td>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<td>Mean K :</td>\r\n<td>") + f.lbl[5]->text() +
                              QStringLiteral(" D</td>")));
    // The patient IOL's A-constant is not passed off as the constant used, on the window or in
    // the report: both say it is kept for the record.
    EXPECT_FALSE(text.contains(QStringLiteral("IOL A-constant :")));
    EXPECT_TRUE(text.contains(QStringLiteral("Patient IOL A (record only) :</td>\r\n<td>115.0</td>")));
    QLabel* caption = f.lblName[10];
    EXPECT_EQ(caption->text(), "IOL A (record only) :");
    EXPECT_LE(caption->fontMetrics().horizontalAdvance(caption->text()), caption->contentsRect().width())
        << "shown whole";
    EXPECT_LT(caption->geometry().right(), f.txtFld[5]->geometry().left());
    EXPECT_LE(f.txtFld[5]->geometry().right(), f.fraIOLInfo->contentsRect().right());
    for (QWidget* w : f.fraIOLInfo->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w == caption || w == f.txtFld[5] || w->isHidden()) continue;
        EXPECT_FALSE(w->geometry().intersects(caption->geometry())) << w->objectName().toStdString();
        EXPECT_FALSE(w->geometry().intersects(f.txtFld[5]->geometry())) << w->objectName().toStdString();
    }
    // The sex once, the age on its own; captions that must not wrap.
    EXPECT_EQ(text.count(QStringLiteral("Male")), 1);
    EXPECT_TRUE(text.contains(QStringLiteral("<td>67</td>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<td width='17%' nowrap>Desired refraction :</td>")));
    // The chart at the size it was drawn, so its millimetre numbers print as drawn.
    const QImage chart = f.Picture2->image();
    EXPECT_TRUE(
        text.contains(QStringLiteral("width='%1' height='%2'").arg(chart.width()).arg(chart.height())));
}

} // namespace
} // namespace orvi::test
