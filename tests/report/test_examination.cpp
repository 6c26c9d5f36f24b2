// One examination never reaches the next, on the real window: a start that fails, the eye switch,
// the filed copies of both eyes, and a report whose text always shows its own chart.
#include "reportfixture.h"

#include "display/dispchart.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

namespace orvi::test {
namespace {

class Examination : public ReportFixture {
  protected:
    // The chart a report text names, by file name.
    [[nodiscard]] QString chartNamedBy(const QString& textName) const {
        static const QRegularExpression img(QStringLiteral("<img\\b[^>]*?\\bsrc=([\"'])([^\"']*)\\1"));
        const QRegularExpressionMatch m = img.match(readText(textName));
        return m.hasMatch() ? QUrl(m.captured(2)).fileName() : QString();
    }
    [[nodiscard]] QColor chartColour(const QString& name) const {
        return QImage(file(name), "BMP").pixelColor(2, 2);
    }
    [[nodiscard]] QStringList files(const QString& pattern) const {
        return QDir(folder.path()).entryList({pattern}, QDir::Files, QDir::Name);
    }
    [[nodiscard]] static bool highlighted(const Grid* g) {
        return g->cellStyle(5, 0).back != CellStyle{}.back;
    }
    // The left half of a chart, where the traces' echoes lie (the caption is on the right).
    [[nodiscard]] static QImage traceHalf(const PictureBox* p) {
        const QImage& img = std::as_const(*p).image();
        return img.copy(0, 0, img.width() / 2, img.height());
    }
};

TEST_F(Examination, AStartThatFailsLeavesNothingOfTheOldSeries) {
    fillExamination(QStringLiteral("ann lee"), QColor(20, 160, 40));
    MainForm& f = form();
    // One reading far off, so the series carries findings and framed cells too.
    f.fgBR->setTextMatrix(3, 4, QStringLiteral("27.40"));
    CalcAvgSD(f);
    ASSERT_NE(f.fgBR->textMatrix(11, 4), "0.00");
    ASSERT_NE(f.lbl[8]->text(), "00.00");
    ASSERT_FALSE(f.lblChecks->text().isEmpty());
    ASSERT_TRUE(f.fgBR->cellMarker(3, 4).isSet());
    ASSERT_TRUE(highlighted(f.fgIOL1[0]));

    f.cmbBaudRate->setEditText(QStringLiteral("fast"));
    f.cmdStartComm->click();
    // The sheet is emptied at the click; the settings are judged when the first request is due.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ui.messages.empty(); }, 5000));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.startsWith(QStringLiteral("Invalid baud rate: fast")));

    for (int r = 1; r <= 10; ++r)
        EXPECT_TRUE(f.fgBR->textMatrix(r, 4).isEmpty()) << r;
    for (int c = 1; c <= 4; ++c) {
        EXPECT_EQ(f.fgBR->textMatrix(11, c), "0.00") << "AVG " << c;
        EXPECT_EQ(f.fgBR->textMatrix(12, c), "0.00") << "SD " << c;
    }
    for (int i : {1, 2, 8, 10})
        EXPECT_EQ(f.lbl[size_t(i)]->text(), "00.00") << "lbl(" << i << ")";
    EXPECT_TRUE(f.lblChecks->text().isEmpty()) << f.lblChecks->text().toStdString();
    for (int r = 1; r <= 12; ++r)
        for (int c = 1; c <= 4; ++c)
            EXPECT_FALSE(f.fgBR->cellMarker(r, c).isSet()) << r << "," << c;
    for (const Grid* g : f.fgIOL1)
        EXPECT_TRUE(g->textMatrix(5, 0).isEmpty());

    // A report generated now prints no power beside the empty readings.
    ASSERT_NE(generate(), nullptr);
    const QString report = readText(QStringLiteral("ascanReport.html"));
    EXPECT_TRUE(report.contains(QStringLiteral("<b>00.00 D</b>")));
}

TEST_F(Examination, TheEyeSwitchLeavesOnlyThePatientAndTheNotes) {
    MainForm& f = form();
    std::unique_ptr<frmPatn> fresh = std::make_unique<frmPatn>();
    fillExamination(QStringLiteral("ann lee"), QColor(20, 160, 40));
    f.cmdCommand1->click(); // stored traces in rows 1 and 2
    f.fgBR->setCurrent(2, 1);
    ASSERT_EQ(f.lbl[4]->text(), f.fgBR->textMatrix(2, 4));
    ASSERT_NE(traceHalf(f.Picture1), traceHalf(fresh->form().Picture1)) << "the stored trace is shown";
    ASSERT_TRUE(highlighted(f.fgIOL1[0]));

    f.cmdEye->click();
    ASSERT_EQ(f.cmdEye->text(), "&Left(OS)");
    for (int r = 1; r <= 10; ++r)
        for (int c = 1; c <= 5; ++c)
            EXPECT_TRUE(f.fgBR->textMatrix(r, c).isEmpty()) << r << "," << c;
    EXPECT_TRUE(f.lbl[4]->text().isEmpty()) << "reviewed reading's label";
    EXPECT_EQ(f.fgBR->row(), 1) << "no row of the first eye stays chosen";
    for (const Grid* g : f.fgIOL1)
        EXPECT_FALSE(highlighted(g));
    EXPECT_EQ(traceHalf(f.Picture1), traceHalf(fresh->form().Picture1)) << "empty chart on screen";
    EXPECT_EQ(traceHalf(f.Picture2), traceHalf(fresh->form().Picture2)) << "empty printable chart";
    // Zooming brings no trace of the first eye back either.
    Picture1_DblClick(f);
    Picture1_DblClick(f);
    EXPECT_EQ(traceHalf(f.Picture1), traceHalf(fresh->form().Picture1));
    // The patient's own fields and the notes stay.
    EXPECT_EQ(f.txtFld[0]->text(), "ann lee");
    EXPECT_EQ(f.txtFld[1]->text(), "P-0042");
    EXPECT_EQ(f.txtFld[16]->text(), "Dense nuclear cataract");
}

// Each eye and each examination is filed under its own name; a later save of the same
// examination replaces its own copy and nothing else.
TEST_F(Examination, EveryExaminationKeepsItsOwnFiledCopy) {
    auto saveShown = [&] {
        frmDhtml* viewer = reportViewer();
        viewer->cmdSave->setEnabled(true);
        viewer->cmdSave->click();
    };
    fillExamination(QStringLiteral("ann lee"), QColor(20, 160, 40));
    ASSERT_NE(generate(), nullptr);
    saveShown();
    const QString rightCopy = QStringLiteral("ANN LEE_OD_05_Dec_2026.htm");
    ASSERT_EQ(files(QStringLiteral("*.htm")), QStringList{rightCopy});
    const QString right = readText(rightCopy);

    // The same examination again, edited: its own copy is replaced.
    frmDhtml* viewer = reportViewer();
    viewer->cmdEdit->click();
    QTest::keyClicks(viewer->DHTMLEdit1->widget(), QStringLiteral("seen again"));
    saveShown();
    EXPECT_EQ(files(QStringLiteral("*.htm")), QStringList{rightCopy});
    EXPECT_TRUE(readText(rightCopy).contains(QStringLiteral("seen again")));
    const QString rightEdited = readText(rightCopy);
    const QString rightChart = chartNamedBy(rightCopy);

    // The left eye, the same day.
    form().cmdEye->click();
    fillExamination(QStringLiteral("ann lee"), QColor(200, 30, 30));
    ASSERT_NE(generate(), nullptr);
    saveShown();
    const QString leftCopy = QStringLiteral("ANN LEE_OS_05_Dec_2026.htm");
    EXPECT_EQ(files(QStringLiteral("*.htm")), (QStringList{rightCopy, leftCopy}));
    EXPECT_EQ(readText(rightCopy), rightEdited);
    EXPECT_EQ(chartColour(rightChart), QColor(20, 160, 40));
    EXPECT_EQ(chartColour(chartNamedBy(leftCopy)), QColor(200, 30, 30));

    // Another examination of the left eye (back and forth) never replaces the first one's copy.
    const QString left = readText(leftCopy);
    form().cmdEye->click();
    form().cmdEye->click();
    fillExamination(QStringLiteral("ann lee"), QColor(30, 30, 200));
    ASSERT_NE(generate(), nullptr);
    saveShown();
    const QString secondLeft = QStringLiteral("ANN LEE_OS_05_Dec_2026_2.htm");
    EXPECT_EQ(files(QStringLiteral("*.htm")), (QStringList{rightCopy, leftCopy, secondLeft}));
    EXPECT_EQ(readText(leftCopy), left);
    EXPECT_EQ(chartColour(chartNamedBy(leftCopy)), QColor(200, 30, 30));
    EXPECT_EQ(chartColour(chartNamedBy(secondLeft)), QColor(30, 30, 200));
    EXPECT_EQ(ui.messages.back().text,
              QStringLiteral("Report saved successfully ") + QDir::toNativeSeparators(file(secondLeft)));
    Q_UNUSED(right);
}

// Every version of the report names a chart of its own; the text is renamed into place last and
// the previous chart removed after it, so an interruption anywhere leaves a text with its chart.
TEST_F(Examination, AReportTextAlwaysShowsItsOwnChart) {
    fillExamination(QStringLiteral("ann lee"), QColor(20, 160, 40));
    ASSERT_NE(generate(), nullptr);
    const QString first = chartNamedBy(QStringLiteral("ascanReport.html"));
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^ascanReport_[0-9a-f]{8}\\.bmp$")).match(first).hasMatch())
        << first.toStdString();
    EXPECT_EQ(chartColour(first), QColor(20, 160, 40));
    EXPECT_EQ(readText(first), readText(QStringLiteral("Graph.bmp"))) << "Graph.bmp is written too";

    // Interrupted at each rename of the next version in turn.
    fillExamination(QStringLiteral("bob ray"), QColor(200, 30, 30));
    for (const QString& stopAt :
         {QStringLiteral("Graph.bmp"), QStringLiteral("ascanReport_"), QStringLiteral("ascanReport.html")}) {
        SCOPED_TRACE(stopAt.toStdString());
        setReportWriteInterruption(
            [stopAt](const QString& path) { return !QFileInfo(path).fileName().startsWith(stopAt); });
        ui.messages.clear();
        form().cmdGenerateReport->click();
        setReportWriteInterruption({});
        EXPECT_EQ(ui.messages.size(), 1u);
        EXPECT_TRUE(readText(QStringLiteral("ascanReport.html")).contains(QStringLiteral("ann lee")));
        EXPECT_EQ(chartNamedBy(QStringLiteral("ascanReport.html")), first);
        EXPECT_EQ(chartColour(first), QColor(20, 160, 40));
    }

    ui.messages.clear();
    ASSERT_NE(generate(), nullptr);
    const QString second = chartNamedBy(QStringLiteral("ascanReport.html"));
    EXPECT_NE(second, first);
    EXPECT_EQ(chartColour(second), QColor(200, 30, 30));
    EXPECT_EQ(files(QStringLiteral("ascanReport_*.bmp")), QStringList{second}) << "the previous chart went";
    EXPECT_EQ(chartColour(QStringLiteral("Graph.bmp")), QColor(200, 30, 30));
}

// A report filed without an edit is the report as generated, byte for byte, but for the address
// of its own chart, which is the very bitmap of the report.
TEST_F(Examination, AnUneditedCopyIsTheReportAsGenerated) {
    fillExamination(QStringLiteral("ann lee"), QColor(20, 160, 40));
    frmDhtml* viewer = generate();
    ASSERT_NE(viewer, nullptr);
    const QString reportChart = chartNamedBy(QStringLiteral("ascanReport.html"));
    QFile reportFile(file(QStringLiteral("ascanReport.html")));
    ASSERT_TRUE(reportFile.open(QIODevice::ReadOnly));
    const QByteArray generated = reportFile.readAll();
    reportFile.close();

    viewer->cmdSave->click();
    const QString copy = QStringLiteral("ANN LEE_OD_05_Dec_2026.htm");
    const QString copyChart = chartNamedBy(copy);
    EXPECT_TRUE(copyChart.startsWith(QStringLiteral("ANN LEE_OD_05_Dec_2026_")));
    QByteArray expected = generated;
    expected.replace("report/chart/../../" + reportChart.toUtf8(), QUrl::toPercentEncoding(copyChart));
    QFile copyFile(file(copy));
    ASSERT_TRUE(copyFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(copyFile.readAll(), expected);
    EXPECT_EQ(readText(copyChart), readText(reportChart));
    QFile again(file(QStringLiteral("ascanReport.html")));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), generated) << "the report itself stays as generated";
}

} // namespace
} // namespace orvi::test

