// The archive through the real window: a scanned examination filed by "&Generate Report/Save" and
// read back field by field, versions, where an examination ends, a failing archive, the review of
// a stored examination and the archive window driven from the keyboard.
#include "app/archivewiring.h"
#include "app/frmarchive.h"
#include "app/lenschoice.h"
#include "archive/capture.h"
#include "archive/lenscatalogue.h"
#include "archive/sqlarchive.h"
#include "display/chartrenderer.h"
#include "display/selection.h"
#include "display/tracetext.h"
#include "report/reportfixture.h"
#include "support/screenshot.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

namespace orvi::test {
namespace {

// Adds a scanner simulator process and helpers that read the window's archive file through a
// connection of its own.
class ArchiveWindow : public ReportFixture {
  protected:
    // Stops a simulator still running after a test that ended early, waiting up to five seconds
    // for it to exit.
    ~ArchiveWindow() override {
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            sim.waitForFinished(5000);
        }
    }
    QString archiveFile() const { return folder.file(QStringLiteral("Orvi.sqlite")); }
    // A second connection to the same file, as another program would read it.
    std::unique_ptr<SqlArchive> reader() {
        ArchiveError error;
        auto a = SqlArchive::open(ArchiveSettings::sqliteFile(archiveFile()), &error);
        EXPECT_TRUE(a) << error.message.toStdString();
        return a;
    }
    // Each call opens a fresh reader, so it sees whatever the window has committed up to that
    // point.
    std::vector<ExaminationSummary> all() { return *reader()->find({}); }
    ArchiveWiring& wiring() { return window->archive(); }

