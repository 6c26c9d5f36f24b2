// The Lens choice and the lens catalogue window on the real window, with the catalogue in a real
// SQLite archive in the program folder.
#include "app/frmpatn.h"
#include "app/lenschoice.h"
#include "archive/lenscatalogue.h"
#include "archive/sqlarchive.h"
#include "calc/biometry.h"
#include "calc/calcpass.h"
#include "common/numbers.h"
#include "common/programfolder.h"
#include "model/chosenlens.h"
#include "support/recordingui.h"
#include "support/tempfolder.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace orvi;
using orvi::test::RecordingUi;
using orvi::test::TempProgramFolder;

namespace {

class LensChoiceTest : public ::testing::Test {
  protected:
    TempProgramFolder folder;
    RecordingUi ui;
    std::unique_ptr<frmPatn> window = std::make_unique<frmPatn>();
    MainForm& f = window->form();
    QComboBox* pcChoice = window->findChild<QComboBox*>(QStringLiteral("cmbLens(0)"));
    QComboBox* acChoice = window->findChild<QComboBox*>(QStringLiteral("cmbLens(1)"));
    // A second connection to the window's archive, as another workstation would have.
    std::unique_ptr<SqlArchive> archive;
    std::unique_ptr<LensCatalogue> catalogue;

    void SetUp() override {
        ArchiveError error;
        archive = SqlArchive::open(ArchiveSettings::forProgramFolder(programFolder()), &error);
        ASSERT_TRUE(archive) << error.message.toStdString();
        catalogue = std::make_unique<LensCatalogue>(*archive);
    }

