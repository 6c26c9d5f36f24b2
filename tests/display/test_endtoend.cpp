// The real window model, scanner link, display and recalculation against the scanner simulator
// on a real pseudo-terminal: a series scan of a phakic eye fills ten rows and stops by itself.
#include <QString>
#include <ostream>

// Readable QString values in failure messages (declared before GoogleTest's printers).
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

#include "calc/calcpass.h"
#include "calc/calcwiring.h"
#include "common/numbers.h"
#include "display/displaywiring.h"
#include "link/linkwiring.h"
#include "model/mainform.h"
#include "model/tablegrid.h"
#include "support/recordingui.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTableWidget>
#include <QTest>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

namespace orvi::test {
namespace {

// The scanner simulator on a pseudo-terminal as port 1, and the window model wired to it.
class EndToEnd : public ::testing::Test {
  protected:
    void TearDown() override {
        form.reset();
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            sim.waitForFinished(5000);
        }
    }
    // A "Dense Cat" eye of 23.40 mm without jitter, answering at 230400 baud.
    void startSimulator(const QStringList& eye = {}) {
        const QString link = folder.file(QStringLiteral("COM1"));
        sim.start(QStringLiteral(ASCAN_SIM_PATH),
                  QStringList{QStringLiteral("--link"), link, QStringLiteral("--eye"),
                              QStringLiteral("Dense Cat"), QStringLiteral("--al"), QStringLiteral("23.40"),
                              QStringLiteral("--jitter"), QStringLiteral("0"), QStringLiteral("--seed"),
                              QStringLiteral("7"), QStringLiteral("--baud"), QStringLiteral("230400")} +
                      eye);
        ASSERT_TRUE(sim.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(link).isSymLink(); }, 5000)) << "simulator link";
        form = std::make_unique<MainForm>(MainForm::GridKind::Table);
        installLink(*form);
        installDisplay(*form);
        installCalc(*form);
        form->cmbFld[2]->setCurrentText(QStringLiteral("Dense Cat"));
        form->cmbPort->setEditText(QStringLiteral("1"));
        form->cmbBaudRate->setEditText(QStringLiteral("230400"));
        form->cmbDataBit->setEditText(QStringLiteral("8"));
        form->cmbStopBit->setEditText(QStringLiteral("1"));
        form->cmbParity->setEditText(QStringLiteral("NONE"));
    }

    TempProgramFolder folder;
    RecordingUi ui;
    QProcess sim;
    std::unique_ptr<MainForm> form;
};

TEST_F(EndToEnd, SeriesScanOfPhakicEyeAgreesWithTheModel) {
    startSimulator(
        {QStringLiteral("--acd"), QStringLiteral("3.10"), QStringLiteral("--lt"), QStringLiteral("4.50")});
    {
        MainForm& form = *this->form;
        form.dCalibOffset = 0.10;

        form.cmdStartComm->click();
        ASSERT_EQ(form.cmdStartComm->text(), "&Stop Scan");
        const bool stopped =
            QTest::qWaitFor([&] { return form.cmdStartComm->text() == QLatin1String("&Start Scan"); }, 30000);
        EXPECT_TRUE(stopped) << "scan ends by itself after ten readings";
        EXPECT_TRUE(ui.messages.empty()) << ui.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(form.iReadIdx, 10);

        // Each echo lies within half a sample of the model's position, so every distance (a
        // difference of two positions at most) is within one pitch plus the offset.
        const double pitch = 1544.0 / 20000.0, cal = form.dCalibOffset;
        struct Column {
            int col;
            double model, tolerance;
        };
        // The cells hold two decimals after the recalculation pass: allow their rounding.
        const double tolerance = pitch + cal + 0.005;
        const Column columns[] = {{1, 3.10, tolerance},
                                  {2, 4.50, tolerance},
                                  {3, 23.40 - 3.10 - 4.50, tolerance},
                                  {4, 23.40, tolerance}};
        for (int r = 1; r <= 10; ++r) {
            for (const Column& c : columns) {
                const QString text = form.fgBR->textMatrix(r, c.col);
                EXPECT_NEAR(mGet_Double(text), c.model, c.tolerance) << "row " << r << " col " << c.col;
            }
            EXPECT_EQ(form.fgBR->textMatrix(r, 5).count(QLatin1Char(',')), 500) << "row " << r;
        }
        EXPECT_GE(ui.beeps, 10);
    }
}