    QProcess sim;
};

// Links the simulator's --baud to the rate typed into the window, and fixes its seed with zero
// jitter so the readings can be checked against the typed axial length.
TEST_F(ArchiveWindow, ScannedExaminationIsFiledBeforeTheViewerOpensAndReadsBackFieldByField) {
    const QString link = folder.file(QStringLiteral("COM1"));
    sim.start(QStringLiteral(ASCAN_SIM_PATH),
              {QStringLiteral("--link"), link, QStringLiteral("--eye"), QStringLiteral("Dense Cat"),
               QStringLiteral("--al"), QStringLiteral("23.40"), QStringLiteral("--acd"),
               QStringLiteral("3.10"), QStringLiteral("--lt"), QStringLiteral("4.50"),
               QStringLiteral("--jitter"), QStringLiteral("0"), QStringLiteral("--seed"),
               QStringLiteral("11"), QStringLiteral("--baud"), QStringLiteral("230400")});
    ASSERT_TRUE(sim.waitForStarted(5000));
    // The simulator creates the link path itself; the scan cannot start before it exists.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(link).isSymLink(); }, 5000)) << "simulator link";

    MainForm& f = form();
    f.cmbBaudRate->setEditText(QStringLiteral("230400"));
    f.txtFld[0]->setText(QStringLiteral("Zoë Ångström"));
    f.txtFld[1]->setText(QStringLiteral("P-0042"));
    f.txtFld[17]->setText(QStringLiteral("67"));
    f.txtFld[2]->setText(QStringLiteral("555 0100"));
    f.txtFld[19]->setText(QStringLiteral("Springfield"));
    f.txtFld[18]->setText(QStringLiteral("Dr Moss"));
    f.txtFld[16]->setText(QStringLiteral("Dense nuclear cataract"));
    f.txtDrName->setText(QStringLiteral("A. Rao"));
    // Each value goes through txtFld_Validate as typed input would, so derived values are set:
    // mean K 43.55 matches the mean of 337.5/7.80 ≈ 43.27 and 337.5/7.70 ≈ 43.83.
    for (const auto& [index, text] :
         {std::pair<int, const char*>{3, "7.80"}, {4, "7.70"}, {10, "118.4"}, {15, "115.3"}}) {
        f.txtFld[size_t(index)]->setText(QString::fromLatin1(text));
        txtFld_Validate(f, index);
    }
    // The button reverts to "&Start Scan" once scanning ends; ten readings fill iReadIdx to 10.
    f.cmdStartComm->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return f.cmdStartComm->text() == QLatin1String("&Start Scan"); }, 30000))
        << "ten readings";
    ASSERT_EQ(f.iReadIdx, 10);
    // Taken from the window before generating, to compare every result that was shown with what is
    // stored.
    const Examination shown = captureExamination(f);
    frmDhtml* viewer = generate();
    ASSERT_TRUE(viewer && viewer->isVisible());
    ASSERT_TRUE(ui.messages.empty()) << ui.texts().join(QLatin1Char('|')).toStdString();

    const auto found = all();
    ASSERT_EQ(found.size(), 1u);
    const auto exam = reader()->load(found.front().id);
    ASSERT_TRUE(exam);
    EXPECT_EQ(exam->version, 1);
    // takenAt comes from the fixture's clock, converted to UTC, not from the system time.
    EXPECT_EQ(exam->takenAt, ui.clock.toUTC());
    EXPECT_EQ(exam->patient.patientId, QStringLiteral("P-0042"));
    EXPECT_EQ(exam->patient.name, QStringLiteral("Zoë Ångström"));
    EXPECT_EQ(exam->patient.age, QStringLiteral("67"));
    // Sex is not typed here, so it is the value the window starts with; the eye is likewise the
    // right one it starts on.
    EXPECT_EQ(exam->patient.sex, QStringLiteral("Male"));
    EXPECT_EQ(exam->patient.contact, QStringLiteral("555 0100"));
    EXPECT_EQ(exam->patient.place, QStringLiteral("Springfield"));
    EXPECT_EQ(exam->patient.reference, QStringLiteral("Dr Moss"));
    EXPECT_EQ(exam->patient.record.value(QStringLiteral("sPatn_Name")).toString(),
              QStringLiteral("Zoë Ångström"));
    EXPECT_EQ(exam->operatorName, QStringLiteral("A. Rao"));
    EXPECT_EQ(exam->eye, QStringLiteral("OD"));
    EXPECT_EQ(exam->eyeType, QStringLiteral("Dense Cat"));
    EXPECT_EQ(exam->modeAuto, QStringLiteral("Auto"));
    EXPECT_EQ(exam->modeProbe, QStringLiteral("Contact ON"));
    EXPECT_EQ(exam->k1, QStringLiteral("7.80"));
    EXPECT_EQ(exam->k2, QStringLiteral("7.70"));
    EXPECT_EQ(exam->k1Unit, QStringLiteral("mm"));
    EXPECT_EQ(exam->k2Unit, QStringLiteral("mm"));
    EXPECT_EQ(exam->meanK, QStringLiteral("43.55"));
    EXPECT_EQ(exam->desiredRefraction, QStringLiteral("0.00"));
    EXPECT_EQ(exam->formula, QStringLiteral("REGRESSION EMM/AMMETROPIA"));
    EXPECT_EQ(exam->lens[0].aConst, QStringLiteral("118.4"));
    EXPECT_EQ(exam->lens[0].acdConst, QStringLiteral("5.2"));
    EXPECT_EQ(exam->lens[0].surgeonFactor, QStringLiteral("1.45"));
    EXPECT_EQ(exam->lens[1].aConst, QStringLiteral("115.3"));
    EXPECT_EQ(exam->lens[1].acdConst, QStringLiteral("3.39"));
    EXPECT_EQ(exam->lens[1].surgeonFactor, QStringLiteral("-0.31"));
    EXPECT_EQ(exam->lens[0].powerCaption, QStringLiteral("Emmetropia IOL :"));
    // No catalogue lens was chosen on either side: the examination says the constants were typed.
    EXPECT_EQ(exam->lens[0].lensModel, QStringLiteral("constants typed"));
    EXPECT_EQ(exam->lens[1].lensModel, QStringLiteral("constants typed"));
    EXPECT_EQ(exam->notes, QStringLiteral("Dense nuclear cataract"));
    // Everything else exactly as the window showed it.
    EXPECT_EQ(exam->velocityVitreous, shown.velocityVitreous);
    EXPECT_EQ(exam->velocityLens, shown.velocityLens);
    EXPECT_EQ(exam->velocityAverage, shown.velocityAverage);
    EXPECT_EQ(exam->axialLength, shown.axialLength);
    EXPECT_EQ(exam->aphakicSpectacle, shown.aphakicSpectacle);
    EXPECT_EQ(exam->aphakicContact, shown.aphakicContact);
    EXPECT_EQ(exam->checksLine, shown.checksLine);
    for (size_t side = 0; side < 2; ++side) {
        EXPECT_EQ(exam->lens[side].power, shown.lens[side].power);
        // Equal to the shown value and not 00.00, so a lens power was really calculated and
        // stored.
        EXPECT_NE(exam->lens[side].power, QStringLiteral("00.00"));
        // Grid rows 1 to 9 hold the nine lens table rows, column 0 power and column 1 refraction;
        // row 0 is the header.
        for (size_t r = 0; r < 9; ++r) {
            EXPECT_EQ(exam->lens[side].table[r].power, f.fgIOL1[side]->textMatrix(int(r) + 1, 0));
            EXPECT_EQ(exam->lens[side].table[r].refraction, f.fgIOL1[side]->textMatrix(int(r) + 1, 1));
        }
    }
    // Grid rows 1 to 10 hold the readings, with columns 1 to 4 ACD, LT, vitreous and AL, and
    // column 5 the trace.
    for (int r = 1; r <= 10; ++r) {
        const ReadingRow& row = exam->readings[size_t(r - 1)];
        EXPECT_EQ(row.acd, f.fgBR->textMatrix(r, 1));
        EXPECT_EQ(row.lt, f.fgBR->textMatrix(r, 2));
        EXPECT_EQ(row.vit, f.fgBR->textMatrix(r, 3));
        EXPECT_EQ(row.al, f.fgBR->textMatrix(r, 4));
        // Starts with 23. because the simulator was told an axial length of 23.40 with no jitter.
        EXPECT_TRUE(row.al.startsWith(QStringLiteral("23."))) << row.al.toStdString();
        // The trace as bytes, one per amplitude, giving back the grid's text exactly.
        EXPECT_EQ(row.trace.size(), 501);
        EXPECT_EQ(traceText(row.trace), f.fgBR->textMatrix(r, 5));
        // A row stores either the trace bytes or dataText, never both here; the review below reads
        // whichever is present.
        EXPECT_TRUE(row.dataText.isEmpty());
    }
    // Grid rows 11 and 12 hold the average and the deviation of the four measured columns.
    for (int c = 1; c <= 4; ++c) {
        EXPECT_EQ(exam->average[size_t(c - 1)], f.fgBR->textMatrix(11, c));
        EXPECT_EQ(exam->deviation[size_t(c - 1)], f.fgBR->textMatrix(12, c));
    }
    EXPECT_EQ(exam->reportHtml, readText(QStringLiteral("ascanReport.html")));
    // The stored chart is the Graph.bmp file byte for byte.
    QFile chart(file(QStringLiteral("Graph.bmp")));
    ASSERT_TRUE(chart.open(QIODevice::ReadOnly));
    EXPECT_EQ(exam->chart, chart.readAll());
    EXPECT_EQ(exam->reportKind, QStringLiteral("generated"));
}

