// The report viewer driven through its real buttons: the enable/disable table, the order of
// Save's effects, the filed copy with its own chart, print, preview and the failures.
#include "reportfixture.h"

#include "common/errortrace.h"
#include "common/twips.h"

#include <QDir>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QUrl>

namespace orvi::test {
namespace {

// SetUp fills an examination for "ann lee" with a green chart and generates the report. Every test
// starts from that open viewer with no message shown.
class Viewer : public ReportFixture {
  protected:
    void SetUp() override {
        fillExamination(QStringLiteral("ann lee"), QColor(20, 160, 40));
        viewer = generate();
        ASSERT_NE(viewer, nullptr);
        ASSERT_TRUE(ui.messages.empty()) << ui.texts().join('|').toStdString();
    }
    // The file name the tests expect for the filed copy of the SetUp examination. Tests turn it
    // into a path with file().
    [[nodiscard]] QString copyName() const { return QStringLiteral("ANN LEE_OD_05_Dec_2026.htm"); }
    [[nodiscard]] QWidget* editor() const { return viewer->DHTMLEdit1->widget(); }
    [[nodiscard]] QTextEdit* editorText() const {
        // The cast reaches the QTextEdit so that the tests can move its cursor and type into it.
        return static_cast<TextDocumentView&>(*viewer->DHTMLEdit1).textEdit();
    }
    // The document control in front: the later sibling of the two, when visible.
    [[nodiscard]] QWidget* inFront() const {
        // QWidget::raise moves a widget to the end of its parent's children(), so the last visible
        // one of the two in this list is the one on top.
        const QObjectList kids = viewer->children();
        QWidget* front = nullptr;
        for (QObject* o : kids)
            if ((o == editor() || o == viewer->wBrow->widget()) &&
                static_cast<QWidget*>(o)->isVisibleTo(viewer))
                front = static_cast<QWidget*>(o);
        return front;
    }
    // Counts the ErrTrce rows in the error trace database, or gives -1 if it cannot be opened.
    [[nodiscard]] int traceRows() const {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("viewer-test"));
        db.setDatabaseName(file(QString::fromLatin1(kErrorTraceDbName)));
        int n = -1;
        if (db.open()) {
            QSqlQuery q(QStringLiteral("SELECT COUNT(*) FROM ErrTrce"), db);
            n = q.next() ? q.value(0).toInt() : 0;
            db.close();
        }
        // The handle is cleared before removeDatabase, because Qt warns when a connection is
        // removed while a QSqlDatabase still refers to it.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("viewer-test"));
        return n;
    }