namespace orvi::test {
namespace {

// Zooming the chart while a stored reading is reviewed shows that reading's trace at the new
// size, not the last frame received.
TEST_F(Examination, ZoomingKeepsTheReviewedReadingOnTheChart) {
    MainForm& f = form();
    f.cmdCommand1->click(); // stored traces in rows 1 and 2
    f.bytTrace.fill(0);
    for (int i = 200; i < 260; ++i)
        f.bytTrace[size_t(i)] = 240; // a live frame quite unlike either stored trace
    f.dispChart();
    f.fgBR->setCurrent(2, 1);
    ASSERT_EQ(f.iReviewRow, 2);

    for (const char* step : {"zoom in", "zoom out"}) {
        SCOPED_TRACE(step);
        emit f.Picture1->doubleClicked();
        const QImage zoomed = std::as_const(*f.Picture1).image();
        disp_chart1(f, 2);
        EXPECT_EQ(zoomed, std::as_const(*f.Picture1).image()) << "the reviewed reading's trace";
    }
    // Once a frame is drawn again, zooming shows the live trace as before.
    f.dispChart();
    EXPECT_EQ(f.iReviewRow, 0);
    emit f.Picture1->doubleClicked();
    const QImage live = std::as_const(*f.Picture1).image();
    disp_chart1(f, 2);
    EXPECT_NE(live, std::as_const(*f.Picture1).image());
}

} // namespace
} // namespace orvi::test