// Two generations, then two saves in the viewer, give four versions of one examination: two
// generated, then two edited.
TEST_F(ArchiveWindow, RegeneratingAndSavingInTheViewerAddVersionsOfOneExamination) {
    fillExamination(QStringLiteral("Ann Lee"), Qt::white);
    generate();
    form().txtFld[16]->setText(QStringLiteral("second thoughts"));
    frmDhtml* viewer = generate();
    ASSERT_TRUE(ui.messages.empty()) << ui.texts().join(QLatin1Char('|')).toStdString();
    // Queues the answer to the message the save shows.
    ui.answerNext(MsgResult::Ok);
    QTest::mouseClick(viewer->cmdSave, Qt::LeftButton); // as opened: files the viewer's text
    QTest::mouseClick(viewer->cmdEdit, Qt::LeftButton);
    // Assumes the viewer's editor is a TextDocumentView; the cursor goes to the end so the typed
    // line is appended to the report.
    auto* editor = static_cast<TextDocumentView&>(*viewer->DHTMLEdit1).textEdit();
    QTextCursor c = editor->textCursor();
    c.movePosition(QTextCursor::End);
    editor->setTextCursor(c);
    QTest::keyClicks(editor, QStringLiteral("Surgeon: order both lenses"));
    ui.answerNext(MsgResult::Ok); // "Report saved successfully"
    QTest::mouseClick(viewer->cmdSave, Qt::LeftButton);

    const auto found = all();
    ASSERT_EQ(found.size(), 1u);
    const auto versions = *reader()->versions(found.front().id);
    ASSERT_EQ(versions.size(), 4u);
    EXPECT_EQ(versions[0].kind, QStringLiteral("generated"));
    EXPECT_EQ(versions[1].kind, QStringLiteral("generated"));
    EXPECT_EQ(versions[2].kind, QStringLiteral("edited"));
    EXPECT_EQ(versions[3].kind, QStringLiteral("edited"));
    // The first saved version is marked superseded once the later save files another edited
    // version.
    EXPECT_TRUE(versions[2].superseded);
    EXPECT_FALSE(versions[3].superseded);
    EXPECT_FALSE(versions[0].html.contains(QStringLiteral("second thoughts")));
    EXPECT_TRUE(versions[1].html.contains(QStringLiteral("second thoughts")));
    EXPECT_TRUE(versions[3].html.contains(QStringLiteral("Surgeon: order both lenses")));
    // Version 1 keeps the notes fillExamination put in; the latest version has the changed notes.
    EXPECT_EQ(reader()->load(found.front().id, 1)->notes, QStringLiteral("Dense nuclear cataract"));
    EXPECT_EQ(reader()->load(found.front().id)->notes, QStringLiteral("second thoughts"));
}