    frmDhtml* viewer = nullptr;
};

// Each button must have its caption, sit in the header and be found by its object name. Both
// document views share one geometry, whose height is the viewer's less 500 twips for the header.
TEST_F(Viewer, OpensWithTheCommandsOfItsHeader) {
    const std::pair<QPushButton*, const char*> buttons[] = {
        {viewer->cmdSave, "&Save"},          {viewer->cmdExit, "&Exit"},     {viewer->cmdPrint, "&Print"},
        {viewer->cmdEdit, "Edit"},           {viewer->cmdSaveAs, "Save As"}, {viewer->cmdMailIt, "Mail It"},
        {viewer->IsBPageSetup, "Page Setup"}};
    for (const auto& [b, caption] : buttons) {
        EXPECT_EQ(b->text(), QString::fromLatin1(caption));
        EXPECT_EQ(b->parentWidget(), viewer->pctHeader);
        EXPECT_EQ(viewer->findChild<QPushButton*>(b->objectName()), b);
    }
    EXPECT_EQ(viewer->findChild<QWidget*>(QStringLiteral("wBrow")), viewer->wBrow->widget());
    EXPECT_EQ(viewer->findChild<QWidget*>(QStringLiteral("DHTMLEdit1")), editor());
    EXPECT_EQ(viewer->pctHeader->width(), viewer->width());
    EXPECT_EQ(viewer->wBrow->widget()->geometry(), editor()->geometry());
    EXPECT_EQ(viewer->wBrow->widget()->height(), viewer->height() - twipsToPx(500));
}

TEST_F(Viewer, EditAndSaveFollowTheirStateTable) {
    struct State {
        const char* after;
        bool edit, save, browse;
        bool editorInFront;
    };
    // Save As stays disabled in every state of the table.
    auto check = [&](const State& s) {
        SCOPED_TRACE(s.after);
        EXPECT_EQ(viewer->cmdEdit->isEnabled(), s.edit);
        EXPECT_EQ(viewer->cmdSave->isEnabled(), s.save);
        EXPECT_FALSE(viewer->cmdSaveAs->isEnabled());
        EXPECT_EQ(viewer->DHTMLEdit1->browseMode(), s.browse);
        EXPECT_EQ(inFront(), s.editorInFront ? editor() : viewer->wBrow->widget());
    };
    // Edit is offered only once the report has been saved as it was generated.
    check({"opening", false, true, true, false});
    // A click on a disabled button changes nothing, as the repeated state shows.
    QTest::mouseClick(viewer->cmdEdit, Qt::LeftButton);
    check({"Edit while disabled", false, true, true, false});
    QTest::mouseClick(viewer->cmdSave, Qt::LeftButton);
    check({"Save", true, false, true, false});
    QTest::mouseClick(viewer->cmdSave, Qt::LeftButton);
    check({"Save while disabled", true, false, true, false});
    QTest::mouseClick(viewer->cmdEdit, Qt::LeftButton);
    // Edit leaves browse mode and brings the editor in front. The next Save returns to browse mode
    // with the browser in front.
    check({"Edit", false, true, false, true});
    QTest::mouseClick(viewer->cmdSave, Qt::LeftButton);
    check({"Save again", true, false, true, false});
    // Only the two enabled Save clicks each showed a message; the disabled clicks added none.
    EXPECT_EQ(ui.messages.size(), 2u) << "one message per save";
}

TEST_F(Viewer, SaveRightAfterOpeningFilesTheReportUnderThePatientsName) {
    QTest::mouseClick(viewer->cmdSave, Qt::LeftButton);
    ASSERT_EQ(ui.messages.size(), 1u);
    const QString copy = file(copyName());
    // The path in the message uses native separators and comes with an Ok button only.
    EXPECT_EQ(ui.messages[0].text,
              QStringLiteral("Report saved successfully ") + QDir::toNativeSeparators(copy));
    EXPECT_EQ(ui.messages[0].buttons, MsgButtons::Ok);
    EXPECT_TRUE(viewer->cmdEdit->isEnabled());
    EXPECT_TRUE(readText(copyName()).contains(QStringLiteral("ann lee")));
    EXPECT_TRUE(readText(QStringLiteral("ascanReport.html")).contains(QStringLiteral("ann lee")));
}

TEST_F(Viewer, EditsReachTheReportTheCopyAndTheBrowserView) {
    QTest::mouseClick(viewer->cmdSave, Qt::LeftButton);
    QTest::mouseClick(viewer->cmdEdit, Qt::LeftButton);
    // The cursor is moved to the end so the typed note is appended rather than inserted at the
    // start.
    QTextCursor c = editorText()->textCursor();
    c.movePosition(QTextCursor::End);
    editorText()->setTextCursor(c);
    QTest::keyClicks(editorText(), QStringLiteral("Surgeon's note: left eye next week"));
    QTest::mouseClick(viewer->cmdSave, Qt::LeftButton);
    for (const QString& name : {QStringLiteral("ascanReport.html"), copyName()}) {
        const QString html = readText(name);
        EXPECT_TRUE(html.contains(QStringLiteral("left eye next week"))) << name.toStdString();
        EXPECT_TRUE(html.contains(QStringLiteral("charset=\"utf-8\""), Qt::CaseInsensitive))
            << name.toStdString();
    }
    // After the save, the browser view shows the edited text as well as the files.
    EXPECT_TRUE(shown(*viewer->wBrow).contains(QStringLiteral("Surgeon's note: left eye next week")));
}

TEST_F(Viewer, SavingTwiceOnTheSameDayOverwritesTheCopy) {
    QTest::mouseClick(viewer->cmdSave, Qt::LeftButton);
    QTest::mouseClick(viewer->cmdEdit, Qt::LeftButton);
    QTest::keyClicks(editorText(), QStringLiteral("second save"));
    QTest::mouseClick(viewer->cmdSave, Qt::LeftButton);
    EXPECT_EQ(ui.messages.size(), 2u);
    EXPECT_TRUE(readText(copyName()).contains(QStringLiteral("second save")));
    // A second save on the same day uses the same name, so exactly one .htm remains.
    const QStringList copies = QDir(folder.path()).entryList({QStringLiteral("*.htm")}, QDir::Files);
    EXPECT_EQ(copies, QStringList{copyName()});
}

TEST_F(Viewer, TheFiledCopyKeepsItsOwnChart) {
    QTest::mouseClick(viewer->cmdSave, Qt::LeftButton);
    const QStringList charts =
        QDir(folder.path()).entryList({QStringLiteral("ANN LEE_OD_05_Dec_2026_*.bmp")}, QDir::Files);
    ASSERT_EQ(charts.size(), 1);
    const QString chartName = charts.first();
    // The chart name contains the blank of "ANN LEE", so the copy refers to it percent-encoded, as
    // %20.
    const QString chartSrc = QString::fromLatin1(QUrl::toPercentEncoding(chartName));
    EXPECT_TRUE(readText(copyName()).contains(QStringLiteral("src='") + chartSrc + QLatin1Char('\'')));

    // The next patient's report replaces Graph.bmp.
    fillExamination(QStringLiteral("bob ray"), QColor(200, 30, 30), 24.10);
    // A second report reuses the open viewer instead of opening another.
    ASSERT_EQ(generate(), viewer);
    EXPECT_EQ(QImage(file(QStringLiteral("Graph.bmp"))).pixelColor(2, 2), QColor(200, 30, 30));
    // Graph.bmp now holds the red chart, while the filed copy's chart still holds the green one.
    EXPECT_EQ(QImage(file(chartName)).pixelColor(2, 2), QColor(20, 160, 40));
    // The viewer shows the new report with the new chart, in both views.
    const QString src =
        QStringLiteral("report/chart/../../") +
        QDir(folder.path()).entryList({QStringLiteral("ascanReport_*.bmp")}, QDir::Files).value(0);
    for (const DocumentView* view : {viewer->wBrow.get(), viewer->DHTMLEdit1.get()}) {
        EXPECT_TRUE(shown(*view).contains(QStringLiteral("bob ray")));
        EXPECT_FALSE(shown(*view).contains(QStringLiteral("ann lee")));
        EXPECT_EQ(view->documentImage(src).pixelColor(2, 2), QColor(200, 30, 30));
    }

    // Opened again, the filed copy shows the first patient's chart.
    TextDocumentView reopened(TextDocumentView::Kind::Browser, QStringLiteral("reopened"), nullptr);
    ASSERT_TRUE(reopened.loadDocument(file(copyName()), nullptr));
    // The view was created without a parent, so the test takes ownership of its widget and deletes
    // it.
    std::unique_ptr<QWidget> owner(reopened.widget());
    const QImage shownChart = reopened.documentImage(chartSrc);
    ASSERT_FALSE(shownChart.isNull());
    EXPECT_EQ(shownChart.pixelColor(2, 2), QColor(20, 160, 40));
}

TEST_F(Viewer, AHostileNameFilesTheCopyInsideTheProgramFolder) {
    // The expected name shows the path separators replaced, and no OUT folder appears above the
    // program folder.
    sReportName = QStringLiteral("../../OUT/.X_05_Dec_2026");
    QTest::mouseClick(viewer->cmdSave, Qt::LeftButton);
    ASSERT_EQ(ui.messages.size(), 1u);
    const QString copy = file(QStringLiteral("___.._OUT_.X_05_Dec_2026.htm"));
    EXPECT_EQ(ui.messages[0].text,
              QStringLiteral("Report saved successfully ") + QDir::toNativeSeparators(copy));
    EXPECT_TRUE(QFile::exists(copy));
    EXPECT_FALSE(QDir(folder.path() + QStringLiteral("/../../OUT")).exists());
}

TEST_F(Viewer, AnInterruptedSaveLeavesThePreviousFilesIntact) {
    QTest::mouseClick(viewer->cmdSave, Qt::LeftButton);
    const QString before = readText(copyName());
    const QString reportBefore = readText(QStringLiteral("ascanReport.html"));
    ui.messages.clear();

    QTest::mouseClick(viewer->cmdEdit, Qt::LeftButton);
    QTest::keyClicks(editorText(), QStringLiteral("never filed"));
    // Every report write now fails. The hook is reset straight after the click so that later code
    // writes normally.
    setReportWriteInterruption([](const QString&) { return false; });
    QTest::mouseClick(viewer->cmdSave, Qt::LeftButton);
    setReportWriteInterruption({});

    EXPECT_EQ(readText(copyName()), before);
    EXPECT_EQ(readText(QStringLiteral("ascanReport.html")), reportBefore);
    // The examination archive (with its log) is filed by the report as well.
    const QStringList files = QDir(folder.path()).entryList(QDir::Files, QDir::Name);
    // Gives the single file matching pattern, or an empty string when there are none or several,
    // which makes the listing check fail.
    auto only = [&](const char* pattern) {
        const QStringList found = QDir(folder.path()).entryList({QString::fromLatin1(pattern)}, QDir::Files);
        return found.size() == 1 ? found.first() : QString();
    };
    EXPECT_EQ(files,
              (QStringList{"ANN LEE_OD_05_Dec_2026.htm", only("ANN LEE_OD_05_Dec_2026_*.bmp"), "Graph.bmp",
                           "Orvi.sqlite", "Orvi.sqlite-shm", "Orvi.sqlite-wal", "OrviTrace.sqlite", "ascan.html", "ascanReport.html", only("ascanReport_*.bmp")}))
        << "no temporary file stays behind";
    // Both saves failed and said so; no success was claimed.
    ASSERT_EQ(ui.messages.size(), 2u) << ui.texts().join('|').toStdString();
    for (const ShownMessage& m : ui.messages)
        EXPECT_TRUE(m.text.endsWith(QStringLiteral("\r\nin Orvi.frmDhtml.cmdSave_Click at line 0")));
    // Each failure message also wrote one row to the error trace.
    EXPECT_EQ(traceRows(), 2);
}

TEST_F(Viewer, ACopyThatCannotBeWrittenIsReportedNotCelebrated) {
    // A folder in the place of the copy's chart: the copy itself cannot go without it.
    const QStringList reportChart =
        QDir(folder.path()).entryList({QStringLiteral("ascanReport_*.bmp")}, QDir::Files);
    ASSERT_EQ(reportChart.size(), 1);
    QFile chart(file(reportChart.first()));
    ASSERT_TRUE(chart.open(QIODevice::ReadOnly));
    // A directory is created at the name the copy's chart would take, computed from the chart's
    // bytes. The chart cannot be written there, so the copy is not filed.
    QDir().mkpath(file(versionedChartName(QStringLiteral("ANN LEE_OD_05_Dec_2026"), chart.readAll())) +
                  QStringLiteral("/x"));
    QTest::mouseClick(viewer->cmdSave, Qt::LeftButton);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.startsWith(QStringLiteral("The report ")));
    EXPECT_FALSE(QFile::exists(file(copyName())));
    EXPECT_TRUE(ui.messages[0].text.contains(QDir::toNativeSeparators(file(copyName()))));
    EXPECT_TRUE(ui.messages[0].text.endsWith(QStringLiteral("\r\nin Orvi.frmDhtml.cmdSave_Click at line 0")));
    EXPECT_EQ(traceRows(), 1);
    // After the failure Edit is still enabled, as after a save that succeeded.
    EXPECT_TRUE(viewer->cmdEdit->isEnabled());
}

