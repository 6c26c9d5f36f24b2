// A scanned examination, start to finish: the real window scans the simulator on a pseudo-
// terminal, the report is generated, a real browser renders it, and it is printed to a PDF.
// Set ORVI_REPORT_SHOTS to a folder to keep the viewer, the browser's page and the PDF there.
#include "reportfixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace orvi::test {
namespace {

// Runs a program to its end and returns its standard output; empty when it failed.
QByteArray run(const QString& program, const QStringList& args, int timeoutMs = 90000) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return p.readAllStandardOutput();
}

QStringList chromiumArgs(const QString& profile) {
    return {QStringLiteral("--headless"),
            QStringLiteral("--no-sandbox"),
            QStringLiteral("--disable-gpu"),
            QStringLiteral("--no-first-run"),
            QStringLiteral("--disable-background-networking"),
            QStringLiteral("--disable-component-update"),
            QStringLiteral("--disable-sync"),
            QStringLiteral("--user-data-dir=") + profile,
            QStringLiteral("--virtual-time-budget=5000")};
}

// The report as the browser sees it, with a probe that writes the chart's natural width into the
// page once everything has loaded. The probe lives in a copy beside the report, so the chart's
// address resolves exactly as the report's own does.
QString writeProbe(const QString& reportPath) {
    QFile in(reportPath);
    if (!in.open(QIODevice::ReadOnly)) return {};
    QString html = QString::fromUtf8(in.readAll());
    const QString probe = QStringLiteral("<script>window.addEventListener('load', function () {"
                                         " var d = document.createElement('div'); d.id = 'probe';"
                                         " d.textContent = 'chart:' + document.images[0].naturalWidth + 'x' "
                                         "+ document.images[0].naturalHeight;"
                                         " document.body.appendChild(d); });</script>");
    html.replace(QStringLiteral("</body>"), probe + QStringLiteral("</body>"));
    const QString path = QFileInfo(reportPath).dir().filePath(QStringLiteral("probe.html"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(html.toUtf8()) < 0) return {};
    return path;
}

class ReportEndToEnd : public ReportFixture {};

TEST_F(ReportEndToEnd, ScannedExaminationRendersInABrowserAndPrintsToPdf) {
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (chromium.isEmpty() || pdftotext.isEmpty())
        GTEST_SKIP() << "chromium and pdftotext are installed by scripts/install-deps.sh";

    const QString link = folder.file(QStringLiteral("COM1"));
    QProcess sim;
    sim.start(QStringLiteral(ASCAN_SIM_PATH),
              {QStringLiteral("--link"), link, QStringLiteral("--eye"), QStringLiteral("Dense Cat"),
               QStringLiteral("--al"), QStringLiteral("23.40"), QStringLiteral("--acd"),
               QStringLiteral("3.10"), QStringLiteral("--lt"), QStringLiteral("4.50"),
               QStringLiteral("--seed"), QStringLiteral("11"), QStringLiteral("--baud"),
               QStringLiteral("230400")});
    ASSERT_TRUE(sim.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(link).isSymLink(); }, 5000)) << "simulator link";

    MainForm& f = form();
    f.cmbBaudRate->setEditText(QStringLiteral("230400"));
    f.txtFld[0]->setText(QStringLiteral("Maria O'Neil"));
    f.txtFld[1]->setText(QStringLiteral("E-2291"));
    f.txtFld[17]->setText(QStringLiteral("71"));
    f.txtFld[3]->setText(QStringLiteral("7.72"));
    f.txtFld[4]->setText(QStringLiteral("7.64"));
    f.txtFld[10]->setText(QStringLiteral("118.4"));
    f.txtFld[15]->setText(QStringLiteral("115.3"));
    f.txtFld[5]->setText(QStringLiteral("118.4"));
    Calc_IOLConst(f); // as when the constant fields are left
    f.txtFld[16]->setText(QStringLiteral("Dense nuclear cataract; plan right eye first"));
    f.txtHosp_Name->setText(QStringLiteral("City Eye Hospital"));
    f.txtAddress->setText(QStringLiteral("12 Harbour Road"));
    f.txtDrName->setText(QStringLiteral("A. Rao"));

    f.cmdStartComm->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return f.cmdStartComm->text() == QLatin1String("&Start Scan"); }, 60000))
        << "the scan stops by itself after ten readings";
    sim.terminate();
    sim.waitForFinished(5000);
    ASSERT_EQ(f.iReadIdx, 10);
    // The technician picks the average row for the calculation.
    f.fgBR->setCurrent(11, 1);
    ASSERT_NE(f.lbl[8]->text(), QStringLiteral("00.00")) << "PC-IOL power computed";
    ASSERT_NE(f.lbl[10]->text(), QStringLiteral("00.00")) << "AC-IOL power computed";
    ui.messages.clear();

    frmDhtml* viewer = generate();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(ui.messages.empty()) << ui.texts().join('|').toStdString();
    const QString reportPath = file(QStringLiteral("ascanReport.html"));

    // The browser: readings, both lenses' results and the chart, as rendered.
    QTemporaryDir profile;
    const QString probe = writeProbe(reportPath);
    ASSERT_FALSE(probe.isEmpty());
    const QString dom = QString::fromUtf8(run(chromium, chromiumArgs(profile.path())
                                                            << QStringLiteral("--dump-dom")
                                                            << QUrl::fromLocalFile(probe).toString()));
    ASSERT_FALSE(dom.isEmpty()) << "chromium rendered nothing";
    EXPECT_TRUE(dom.contains(QStringLiteral("<div id=\"probe\">chart:335x218</div>")))
        << dom.right(400).toStdString();
    EXPECT_TRUE(dom.contains(QStringLiteral("Maria O'Neil")));
    for (int r = 1; r <= 10; ++r)
        EXPECT_TRUE(dom.contains(f.fgBR->textMatrix(r, 4))) << "AL of reading " << r;
    EXPECT_TRUE(dom.contains(f.fgBR->textMatrix(11, 4))) << "average AL";
    EXPECT_TRUE(dom.contains(f.lbl[8]->text() + QStringLiteral(" D"))) << "PC-IOL power";
    EXPECT_TRUE(dom.contains(f.lbl[10]->text() + QStringLiteral(" D"))) << "AC-IOL power";
    for (int g = 0; g < 2; ++g)
        EXPECT_TRUE(dom.contains(QStringLiteral("<font size=\"2\">") + f.fgIOL1[size_t(g)]->textMatrix(5, 0)))
            << "middle lens power of grid " << g;

    // Print to a PDF: the patient's name and the lens power are text in it.
    QTest::mouseClick(viewer->cmdPrint, Qt::LeftButton);
    ASSERT_TRUE(ui.lastPrintedPdf.startsWith("%PDF"));
    const QString pdfPath = folder.file(QStringLiteral("report.pdf"));
    {
        QFile pdf(pdfPath);
        ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
        pdf.write(ui.lastPrintedPdf);
    }
    const QString text =
        QString::fromUtf8(run(pdftotext, {QStringLiteral("-layout"), pdfPath, QStringLiteral("-")}));
    EXPECT_TRUE(text.contains(QStringLiteral("Maria O'Neil"))) << text.toStdString();
    EXPECT_TRUE(text.contains(f.lbl[8]->text() + QStringLiteral(" D"))) << text.toStdString();
    EXPECT_TRUE(text.contains(f.fgBR->textMatrix(11, 4)));

    const QString shots = qEnvironmentVariable("ORVI_REPORT_SHOTS");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        viewer->resize(900, 1000);
        viewer->grab().save(QDir(shots).filePath(QStringLiteral("report-viewer.png")));
        (void)run(chromium, chromiumArgs(profile.path())
                                << QStringLiteral("--hide-scrollbars")
                                << QStringLiteral("--window-size=900,1250")
                                << QStringLiteral("--screenshot=") +
                                       QDir(shots).filePath(QStringLiteral("report-browser.png"))
                                << QUrl::fromLocalFile(reportPath).toString());
        QFile::copy(pdfPath, QDir(shots).filePath(QStringLiteral("report.pdf")));
    }
}

} // namespace
} // namespace orvi::test