    static CatalogueLens lens(const char* model, const char* position = "PC") {
        CatalogueLens l;
        l.manufacturer = QStringLiteral("Maker");
        l.model = QString::fromLatin1(model);
        l.position = QString::fromLatin1(position);
        l.aConst = l.position == QLatin1String("PC") ? 118.4 : 115.3;
        l.acdConst = 5.2;
        l.surgeonFactor = 1.45;
        l.pacd = 5.64;
        l.a0 = 1.9;
        l.a1 = 0.4;
        l.a2 = 0.1;
        return l;
    }
    static QStringList items(const QComboBox* c) {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    }
    void choose(QComboBox* c, const QString& text) {
        const int i = c->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        c->setCurrentIndex(i);
        emit c->activated(i);
    }
    void enterEye() {
        f.bPortOpened = true;
        f.txtALX->setText(QStringLiteral("23.40"));
        f.txtFld[3]->setText(QStringLiteral("43.5"));
        f.txtFld[4]->setText(QStringLiteral("43.5"));
        f.txtFld[6]->setText(QStringLiteral("0.00"));
        f.fgBR->setTextMatrix(1, 1, QStringLiteral("3.20"));
        f.txtFld[10]->setText(QStringLiteral("118.4"));
        Calc_IOLConst(f);
        f.cmbFld[5]->setCurrentText(QStringLiteral("Haigis"));
    }
};

TEST_F(LensChoiceTest, ChoosingALensFillsItsBoxesAndTypingForgetsIt) {
    ASSERT_TRUE(pcChoice && acChoice);
    ASSERT_TRUE(catalogue->add(lens("One-piece 1")));
    ASSERT_TRUE(catalogue->add(lens("Claw", "AC")));
    refreshLensChoice(f);
    // Each side lists its own lenses, the example row among the PC lenses.
    EXPECT_EQ(items(pcChoice), QStringList({"(constants typed)", "Example lens, replace me",
                                            "Maker One-piece 1", QString::fromUtf8(kEditCatalogueItem)}));
    EXPECT_EQ(items(acChoice),
              QStringList({"(constants typed)", "Maker Claw", QString::fromUtf8(kEditCatalogueItem)}));
    EXPECT_TRUE(pcChoice->isEnabled());

    enterEye();
    const QString fromA = f.lbl[8]->text();
    choose(pcChoice, QStringLiteral("Maker One-piece 1"));
    EXPECT_EQ(f.txtFld[10]->text(), "118.4");
    EXPECT_EQ(f.txtFld[11]->text(), "5.64"); // the pACD goes into the ACD-Const box
    EXPECT_EQ(f.txtFld[12]->text(), "1.45");
    EXPECT_EQ(chosenLens(f, 0).recorded(), "Maker One-piece 1");
    EXPECT_EQ(chosenLens(f, 1).recorded(), "constants typed");
    // Haigis computes with the lens's own a0, a1, a2.
    EyeInputs eye;
    eye.AL = eye.L = 23.40;
    eye.K = eye.K1 = eye.K2 = 43.5;
    eye.ACD = 3.20;
    const LensOutcome own = computeLens(Formula::Haigis, LensKind::PC, eye,
                                        LensConstants{118.4, 5.64, HaigisConstants{1.9, 0.4, 0.1}});
    ASSERT_TRUE(own.ok());
    EXPECT_EQ(f.lbl[8]->text(), format2(own.power->P));
    EXPECT_NE(f.lbl[8]->text(), fromA);

    // A constant typed by hand afterwards: the constants are the operator's own now.
    f.txtFld[12]->setFocus();
    QTest::keyClick(f.txtFld[12], Qt::Key_5);
    EXPECT_FALSE(chosenLens(f, 0).isChosen());
    EXPECT_EQ(chosenLens(f, 0).recorded(), "constants typed");
    EXPECT_EQ(pcChoice->currentIndex(), 0);
    EXPECT_TRUE(ui.messages.empty()) << ui.texts().join('|').toStdString();
}

// Typed by the operator through the shown window: focus by Tab, real keys, the real pass.
class TypedConstantsTest : public LensChoiceTest {
  protected:
    void SetUp() override {
        LensChoiceTest::SetUp();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::setActiveWindow(window.get());
    }
    void typeInto(QLineEdit* box, const QString& keys) {
        box->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(box, keys);
        leave();
    }
    // Into a box and out again without a key.
    void passThrough(QLineEdit* box) {
        box->setFocus(Qt::TabFocusReason);
        leave();
    }
    void leave() { f.txtFld[0]->setFocus(Qt::TabFocusReason); }
    // Hoffer Q's power for the eye typed below and a pACD, as the window shows it.
    static QString hofferQ(double pacd) {
        EyeInputs eye;
        eye.AL = eye.L = 23.40;
        eye.K = eye.K1 = eye.K2 = 43.5;
        const LensOutcome o =
            computeLens(Formula::HofferQ, LensKind::PC, eye, LensConstants{118.4, pacd, {}});
        return o.ok() ? format2(o.power->P) : QStringLiteral("no power");
    }
};

TEST_F(TypedConstantsTest, ATypedPacdStaysWhenItsBoxOrTheAConstantIsLeft) {
    f.bPortOpened = true;
    typeInto(f.txtALX, QStringLiteral("23.40"));
    typeInto(f.txtFld[3], QStringLiteral("43.5"));
    typeInto(f.txtFld[4], QStringLiteral("43.5"));
    typeInto(f.txtFld[10], QStringLiteral("118.4"));
    ASSERT_EQ(f.txtFld[11]->text(), "5.2"); // derived from the A-constant
    ASSERT_EQ(f.txtFld[12]->text(), "1.45");
    f.cmbFld[5]->setCurrentText(QStringLiteral("Hoffer Q"));
    ASSERT_EQ(f.lbl[8]->text(), hofferQ(5.2));

    // The lens's own pACD, typed: it stays, and Hoffer Q computes with it.
    typeInto(f.txtFld[11], QStringLiteral("5.64"));
    EXPECT_EQ(f.txtFld[11]->text(), "5.64");
    EXPECT_EQ(f.lbl[8]->text(), hofferQ(5.64));
    EXPECT_NE(hofferQ(5.64), hofferQ(5.2));
    // Leaving either A-constant box without changing it derives nothing over it.
    typeInto(f.txtFld[12], QStringLiteral("1.5"));
    for (int box : {10, 15, 11, 14})
        passThrough(f.txtFld[size_t(box)]);
    EXPECT_EQ(f.txtFld[11]->text(), "5.64");
    EXPECT_EQ(f.txtFld[12]->text(), "1.5");
    EXPECT_EQ(f.lbl[8]->text(), hofferQ(5.64));

    // A new A-constant derives both again, as designed.
    typeInto(f.txtFld[10], QStringLiteral("119"));
    EXPECT_EQ(f.txtFld[11]->text(), "5.55");
    EXPECT_EQ(f.txtFld[12]->text(), "1.79");
    EXPECT_TRUE(ui.messages.empty()) << ui.texts().join('|').toStdString();

    // The eye switch empties every constant: the same A-constant typed for the second eye has
    // nothing beside it to keep, so both are derived again.
    ui.answerNext(MsgResult::Ok);
    f.cmdEye->click();
    ASSERT_TRUE(f.txtFld[11]->text().isEmpty());
    typeInto(f.txtFld[10], QStringLiteral("119"));
    EXPECT_EQ(f.txtFld[11]->text(), "5.55");
    EXPECT_EQ(f.txtFld[12]->text(), "1.79");
}

TEST_F(TypedConstantsTest, ACatalogueLensKeepsItsConstantsAndNameWhenItsBoxesAreLeft) {
    ASSERT_TRUE(catalogue->add(lens("One-piece 1")));
    refreshLensChoice(f);
    f.bPortOpened = true;
    typeInto(f.txtALX, QStringLiteral("23.40"));
    typeInto(f.txtFld[3], QStringLiteral("43.5"));
    typeInto(f.txtFld[4], QStringLiteral("43.5"));
    f.cmbFld[5]->setCurrentText(QStringLiteral("Hoffer Q"));
    choose(pcChoice, QStringLiteral("Maker One-piece 1"));
    for (int box : {10, 11, 12, 15})
        passThrough(f.txtFld[size_t(box)]);
    EXPECT_EQ(f.txtFld[10]->text(), "118.4");
    EXPECT_EQ(f.txtFld[11]->text(), "5.64");
    EXPECT_EQ(f.txtFld[12]->text(), "1.45");
    EXPECT_EQ(f.lbl[8]->text(), hofferQ(5.64));
    EXPECT_EQ(chosenLens(f, 0).recorded(), "Maker One-piece 1");
    EXPECT_EQ(pcChoice->currentText(), "Maker One-piece 1");
    EXPECT_TRUE(ui.messages.empty()) << ui.texts().join('|').toStdString();
}

TEST_F(LensChoiceTest, ARetiredLensStaysNamedWhereChosenButIsOfferedNoMore) {
    const std::optional<qint64> id = catalogue->add(lens("One-piece 1"));
    ASSERT_TRUE(id);
    refreshLensChoice(f);
    choose(pcChoice, QStringLiteral("Maker One-piece 1"));
    ASSERT_TRUE(catalogue->setActive(*id, false));
    refreshLensChoice(f);
    EXPECT_EQ(pcChoice->currentText(), "Maker One-piece 1");
    EXPECT_EQ(chosenLens(f, 0).recorded(), "Maker One-piece 1");
    choose(pcChoice, QStringLiteral("(constants typed)"));
    refreshLensChoice(f);
    EXPECT_EQ(pcChoice->findText(QStringLiteral("Maker One-piece 1")), -1);

    // An archived examination names it, retired as it is, and a lens the catalogue no longer
    // holds under its name: both are shown as recorded, and choosing them again changes nothing.
    showRecordedLens(f, 0, QStringLiteral("Maker One-piece 1"));
    EXPECT_EQ(pcChoice->currentText(), "Maker One-piece 1");
    EXPECT_EQ(chosenLens(f, 0).id, *id);
    EXPECT_TRUE(chosenLens(f, 0).hasHaigis);
    showRecordedLens(f, 1, QStringLiteral("Gone Lens 7"));
    EXPECT_EQ(acChoice->currentText(), "Gone Lens 7");
    EXPECT_EQ(chosenLens(f, 1).recorded(), "Gone Lens 7");
    EXPECT_FALSE(chosenLens(f, 1).hasHaigis);
    choose(acChoice, QStringLiteral("Gone Lens 7"));
    EXPECT_EQ(catalogueViewOf(f), nullptr);
    EXPECT_EQ(chosenLens(f, 1).recorded(), "Gone Lens 7");
    showRecordedLens(f, 1, QStringLiteral("constants typed"));
    EXPECT_EQ(acChoice->currentText(), "(constants typed)");
    EXPECT_TRUE(ui.messages.empty()) << ui.texts().join('|').toStdString();
}

TEST_F(LensChoiceTest, CatalogueWindowAddsImportsAndExports) {
    choose(pcChoice, QString::fromUtf8(kEditCatalogueItem));
    LensCatalogueView* view = catalogueViewOf(f);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(pcChoice->currentIndex(), 0); // the choice keeps the lens in force
    QTableWidget* t = view->table();
    ASSERT_EQ(t->rowCount(), 1); // the example row

    // Add a lens by typing it into a new row.
    view->findChild<QPushButton*>(QStringLiteral("cmdLensAdd"))->click();
    ASSERT_EQ(t->rowCount(), 2);
    const char* typed[] = {"Maker", "Typed", "pc", "118.4", "5.2", "1.45", "5.64", "", "", "", "typed in"};
    for (int c = 0; c < 11; ++c)
        t->item(1, c)->setText(QString::fromLatin1(typed[c]));
    view->findChild<QPushButton*>(QStringLiteral("cmdLensSave"))->click();
    EXPECT_TRUE(ui.messages.empty()) << ui.texts().join('|').toStdString();
    EXPECT_GE(pcChoice->findText(QStringLiteral("Maker Typed")), 0);

    // A bad value is refused with its row named, and the row stays as typed.
    t->item(1, 3)->setText(QStringLiteral("99"));
    EXPECT_FALSE(view->save());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.contains(QStringLiteral("row 2: the A-constant 99 is outside 100-130")));
    EXPECT_EQ(t->item(1, 3)->text(), "99");
    ui.messages.clear();
    view->reload();