TEST_F(Viewer, PrintShowsThePrintDialogAndPrintsTheReport) {
    // The first print dialog is answered with cancel. After that the second print goes on and
    // produces PDF bytes.
    ui.printAnswers = {false};
    QTest::mouseClick(viewer->cmdPrint, Qt::LeftButton);
    EXPECT_EQ(ui.printJobs, QStringList{sReportName});
    EXPECT_TRUE(ui.lastPrintedPdf.isEmpty()) << "cancelled";
    QTest::mouseClick(viewer->cmdPrint, Qt::LeftButton);
    EXPECT_EQ(ui.printJobs.size(), 2);
    EXPECT_TRUE(ui.lastPrintedPdf.startsWith("%PDF"));
    EXPECT_TRUE(ui.messages.empty()) << ui.texts().join('|').toStdString();
}

// Page Setup previews the report after the edited save, and this adds a preview job but no print
// job.
TEST_F(Viewer, PageSetupShowsThePrintPreviewOfTheSavedReport) {
    QTest::mouseClick(viewer->cmdSave, Qt::LeftButton);
    QTest::mouseClick(viewer->cmdEdit, Qt::LeftButton);
    QTest::keyClicks(editorText(), QStringLiteral("previewed edit"));
    QTest::mouseClick(viewer->cmdSave, Qt::LeftButton);
    QTest::mouseClick(viewer->IsBPageSetup, Qt::LeftButton);
    EXPECT_EQ(ui.previewJobs, QStringList{sReportName});
    EXPECT_TRUE(ui.printJobs.isEmpty());
    EXPECT_TRUE(ui.lastPrintedPdf.startsWith("%PDF"));
    EXPECT_TRUE(shown(*viewer->wBrow).contains(QStringLiteral("previewed edit")));
}