// Every way a reading is emptied or changed (typed over, emptied in its cell, cleared with Esc,
// or cleared for re-measurement with De-Freeze) runs the pass at once, so the averages, the
// axial length used and the power never include a value the grid no longer holds; a
// re-measurement then fills the row again and the pass follows it.
TEST_F(EndToEnd, EveryReadingEmptiedOrChangedIsRecomputedAtOnce) {
    startSimulator();
    {
        MainForm& form = *this->form;
        form.cmbFld[5]->setCurrentIndex(0); // the regression formula
        for (const auto& [field, text] : {std::pair{3, "43.5"}, {4, "43.5"}, {10, "118.4"}}) {
            form.txtFld[size_t(field)]->setText(QString::fromLatin1(text));
            txtFld_Validate(form, field);
        }
        auto* table = static_cast<TableGrid*>(form.fgBR)->widget();
        form.root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.root));
        const auto scanEnds = [&] {
            return QTest::qWaitFor([&] { return form.cmdStartComm->text() == QLatin1String("&Start Scan"); },
                                   30000);
        };
        form.cmdStartComm->click();
        ASSERT_TRUE(scanEnds()) << "a series of ten";
        const QString al = form.fgBR->textMatrix(1, 4);
        ASSERT_EQ(form.fgBR->textMatrix(10, 4), al) << "a model eye without jitter";
        const QString power = form.lbl[8]->text();
        ASSERT_NE(power, QStringLiteral("00.00"));

        // Reading 3 is typed over with another length, so the series' average is no longer the
        // eye's own; each case then takes that reading away or back.
        const auto typeIntoCell = [&](int row, const QString& keys) {
            table->setFocus();
            form.fgBR->setCurrent(row, 4); // the operator picks the reading
            QTest::keyClick(table, Qt::Key_F2);
            QLineEdit* editor = nullptr;
            for (QLineEdit* e : table->findChildren<QLineEdit*>())
                if (e->isVisible()) editor = e;
            ASSERT_NE(editor, nullptr);
            editor->selectAll();
            if (keys.isEmpty())
                QTest::keyClick(editor, Qt::Key_Backspace);
            else
                QTest::keyClicks(editor, keys);
            QTest::keyClick(editor, Qt::Key_Return);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        struct Case {
            const char* what;
            std::function<void()> act;
            bool remeasures;
        };
        const Case cases[] = {
            {"typed back", [&] { typeIntoCell(3, al); }, false},
            {"emptied in its cell", [&] { typeIntoCell(3, QString()); }, false},
            {"cleared with Esc",
             [&] {
                 table->setFocus();
                 form.fgBR->setCurrent(3, 4);
                 QTest::keyClick(table, Qt::Key_Escape);
             },
             true},
            {"cleared for re-measurement",
             [&] {
                 form.fgBR->setCurrent(3, 4);
                 form.cmdFREEZEDE->click();
             },
             true},
        };
        for (const Case& c : cases) {
            typeIntoCell(3, QStringLiteral("25"));
            ASSERT_EQ(form.fgBR->textMatrix(3, 4), "25.00") << c.what;
            ASSERT_NE(form.fgBR->textMatrix(11, 4), al) << c.what;
            ASSERT_NE(form.lbl[8]->text(), power) << c.what;

            c.act();
            // At once, before any frame of a re-measurement could arrive.
            EXPECT_EQ(form.fgBR->textMatrix(11, 4), al) << c.what << ": the average of what the grid holds";
            EXPECT_EQ(form.fgBR->textMatrix(12, 4), "0.00") << c.what;
            EXPECT_EQ(form.txtALX->text(), al) << c.what;
            EXPECT_EQ(form.lbl[8]->text(), power) << c.what;
            if (c.remeasures) {
                EXPECT_TRUE(form.fgBR->textMatrix(3, 4).isEmpty()) << c.what;
                ASSERT_TRUE(QTest::qWaitFor([&] { return !form.fgBR->textMatrix(3, 4).isEmpty(); }, 30000))
                    << c.what << ": the row is measured again";
                EXPECT_FALSE(form.bComm_Poll) << c.what << ": and the scan stops with it";
                EXPECT_EQ(form.fgBR->textMatrix(3, 4), al) << c.what;
                EXPECT_EQ(form.fgBR->textMatrix(11, 4), al) << c.what;
                EXPECT_EQ(form.lbl[8]->text(), power) << c.what;
            }
        }
        EXPECT_TRUE(ui.messages.empty()) << ui.texts().join(QLatin1Char('|')).toStdString();
    }
}

} // namespace
} // namespace orvi::test
