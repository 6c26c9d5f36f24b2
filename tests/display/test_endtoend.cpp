// The real window model, scanner link, display and recalculation against the scanner simulator
// on a real pseudo-terminal: a series scan of a phakic eye fills ten rows and stops by itself.
#include "model/mainform.h"
#include "calc/calcwiring.h"
#include "common/numbers.h"
#include "display/displaywiring.h"
#include "link/linkwiring.h"
#include "support/recordingui.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <cmath>

namespace orvi::test {
namespace {

TEST(EndToEnd, SeriesScanOfPhakicEyeAgreesWithTheModel) {
    TempProgramFolder folder;
    RecordingUi ui;
    const QString link = folder.file(QStringLiteral("COM1"));
    QProcess sim;
    sim.start(QStringLiteral(ASCAN_SIM_PATH),
              {QStringLiteral("--link"), link, QStringLiteral("--eye"), QStringLiteral("Dense Cat"),
               QStringLiteral("--al"), QStringLiteral("23.40"), QStringLiteral("--acd"),
               QStringLiteral("3.10"), QStringLiteral("--lt"), QStringLiteral("4.50"),
               QStringLiteral("--jitter"), QStringLiteral("0"), QStringLiteral("--seed"), QStringLiteral("7"),
               QStringLiteral("--baud"), QStringLiteral("230400")});
    ASSERT_TRUE(sim.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(link).isSymLink(); }, 5000)) << "simulator link";

    {
        MainForm form(MainForm::GridKind::Table);
        installLink(form);
        installDisplay(form);
        installCalc(form);
        form.cmbFld[2]->setCurrentText(QStringLiteral("Dense Cat"));
        form.cmbPort->setEditText(QStringLiteral("1"));
        form.cmbBaudRate->setEditText(QStringLiteral("230400"));
        form.cmbDataBit->setEditText(QStringLiteral("8"));
        form.cmbStopBit->setEditText(QStringLiteral("1"));
        form.cmbParity->setEditText(QStringLiteral("NONE"));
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
    sim.terminate();
    sim.waitForFinished(5000);
}

} // namespace
} // namespace orvi::test