TEST_F(Viewer, MailItDoesNothingAndExitClosesOnlyTheViewer) {
    QTest::mouseClick(viewer->cmdMailIt, Qt::LeftButton);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(QFile::exists(file(copyName())));
    QTest::mouseClick(viewer->cmdExit, Qt::LeftButton);
    // Exit closes the viewer after the click returns, so the test waits up to 2000 ms for it to
    // go.
    EXPECT_TRUE(QTest::qWaitFor([] { return reportViewer() == nullptr; }, 2000));
    EXPECT_NE(window->form().cmdGenerateReport, nullptr);
    // The next report opens a new viewer.
    EXPECT_NE(generate(), nullptr);
}

} // namespace
} // namespace orvi::test

namespace orvi::test {
namespace {

// The confirmation belongs to the viewer, so the main window never comes up over the report; and
// the viewer opens whole within the free area of its screen, however small.
TEST_F(Viewer, TheSavedMessageBelongsToTheViewerWhichFitsItsScreen) {
    // The message's owner must be the viewer. The viewer must lie within the available screen
    // area, with 40 px to spare in height for the title bar.
    QTest::mouseClick(viewer->cmdSave, Qt::LeftButton);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].owner, viewer);
    const QRect free = viewer->screen()->availableGeometry();
    EXPECT_TRUE(free.contains(viewer->geometry()))
        << "viewer " << viewer->geometry().height() << " px high, screen " << free.height();
    EXPECT_LE(viewer->height() + 40, free.height()) << "title bar included";
}

} // namespace
} // namespace orvi::test