// find lists newest first here; the one-minute clock steps keep the times of the three
// examinations apart.
TEST_F(ArchiveWindow, PatientChangeAndEyeSwitchStartNewExaminations) {
    fillExamination(QStringLiteral("Ann Lee"), Qt::white);
    generate();
    ui.clock = ui.clock.addSecs(60);
    // A new patient ID and name make the next generation a new examination rather than a version.
    form().txtFld[1]->setText(QStringLiteral("P-0043"));
    form().txtFld[0]->setText(QStringLiteral("Bob Stone"));
    generate();
    // Answers the question the eye switch asks before changing sides.
    ui.answerNext(MsgResult::Ok); // the eye switch's question
    form().cmdEye->click();
    ASSERT_EQ(form().cmdEye->text(), QStringLiteral("&Left(OS)"));
    ui.clock = ui.clock.addSecs(60);
    fillExamination(QStringLiteral("Bob Stone"), Qt::white);
    // Set again after fillExamination, which otherwise puts back its own patient ID.
    form().txtFld[1]->setText(QStringLiteral("P-0043"));
    generate();
    generate(); // same eye, same patient: a version, not an examination
    const auto found = all();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].eye, QStringLiteral("OS"));
    EXPECT_EQ(found[0].version, 2);
    EXPECT_EQ(found[1].eye, QStringLiteral("OD"));
    EXPECT_EQ(found[1].patientName, QStringLiteral("Bob Stone"));
    EXPECT_EQ(found[2].patientName, QStringLiteral("Ann Lee"));
}

// The archive file is overwritten with 4096 bytes of 'x' so opening it fails.
TEST_F(ArchiveWindow, ADamagedArchiveIsReportedOnceAndTheReportStillOpens) {
    QFile bad(archiveFile());
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(4096, 'x'));
    bad.close();
    fillExamination(QStringLiteral("Ann Lee"), Qt::white);
    frmDhtml* viewer = generate();
    // Exactly one message, so the failure is not repeated by later archive steps of the same
    // generation.
    ASSERT_EQ(ui.messages.size(), 1u) << ui.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(ui.messages[0].text.contains(QStringLiteral("is damaged or is not an archive")));
    EXPECT_TRUE(ui.messages[0].text.endsWith(QStringLiteral("in Orvi.frmPatn.Archive at line 0")))
        << ui.messages[0].text.toStdString();
    ASSERT_TRUE(viewer && viewer->isVisible());
    EXPECT_TRUE(shown(*viewer->DHTMLEdit1).contains(QStringLiteral("Ann Lee")));
    QFile again(archiveFile());
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // The unreadable file is left exactly as it was, not rewritten.
    EXPECT_EQ(again.readAll(), QByteArray(4096, 'x')); // nothing "repaired"
    again.close();

    // The next generation tries again: with the file out of the way it files the examination.
    ASSERT_TRUE(QFile::rename(archiveFile(), archiveFile() + QStringLiteral(".bad")));
    ui.messages.clear();
    generate();
    EXPECT_TRUE(ui.messages.empty()) << ui.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(all().size(), 1u);
}