    // A CSV file with a bad line: named, and nothing imported.
    const QString bad = folder.file(QStringLiteral("bad.csv"));
    QFile b(bad);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write("manufacturer,model,position,a_const,acd_const,surgeon_factor,pacd,a0,a1,a2,note,active\n"
            "Maker,Good,PC,118.4,5.2,1.45,,,,,,1\n"
            "Maker,Bad,AC,121,,,,,,,,1\n");
    b.close();
    EXPECT_FALSE(view->importFrom(bad));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.contains(QStringLiteral("Nothing was imported")));
    EXPECT_TRUE(
        ui.messages[0].text.contains(QStringLiteral("line 3: the A-constant 121 is outside 110-120")));
    EXPECT_EQ(t->rowCount(), 2);
    EXPECT_EQ(pcChoice->findText(QStringLiteral("Maker Good")), -1);

    // Export through the file dialog, which waits without a loop of its own.
    view->findChild<QPushButton*>(QStringLiteral("cmdLensExport"))->click();
    QFileDialog* dialog = view->fileDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    const QString out = folder.file(QStringLiteral("lenses.csv"));
    emit dialog->fileSelected(out);
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const CatalogueCsv back = parseCatalogueCsv(written.readAll());
    ASSERT_TRUE(back.ok()) << back.error.toStdString();
    ASSERT_EQ(back.lenses.size(), 2u);
    EXPECT_EQ(back.lenses[1].model, "Typed");

    // And in again: the same lenses are rewritten, not added twice.
    ui.messages.clear();
    EXPECT_TRUE(view->importFrom(out));
    EXPECT_TRUE(ui.messages.back().text.startsWith(QStringLiteral("2 lenses imported")));
    EXPECT_EQ(t->rowCount(), 2);
}

} // namespace
