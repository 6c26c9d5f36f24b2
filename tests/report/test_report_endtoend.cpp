// A scanned examination, start to finish: the real window scans the simulator on a pseudo-
// terminal, the report is generated, a real browser renders it, and it is printed to a PDF.
// Set ORVI_REPORT_SHOTS to a folder to keep the viewer, the browser's page and the PDF there.
#include "reportfixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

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

namespace orvi::test {
namespace {

// The font size and weight a browser gives each text, written into the page once it has loaded.
QString sizeProbe(const QString& reportPath, const QStringList& texts) {
    QFile in(reportPath);
    if (!in.open(QIODevice::ReadOnly)) return {};
    QString html = QString::fromUtf8(in.readAll());
    QString wanted;
    for (const QString& t : texts)
        wanted += QLatin1Char('\'') + t + QStringLiteral("',");
    const QString probe =
        QStringLiteral(
            "<script>window.addEventListener('load', function () {"
            " var wanted = [%1]; var out = [];"
            " wanted.forEach(function (t) {"
            "  var w = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT); var n, s = 'none';"
            "  while ((n = w.nextNode())) if (n.nodeValue.trim() === t) {"
            "   var c = getComputedStyle(n.parentElement); s = c.fontSize + '/' + c.fontWeight; break; }"
            "  out.push(t + '=' + s); });"
            " var d = document.createElement('div'); d.id = 'sizes'; d.textContent = out.join(';');"
            " document.body.appendChild(d); });</script>")
            .arg(wanted);
    html.replace(QStringLiteral("</body>"), probe + QStringLiteral("</body>"));
    const QString path = QFileInfo(reportPath).dir().filePath(QStringLiteral("sizes.html"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(html.toUtf8()) < 0) return {};
    return path;
}

// What the browser shows for each text: "size/weight", e.g. "8.4px/400".
QMap<QString, QString> browserSizes(const QString& chromium, const QString& reportPath,
                                    const QStringList& texts) {
    QTemporaryDir profile;
    const QString probe = sizeProbe(reportPath, texts);
    const QString dom = QString::fromUtf8(run(chromium, chromiumArgs(profile.path())
                                                            << QStringLiteral("--dump-dom")
                                                            << QUrl::fromLocalFile(probe).toString()));
    QFile::remove(probe);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("<div id=\"sizes\">([^<]*)</div>")).match(dom);
    QMap<QString, QString> sizes;
    for (const QString& pair : m.captured(1).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        sizes.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    return sizes;
}

QStringList linesOf(const QString& run) {
    QStringList lines;
    for (const QString& l : run.split(QChar::LineSeparator))
        lines << l.trimmed();
    return lines;
}

// The size and weight the viewer shows a text at, as the browser writes them at 96 dots an inch.
QString viewerSize(const QTextDocument& doc, const QString& text) {
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it)
            // A run of one format may hold several lines (the rows of a table column).
            if (linesOf(it.fragment().text()).contains(text)) {
                const QFont font = it.fragment().charFormat().font();
                return QString::number(font.pointSizeF() * 96.0 / 72.0, 'g', 4) + QStringLiteral("px/") +
                       QString::number(font.bold() ? 700 : 400);
            }
    return QStringLiteral("none");
}

class FiledReport : public ReportFixture {};

// An edited report filed by the viewer shows, in a browser, every text at the size and weight the
// viewer showed it: the middle lens power stays larger than its neighbours.
TEST_F(FiledReport, AnEditedCopyKeepsEverySizeTheViewerShows) {
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty()) GTEST_SKIP() << "chromium is installed by scripts/install-deps.sh";
    fillExamination(QStringLiteral("ann lee"), QColor(20, 160, 40));
    frmDhtml* viewer = generate();
    ASSERT_NE(viewer, nullptr);
    MainForm& f = form();
    const QStringList texts = {f.fgIOL1[0]->textMatrix(5, 0), f.fgIOL1[0]->textMatrix(4, 0),
                               QStringLiteral("A-Scan Biometry Report"), QStringLiteral("ann lee"),
                               f.lbl[8]->text() + QStringLiteral(" D")};
    // As generated, the browser prints the middle power larger than its neighbours.
    const QMap<QString, QString> generated =
        browserSizes(chromium, file(QStringLiteral("ascanReport.html")), texts);
    ASSERT_EQ(generated.value(texts[0]), "13px/400");
    ASSERT_EQ(generated.value(texts[1]), "10px/400");

    viewer->cmdSave->click();
    viewer->cmdEdit->click();
    QTextEdit* editor = static_cast<TextDocumentView&>(*viewer->DHTMLEdit1).textEdit();
    QTextCursor c = editor->textCursor();
    c.movePosition(QTextCursor::End);
    editor->setTextCursor(c);
    QTest::keyClicks(editor, QStringLiteral("Checked twice"));
    viewer->cmdSave->click();
    const QString copy = file(QStringLiteral("ANN LEE_OD_05_Dec_2026.htm"));
    ASSERT_TRUE(
        readText(QStringLiteral("ANN LEE_OD_05_Dec_2026.htm")).contains(QStringLiteral("Checked twice")));

    const QMap<QString, QString> filed = browserSizes(chromium, copy, texts);
    for (const QString& t : texts)
        EXPECT_EQ(filed.value(t), viewerSize(*editor->document(), t)) << t.toStdString();
    const double middle = filed.value(texts[0]).section(QStringLiteral("px"), 0, 0).toDouble();
    const double next = filed.value(texts[1]).section(QStringLiteral("px"), 0, 0).toDouble();
    EXPECT_GT(middle, next) << "the middle lens power stays the larger";
}

} // namespace
} // namespace orvi::test