// A stored version with two altered results is reviewed: the window shows the stored values and
// lists each one that recomputing gives differently.
TEST_F(ArchiveWindow, ReviewShowsTheStoredExaminationAndEveryResultThatComesOutDifferent) {
    fillExamination(QStringLiteral("Ann Lee"), Qt::white);
    form().cmdCommand1->click(); // sample traces in rows 1 and 2
    generate();
    const QString id = all().front().id;
    // A stored result another formula version would not give today.
    Examination altered = *reader()->load(id);
    const QString truePower = altered.lens[0].power;
    // Cleared so store files the altered copy as version 2, which it returns.
    altered.versionId.clear();
    altered.lens[0].power = QStringLiteral("99.99");
    // table[4] is row 5 of the table, as named in the expected difference below.
    altered.lens[0].table[4].refraction = QStringLiteral("-7.77");
    ASSERT_EQ(reader()->store(altered), 2);

    // Moving the clock and changing the name show that the review title uses the stored time and
    // the window shows the stored patient, not what was on screen.
    ui.clock = ui.clock.addDays(3);
    form().txtFld[0]->setText(QStringLiteral("Someone Else"));
    ASSERT_TRUE(wiring().openReview(id));
    MainForm& f = form();
    EXPECT_EQ(window->windowTitle(),
              QStringLiteral("QUELLIN Orvi - Ultrasound A-Scan - Review of 05 Dec 2026 16:31"));
    EXPECT_FALSE(wiring().fraReview->isHidden());
    EXPECT_EQ(wiring().lblReview->text(), QStringLiteral("Review of 05 Dec 2026 16:31"));
    // Each line gives the stored value and today's result; today's results equal version 1's,
    // since only version 2 was altered.
    EXPECT_EQ(wiring().reviewDifferences(),
              (QStringList{QStringLiteral("PC-IOL power: stored 99.99, now %1").arg(truePower),
                           QStringLiteral("PC-IOL table row 5 REF: stored -7.77, now %1")
                               .arg(reader()->load(id, 1)->lens[0].table[4].refraction)}));
    EXPECT_TRUE(
        wiring().lblReviewDiff->text().startsWith(QStringLiteral("Recomputed today: 2 results differ")));
    // The window shows what was stored, the difference beside it.
    EXPECT_EQ(f.lbl[8]->text(), QStringLiteral("99.99"));
    EXPECT_EQ(f.txtFld[0]->text(), QStringLiteral("Ann Lee"));
    // The trace cell shows the stored trace as text, or the stored dataText when no trace bytes
    // were kept.
    EXPECT_EQ(f.fgBR->textMatrix(1, 5), altered.readings[0].trace.isEmpty()
                                            ? altered.readings[0].dataText
                                            : traceText(altered.readings[0].trace));
    EXPECT_FALSE(f.fgBR->textMatrix(1, 5).isEmpty());
    // Scanning and freezing are disabled while a stored examination is reviewed.
    EXPECT_FALSE(f.cmdStartComm->isEnabled());
    EXPECT_FALSE(f.cmdFREEZEDE->isEnabled());

    // "Report" makes the stored examination's report and files nothing new.
    QTest::mouseClick(wiring().cmdReviewReport, Qt::LeftButton);
    ASSERT_TRUE(reportViewer() && reportViewer()->isVisible());
    EXPECT_TRUE(shown(*reportViewer()->DHTMLEdit1).contains(QStringLiteral("99.99")));
    // Still two versions: the review's report filed nothing.
    EXPECT_EQ(reader()->versions(id)->size(), 2u);

    // "New examination": the same patient, an empty sheet, scanning back.
    QTest::mouseClick(wiring().cmdNewExamination, Qt::LeftButton);
    EXPECT_FALSE(wiring().inReview());
    EXPECT_TRUE(wiring().fraReview->isHidden());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("QUELLIN Orvi - Ultrasound A-Scan"));
    EXPECT_EQ(f.txtFld[0]->text(), QStringLiteral("Ann Lee"));
    EXPECT_EQ(f.txtFld[1]->text(), QStringLiteral("P-0042"));
    EXPECT_EQ(f.fgBR->textMatrix(1, 4), QString());
    EXPECT_EQ(f.txtFld[3]->text(), QString());
    EXPECT_TRUE(f.cmdStartComm->isEnabled());
    fillExamination(QStringLiteral("Ann Lee"), Qt::white);
    generate();
    // The next generation makes a second examination, not a third version of the reviewed one.
    EXPECT_EQ(all().size(), 2u);
    EXPECT_TRUE(ui.messages.empty()) << ui.texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(ArchiveWindow, ReviewShowsTheLensEachSideRecordedAndComputesWithTheStoredConstants) {
    // The catalogue is filled through a separate connection to the same archive file the window
    // uses.
    const auto catalogueArchive = reader();
    LensCatalogue catalogue(*catalogueArchive);
    CatalogueLens oneP;
    oneP.manufacturer = QStringLiteral("Maker");
    oneP.model = QStringLiteral("One-piece 1");
    oneP.aConst = 118.4;
    oneP.surgeonFactor = 1.45;
    oneP.pacd = 5.64;
    oneP.a0 = 1.0;
    oneP.a1 = 0.4;
    oneP.a2 = 0.1;
    CatalogueLens claw = oneP;
    claw.model = QStringLiteral("Claw");
    claw.position = QStringLiteral("AC");
    claw.aConst = 115.3;
    claw.pacd = 3.9;
    const std::optional<qint64> onePiece = catalogue.add(oneP);
    ASSERT_TRUE(onePiece && catalogue.add(claw));
    MainForm& f = form();
    QComboBox* pcLens = window->findChild<QComboBox*>(QStringLiteral("cmbLens(0)"));
    QComboBox* acLens = window->findChild<QComboBox*>(QStringLiteral("cmbLens(1)"));
    ASSERT_TRUE(pcLens && acLens);
    // setCurrentIndex alone does not emit activated, which Qt sends only for user choices, so it
    // is emitted by hand; a failed ASSERT here returns from the lambda only.
    auto choose = [](QComboBox* c, const char* text) {
        const int i = c->findText(QString::fromLatin1(text));
        ASSERT_GE(i, 0) << text;
        c->setCurrentIndex(i);
        emit c->activated(i);
    };

    fillExamination(QStringLiteral("Ann Lee"), Qt::white);
    f.cmdCommand1->click(); // sample traces in rows 1 and 2
    // The formula is set first and refreshLensChoice run, so the lens boxes offer the catalogue
    // lenses for it.
    f.cmbFld[5]->setCurrentText(QStringLiteral("Haigis"));
    refreshLensChoice(f);
    choose(pcLens, "Maker One-piece 1");
    choose(acLens, "Maker Claw");
    // Each side's boxes hold the lens's constants, and the examination names both lenses.
    EXPECT_EQ(f.txtFld[11]->text(), QStringLiteral("5.64"));
    EXPECT_EQ(f.txtFld[14]->text(), QStringLiteral("3.9"));
    generate();
    const QString id = all().front().id;
    const auto first = reader()->load(id);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->lens[0].lensModel, QStringLiteral("Maker One-piece 1"));
    EXPECT_EQ(first->lens[1].lensModel, QStringLiteral("Maker Claw"));
    EXPECT_EQ(first->lens[0].acdConst, QStringLiteral("5.64"));

    // A key typed into the AC-IOL's surgeon factor: its constants are the operator's own now.
    f.txtFld[13]->setFocus();
    QTest::keyClick(f.txtFld[13], Qt::Key_Backspace);
    txtFld_Validate(f, 13);
    EXPECT_EQ(acLens->currentText(), QStringLiteral("(constants typed)"));
    generate();
    const auto stored = reader()->load(id);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->version, 2);
    EXPECT_EQ(stored->lens[0].lensModel, QStringLiteral("Maker One-piece 1"));
    EXPECT_EQ(stored->lens[1].lensModel, QStringLiteral("constants typed"));
    // The PC lens is retired later; the examination still names it.
    ASSERT_TRUE(catalogue.setActive(*onePiece, false));

    // The window moves on to other constants, another AC lens and no axial length.
    choose(pcLens, "(constants typed)");
    f.txtFld[10]->setText(QStringLiteral("119"));
    txtFld_Validate(f, 10);
    choose(acLens, "Maker Claw");
    f.setALX(QStringLiteral("0.00"), QString());

    // Opening the review puts back each side's recorded lens choice and the stored constants,
    // 118.4 and 5.64, into the boxes.
    ASSERT_TRUE(wiring().openReview(id));
    EXPECT_EQ(pcLens->currentText(), QStringLiteral("Maker One-piece 1"));
    EXPECT_EQ(acLens->currentText(), QStringLiteral("(constants typed)"));
    EXPECT_EQ(captureExamination(f).lens[0].lensModel, QStringLiteral("Maker One-piece 1"));
    EXPECT_EQ(captureExamination(f).lens[1].lensModel, QStringLiteral("constants typed"));
    EXPECT_EQ(f.txtFld[10]->text(), QStringLiteral("118.4"));
    EXPECT_EQ(f.txtFld[11]->text(), QStringLiteral("5.64"));
    // Recomputed with the stored constants and the named lens's a0, a1, a2: the same results.
    EXPECT_TRUE(wiring().reviewDifferences().isEmpty())
        << wiring().reviewDifferences().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(wiring().lblReviewDiff->text(), QStringLiteral("Recomputed today: the same results."));
    EXPECT_EQ(f.lbl[8]->text(), stored->lens[0].power);

    // The chart shows the first stored reading under the axial length the formulas use.
    ASSERT_EQ(f.txtALX->text(), stored->axialLength);
    ASSERT_NE(stored->axialLength, QStringLiteral("0.00"));
    const QImage& chart = f.Picture1->image();
    auto drawn = [&](const QString& alx) {
        QImage image(chart.size(), chart.format());
        ChartRenderer r(screenChartColors());
        r.drawBackground(image);
        const std::vector<double> trace = parseStoredTrace(f.fgBR->textMatrix(1, 5), 501);
        r.drawTrace(image, trace.data(), int(trace.size()));
        r.drawCaption(image, alx);
        return image;
    };
    EXPECT_TRUE(chart == drawn(stored->axialLength)) << "ALX : " << stored->axialLength.toStdString();
    EXPECT_FALSE(chart == drawn(QStringLiteral("0.00")));
    saveScreenshot(window.get(), "archive-review.png");
    EXPECT_TRUE(ui.messages.empty()) << ui.texts().join(QLatin1Char('|')).toStdString();
}

// The archive window is driven from the keyboard: a name search opens a review, an ID search
// narrows the list, Escape closes it.
TEST_F(ArchiveWindow, ArchiveWindowFromTheKeyboard) {
    fillExamination(QStringLiteral("Zoë Ångström"), Qt::white);
    generate();
    const QString zoe = all().front().id;
    // Set before and after fillExamination, since it puts back its own ID, so the second
    // examination belongs to another patient.
    form().txtFld[1]->setText(QStringLiteral("P-0099"));
    fillExamination(QStringLiteral("Hans Müller"), Qt::white);
    form().txtFld[1]->setText(QStringLiteral("P-0099"));
    generate();

    EXPECT_EQ(form().cmdPatients->text(), QStringLiteral("&Patients\u2026"));
    QTest::mouseClick(form().cmdPatients, Qt::LeftButton);
    frmArchive* w = wiring().archiveWindow();
    ASSERT_TRUE(w && w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Patients"));
    EXPECT_EQ(w->focusWidget(), w->txtName);
    EXPECT_EQ(w->lstExams->topLevelItemCount(), 2);
    saveScreenshot(w, "archive-window.png");
    // An upper-case fragment without the accent still finds the accented name; Return reviews the
    // match and closes the window.
    QTest::keyClicks(w->txtName, QStringLiteral("ANGST"));
    QTest::keyClick(w->txtName, Qt::Key_Return);
    EXPECT_TRUE(wiring().inReview());
    EXPECT_EQ(form().txtFld[0]->text(), QStringLiteral("Zoë Ångström"));
    // The session's last stored examination becomes the one under review.
    EXPECT_EQ(window->archive().session().lastStored().id, zoe);
    EXPECT_FALSE(w->isVisible());

    QTest::mouseClick(form().cmdPatients, Qt::LeftButton);
    ASSERT_TRUE(w->isVisible());
    w->txtName->clear();
    w->txtId->setText(QStringLiteral("P-0099"));
    w->search();
    ASSERT_EQ(w->lstExams->topLevelItemCount(), 1);
    EXPECT_EQ(w->lstExams->topLevelItem(0)->text(1), QStringLiteral("Hans Müller"));
    QTest::keyClick(w->txtName, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
}

// A second eye is compared with the first eye's examination only within 180 days of it.
TEST_F(ArchiveWindow, SecondEyeIsCheckedAgainstTheFirstInTheWindowAndTheReport) {
    fillExamination(QStringLiteral("Ann Lee"), Qt::white, 23.40);
    generate();
    // Half a year and a day later the first eye no longer counts.
    const QDateTime firstDay = ui.clock;
    // 181 days after the first eye no comparison appears even though the axial lengths differ by
    // 0.60 mm.
    ui.clock = firstDay.addDays(181);
    ui.answerNext(MsgResult::Ok);
    form().cmdEye->click();
    fillExamination(QStringLiteral("Ann Lee"), Qt::white, 24.00);
    EXPECT_FALSE(form().lblChecks->text().contains(QStringLiteral("AL OS")))
        << form().lblChecks->text().toStdString();

    ui.messages.clear(); // the eye switch's question
    ui.clock = firstDay.addDays(180);
    // Entries typed by hand with no scan since start-up: the comparison still follows the ID.
    form().bPortOpened = false;
    emit form().txtFld[1]->editingFinished();
    ASSERT_TRUE(form().otherEye.has_value()) << form().lblChecks->text().toStdString();
    const QString line = form().lblChecks->text();
    // 24.00 − 23.40 = 0.60 mm, above the 0.30 mm limit, so the difference is flagged.
    EXPECT_TRUE(line.contains(QStringLiteral("AL OS\u2212OD 0.60 mm > 0.30"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("IOL OS\u2212OD"))) << line.toStdString();
    EXPECT_TRUE(form().txtALX->toolTip().contains(QStringLiteral("(OD 23.40 mm on 05 Dec 2026)")))
        << form().txtALX->toolTip().toStdString();
    generate();
    const QString report = readText(QStringLiteral("ascanReport.html"));
    // The report may carry the comparison with > escaped as &gt; or as is.
    EXPECT_TRUE(report.contains(QStringLiteral("0.60 mm &gt; 0.30")) ||
                report.contains(QStringLiteral("0.60 mm > 0.30")))
        << report.toStdString();
    EXPECT_TRUE(ui.messages.empty()) << ui.texts().join(QLatin1Char('|')).toStdString();

    // The next patient's ID typed over this one: until it is looked up (when the box is left),
    // nothing of Ann Lee's first eye is compared with the new patient, even when the pass runs
    // while the box still has the focus (a button pressed by its shortcut).
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QApplication::setActiveWindow(window.get());
    form().txtFld[1]->setFocus(Qt::TabFocusReason);
    form().txtFld[1]->selectAll();
    QTest::keyClicks(form().txtFld[1], QStringLiteral("P-0077"));
    ASSERT_TRUE(form().txtFld[1]->hasFocus());
    // animateClick releases the button after a short delay, hence the 300 ms wait; the ID box
    // still has focus while the calculation runs.
    form().cmdCalculate->animateClick();
    QTest::qWait(300);
    // The new ID has not been looked up yet, so the earlier patient's first eye is no longer
    // compared.
    EXPECT_FALSE(form().otherEye.has_value());
    EXPECT_FALSE(form().lblChecks->text().contains(QStringLiteral("OS\u2212OD")))
        << form().lblChecks->text().toStdString();
    EXPECT_FALSE(form().txtALX->toolTip().contains(QStringLiteral("OD 23.40 mm")))
        << form().txtALX->toolTip().toStdString();
}

} // namespace
} // namespace orvi::test
