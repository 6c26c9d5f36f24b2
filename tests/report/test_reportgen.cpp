// The report generator on the real window: files, names, escaping, the shipped template and the
// failures a clinic can meet.
#include "reportfixture.h"

#include <QDir>
#include <QImageReader>
#include <QRegularExpression>
#include <set>

namespace orvi::test {
namespace {

using ReportGenerator = ReportFixture;

// Fills an examination whose chart is green, generates, and checks what comes out. The filed base
// name upper-cases the typed patient name, keeps its space, and joins it to the eye ("OD") and the
// date with underscores.
TEST_F(ReportGenerator, WritesTheReportAndChartAndOpensTheViewer) {
    fillExamination(QStringLiteral("ann lee"), QColor(20, 160, 40));
    frmDhtml* viewer = generate();
    EXPECT_TRUE(ui.messages.empty()) << ui.texts().join('|').toStdString();
    EXPECT_EQ(sReportName, "ANN LEE_OD_05_Dec_2026");
    EXPECT_EQ(form().cmdGenerateReport->toolTip(), "Select to Generate Report/Save");

    const QString report = readText(QStringLiteral("ascanReport.html"));
    EXPECT_TRUE(report.contains(QStringLiteral(">ann lee</td>")));
    EXPECT_TRUE(report.contains(QStringLiteral(">05/Dec/2026</td>")));
    // The chart reaches the report through a relative path that climbs back out of report/chart to
    // a file beginning "ascanReport_", so the image resolves beside the report.
    EXPECT_TRUE(report.contains(QStringLiteral("<img src='report/chart/../../ascanReport_")));
    EXPECT_TRUE(report.contains(QStringLiteral("Operator / Doctor Name : A. Rao")));
    EXPECT_TRUE(report.contains(QStringLiteral("<meta charset='utf-8'>")));
    // Any "{name}" left in the page would be a template key that was never replaced.
    EXPECT_FALSE(report.contains(QRegularExpression(QStringLiteral("\\{[A-Za-z_0-9]+\\}"))))
        << "every key filled";
    // The two counts are equal only when every newline comes with a carriage return before it.
    EXPECT_EQ(report.count(QStringLiteral("\r\n")), report.count(QLatin1Char('\n'))) << "CR LF line ends";

    // The grids' columns, with the AC-IOL grid behind iol1 and the PC-IOL grid behind iol2.
    MainForm& f = form();
    // Row 5 is the middle lens power of each grid. The two must differ, or the order check below
    // could match the same text twice.
    const QString pcMiddle = f.fgIOL1[0]->textMatrix(5, 0), acMiddle = f.fgIOL1[1]->textMatrix(5, 0);
    ASSERT_NE(pcMiddle, acMiddle);
    const qsizetype pcAt =
        report.indexOf(QStringLiteral("<font size='2'>") + pcMiddle + QStringLiteral("</font>"));
    const qsizetype acAt =
        report.indexOf(QStringLiteral("<font size='2'>") + acMiddle + QStringLiteral("</font>"));
    EXPECT_GE(pcAt, 0);
    // Both indexes come from the same page, so a larger offset means that grid appears later in
    // the document.
    EXPECT_GT(acAt, pcAt) << "the template shows the PC-IOL (iol2) before the AC-IOL (iol1)";
    EXPECT_TRUE(report.contains(f.fgBR->textMatrix(11, 4)));
    EXPECT_TRUE(report.contains(QStringLiteral("<b>") + f.lbl[8]->text() + QStringLiteral(" D</b>")));

    // The chart is read back as a BMP. Its size must equal the on-screen picture, and the colour
    // handed to fillExamination must be at pixel (2,2).
    const QImage chart(file(QStringLiteral("Graph.bmp")), "BMP");
    EXPECT_EQ(chart.size(), f.Picture2->image().size());
    EXPECT_EQ(chart.pixelColor(2, 2), QColor(20, 160, 40));

    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->windowTitle(), "Print ?");
    EXPECT_EQ(viewer->sDocPath, file(QStringLiteral("ascanReport.html")));
    // The viewer opens on the written report and must show its text, not only hold its path.
    EXPECT_TRUE(shown(*viewer->wBrow).contains(QStringLiteral("ann lee")));
}

// Markup is typed into the name, the notes, the hospital and one grid cell. The page must hold
// only escaped text, and the viewer must decode it back to exactly what was typed.
TEST_F(ReportGenerator, TypedTextShowsExactlyAsTypedAndNeverBecomesMarkup) {
    const QString name = QStringLiteral("<script>alert(1)</script>");
    const QString notes = QStringLiteral("O'Brien & Sons <img src=x onerror=alert(2)>");
    fillExamination(name, Qt::white);
    form().txtFld[16]->setText(notes);
    form().txtHosp_Name->setText(QStringLiteral("<b>St. Lucy's</b>"));
    form().fgBR->setTextMatrix(3, 4, QStringLiteral("<i>23</i>"));
    frmDhtml* viewer = generate();

    const QString report = readText(QStringLiteral("ascanReport.html"));
    EXPECT_FALSE(report.contains(QStringLiteral("<script")));
    EXPECT_FALSE(report.contains(QStringLiteral("onerror=alert(2)>")));
    EXPECT_FALSE(report.contains(QStringLiteral("<i>23")));
    EXPECT_TRUE(report.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;")));
    // The apostrophe becomes a numeric entity and the ampersand becomes "&amp;", so no quoted
    // attribute can be closed early.
    EXPECT_TRUE(report.contains(QStringLiteral("O&#39;Brien &amp; Sons")));
    ASSERT_NE(viewer, nullptr);
    const QString text = shown(*viewer->wBrow);
    for (const QString& typed :
         {name, notes, QStringLiteral("<b>St. Lucy's</b>"), QStringLiteral("<i>23</i>")})
        EXPECT_TRUE(text.contains(typed)) << typed.toStdString();
}

TEST_F(ReportGenerator, CarriesTheValidationFindingsLine) {
    fillExamination(QStringLiteral("ann lee"), Qt::white);
    ASSERT_NE(form().lblChecks, nullptr);
    // The line mixes ">" with a Unicode minus sign; only the ">" is escaped.
    form().lblChecks->setText(QStringLiteral("Check: AL 27.02 mm > 26.60; K1\u2212K2 2.75 D > 2.50"));
    generate();
    const QString report = readText(QStringLiteral("ascanReport.html"));
    EXPECT_TRUE(
        report.contains(QStringLiteral("Check: AL 27.02 mm &gt; 26.60; K1\u2212K2 2.75 D &gt; 2.50")));

    // With the label empty, the "Check:" prefix must not appear at all, not even as an empty line.
    form().lblChecks->clear();
    generate();
    EXPECT_FALSE(readText(QStringLiteral("ascanReport.html")).contains(QStringLiteral("Check:")));
}

TEST_F(ReportGenerator, NamesInAnyScriptSurvive) {
    fillExamination(QStringLiteral("Zoë Ζωή 王芳"), Qt::white);
    frmDhtml* viewer = generate();
    EXPECT_TRUE(readText(QStringLiteral("ascanReport.html")).contains(QStringLiteral(">Zoë Ζωή 王芳</td>")));
    // Upper-casing follows Unicode, so the Greek letters change case, the accent stays, and the
    // Chinese characters are unchanged.
    EXPECT_EQ(sReportName, "ZOË ΖΩΉ 王芳_OD_05_Dec_2026");
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(shown(*viewer->wBrow).contains(QStringLiteral("Zoë Ζωή 王芳")));
}

// Without any readings the report still fills each column. The reading numbers list 1 to 10; an
// empty column holds ten empty values joined by nine " <br> ", so rows stay lined up.
TEST_F(ReportGenerator, WithoutReadingsEveryColumnKeepsItsPlace) {
    form().txtFld[0]->setText(QStringLiteral("x"));
    (void)generate();
    const QString report = readText(QStringLiteral("ascanReport.html"));
    EXPECT_TRUE(
        report.contains(QStringLiteral("<td align='center'>1 <br> 2 <br> 3 <br> 4 <br> 5 <br> 6 <br> 7 <br> "
                                       "8 <br> 9 <br> 10</td>")));
    EXPECT_TRUE(report.contains(QStringLiteral("<td align='center'>") + QStringLiteral(" <br> ").repeated(9) +
                                QStringLiteral("</td>")));
    EXPECT_TRUE(ui.messages.empty()) << ui.texts().join('|').toStdString();
}

TEST_F(ReportGenerator, AnEmptyChartStillGivesAValidBitmap) {
    // A zero-sized picture gives a null image. bitmapBytes must still return bytes, and the saved
    // file must read back as a non-null BMP.
    form().Picture2->resize(0, 0);
    EXPECT_FALSE(bitmapBytes(QImage()).isEmpty());
    (void)generate();
    EXPECT_TRUE(ui.messages.empty()) << ui.texts().join('|').toStdString();
    QImageReader reader(file(QStringLiteral("Graph.bmp")));
    EXPECT_EQ(reader.format(), "bmp");
    EXPECT_FALSE(reader.read().isNull());
}

// Each failure leaves the previous report, its chart and the viewer exactly as they were, and
// says what went wrong in the common error report.
TEST_F(ReportGenerator, FailuresAreReportedAndLeaveThePreviousReportWhole) {
    // A first good report is written, then the name and the chart both change. Any later write
    // would therefore show up as "second" or as a blue chart.
    fillExamination(QStringLiteral("first"), QColor(200, 0, 0));
    ASSERT_NE(generate(), nullptr);
    const QString firstReport = readText(QStringLiteral("ascanReport.html"));
    const QString firstChart = readText(QStringLiteral("Graph.bmp"));
    form().txtFld[0]->setText(QStringLiteral("second"));
    form().Picture2->image().fill(QColor(0, 0, 200));

    // Each case sets up its fault in arrange and restores the folder in undo. The message must
    // begin with the given prefix. reportSurvives is false where arrange itself deletes the
    // report.
    struct Failure {
        const char* what;
        std::function<void()> arrange, undo;
        const char* message;
        bool reportSurvives;
    };
    const QString templ = file(QStringLiteral("ascan.html")),
                  hidden = file(QStringLiteral("ascan.html.away"));
    const QString report = file(QStringLiteral("ascanReport.html"));
    const Failure failures[] = {
        {"missing template", [&] { QFile::rename(templ, hidden); }, [&] { QFile::rename(hidden, templ); },
         "The report template ", true},
        // A folder in the report's place cannot be replaced by a file, even by root.
        {"report not writable",
         [&] {
             // A directory with a child sits at the report's path, so writing the file must fail.
             QFile::remove(report);
             QDir().mkpath(report + QStringLiteral("/x"));
         },
         [&] { QDir(report).removeRecursively(); }, "The report ", false},
    };
    for (const Failure& c : failures) {
        SCOPED_TRACE(c.what);
        ui.messages.clear();
        c.arrange();
        form().cmdGenerateReport->click();
        // Each failure yields one message, ending with the common location suffix.
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_TRUE(ui.messages[0].text.startsWith(QString::fromLatin1(c.message)))
            << ui.messages[0].text.toStdString();
        EXPECT_TRUE(ui.messages[0].text.endsWith(
            QStringLiteral("\r\nin Orvi.frmPatn.cmdGenerateReport_Click at line 0")));
        if (c.reportSurvives) {
            EXPECT_EQ(readText(QStringLiteral("ascanReport.html")), firstReport);
        }
        // The viewer must still show the first report after the failed attempt.
        EXPECT_TRUE(shown(*reportViewer()->wBrow).contains(QStringLiteral("first")));
        c.undo();
    }
    // The chart and the report are written together or not at all.
    EXPECT_EQ(readText(QStringLiteral("Graph.bmp")), firstChart);
}

// A template saved by a Windows editor in its code page keeps its µ, é and € in the report, which
// is UTF-8 like every other.
TEST_F(ReportGenerator, ATemplateInTheWindowsCodePageKeepsItsCharacters) {
    fillExamination(QStringLiteral("Zoë"), Qt::white);
    QFile t(file(QStringLiteral("ascan.html")));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The bytes are raw code-page text, not UTF-8, and include the {spname} key between two quote
    // bytes. The expected output below shows how each byte must be read.
    t.write("<p>AL (\xb5m) Caf\xe9 \x80 \x93{spname}\x94</p>\r\n");
    t.close();
    (void)generate();
    EXPECT_TRUE(ui.messages.empty()) << ui.texts().join('|').toStdString();
    QFile r(file(QStringLiteral("ascanReport.html")));
    ASSERT_TRUE(r.open(QIODevice::ReadOnly));
    // The whole file is compared byte for byte: the key replaced by "Zoë", the CR LF kept, and
    // everything written as UTF-8.
    EXPECT_EQ(r.readAll(), QStringLiteral("<p>AL (µm) Café € “Zoë”</p>\r\n").toUtf8());
}

TEST_F(ReportGenerator, MissingTemplateWritesNothing) {
    QFile::remove(file(QStringLiteral("ascan.html")));
    form().cmdGenerateReport->click();
    ASSERT_EQ(ui.messages.size(), 1u);
    // The message names the template by its native-separator path.
    EXPECT_TRUE(ui.messages[0].text.contains(QDir::toNativeSeparators(file(QStringLiteral("ascan.html")))));
    // Neither the chart nor the report is created, and no viewer opens.
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("Graph.bmp"))));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("ascanReport.html"))));
    EXPECT_EQ(reportViewer(), nullptr);
}

// The shipped template: every key of the vocabulary, no comma, one key a line.
TEST(ShippedTemplate, UsesTheWholeVocabularyOneKeyALineAndNoComma) {
    QFile f(QStringLiteral(ORVI_TEMPLATE_PATH));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // No comma may appear anywhere in the template.
    EXPECT_FALSE(text.contains(QLatin1Char(',')));
    std::set<QString> used;
    static const QRegularExpression key(QStringLiteral("\\{([^{}]*)\\}"));
    // Distinct keys are gathered per line, so the same key twice on one line still counts as one.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        std::set<QString> onLine;
        for (auto it = key.globalMatch(line); it.hasNext();)
            onLine.insert(it.next().captured(1));
        EXPECT_LE(onLine.size(), 1u) << line.toStdString();
        used.insert(onLine.begin(), onLine.end());
    }
    std::set<QString> vocabulary;
    for (const ReportKey& k : reportKeys())
        vocabulary.insert(QString::fromLatin1(k.key));
    // The keys in use must equal the vocabulary exactly; an unused key or an unknown key both
    // fail.
    EXPECT_EQ(used, vocabulary);
}

struct NameCase {
    const char* typed;
    // The text as typed, then the expected file name of the filed copy.
    const char* file; // expected file name of the copy
};

class SafeCopyNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(SafeCopyNames, StayOneFileInTheProgramFolder) {
    // The folder object gives the program a temporary folder that is removed once the test ends.
    TempProgramFolder folder;
    const QString base =
        reportBaseName(QString::fromUtf8(GetParam().typed), QStringLiteral("OD"), QDate(2026, 12, 5));
    const QString path = namedCopyPath(base);
    EXPECT_TRUE(isInProgramFolder(path)) << path.toStdString();
    // The chart's versioned name, built from the same safe base, must also stay inside the program
    // folder.
    EXPECT_TRUE(isInProgramFolder(programFile(versionedChartName(safeFileBase(base), "chart"))));
    EXPECT_EQ(QFileInfo(path).fileName(), QString::fromUtf8(GetParam().file));
}

// Only leading dots are replaced. "../../etc/passwd" gives "___.._ETC_PASSWD": the two leading
// dots become "__", each slash becomes "_", and the inner ".." is kept. ".." alone gives "__" plus
// the "_OD" joint, which makes "___OD".
INSTANTIATE_TEST_SUITE_P(Names, SafeCopyNames,
                         ::testing::Values(NameCase{"abc", "ABC_OD_05_Dec_2026.htm"},
                                           NameCase{"../../etc/passwd",
                                                    "___.._ETC_PASSWD_OD_05_Dec_2026.htm"},
                                           NameCase{"a/b\\c", "A_B_C_OD_05_Dec_2026.htm"},
                                           NameCase{"con:?*<>|\"x\"", "CON_______X__OD_05_Dec_2026.htm"},
                                           NameCase{".hidden", "_HIDDEN_OD_05_Dec_2026.htm"},
                                           NameCase{"..", "___OD_05_Dec_2026.htm"},
                                           NameCase{"tab\there", "TAB_HERE_OD_05_Dec_2026.htm"},
                                           NameCase{"Ζωή", "ΖΩΉ_OD_05_Dec_2026.htm"}));

TEST(SafeCopyNames, NeverEmptyAndLeadingDotsOnly) {
    // An empty base becomes "_". In "...a.b" the three leading dots become "___" and the later dot
    // is kept.
    EXPECT_EQ(safeFileBase(QString()), "_");
    EXPECT_EQ(safeFileBase(QStringLiteral("...a.b")), "___a.b");
    EXPECT_FALSE(isInProgramFolder(QStringLiteral("/tmp/elsewhere.htm")));
}

} // namespace
} // namespace orvi::test

namespace orvi::test {
namespace {

// The two dates a report prints in the user's locale: the report's date with the locale's own
// separator (a locale without one, such as the C locale of a fresh machine, keeps "/"), and the
// filed copy's base name with underscores. A month abbreviation's own dot ("Dez.", "déc.") is
// dropped, so no separator follows a dot.
struct DateCase {
    // The locale name passed to QLocale, then the expected report date and base name.
    const char* locale;
    const char* reportDate;
    const char* baseName;
};

class ReportDates : public ::testing::TestWithParam<DateCase> {
  protected:
    void TearDown() override { QLocale::setDefault(saved); }
    // A default-constructed QLocale copies the current default, and TearDown puts it back so later
    // tests see the locale they started with.
    QLocale saved;
};

TEST_P(ReportDates, FollowTheUsersLocale) {
    // The default locale is changed only for this case.
    QLocale::setDefault(QLocale(QString::fromLatin1(GetParam().locale)));
    const QDate day(2026, 12, 5);
    EXPECT_EQ(reportDate(day), QString::fromUtf8(GetParam().reportDate));
    EXPECT_EQ(reportBaseName(QStringLiteral("abc"), QStringLiteral("OS"), day),
              QString::fromUtf8(GetParam().baseName));
}

// Each case is named by its locale string, such as "de_DE". These names hold only letters and
// underscores, which test names accept.
INSTANTIATE_TEST_SUITE_P(Locales, ReportDates,
                         ::testing::Values(DateCase{"C", "05/Dec/2026", "ABC_OS_05_Dec_2026"},
                                           DateCase{"en_US", "05/Dec/2026", "ABC_OS_05_Dec_2026"},
                                           DateCase{"en_GB", "05/Dec/2026", "ABC_OS_05_Dec_2026"},
                                           DateCase{"de_DE", "05.Dez.2026", "ABC_OS_05_Dez_2026"},
                                           DateCase{"sv_SE", "05-dec-2026", "ABC_OS_05_dec_2026"},
                                           DateCase{"fr_FR", "05/déc/2026", "ABC_OS_05_déc_2026"}),
                         [](const ::testing::TestParamInfo<DateCase>& info) {
                             return std::string(info.param.locale);
                         });

TEST_F(ReportGenerator, NamesTheCurrentFormulaAndComparesEveryFormula) {
    fillExamination(QStringLiteral("ann lee"), Qt::white);
    MainForm& f = form();
    // Per the comment on this line, changing the combo's current text runs the calculation. The
    // power label must then no longer read "00.00".
    f.cmbFld[5]->setCurrentText(QStringLiteral("Haigis")); // the list's choice runs the pass
    ASSERT_EQ(f.cmbFld[5]->currentText(), "Haigis");
    ASSERT_NE(f.lbl[8]->text(), "00.00");
    generate();
    const QString report = readText(QStringLiteral("ascanReport.html"));
    EXPECT_TRUE(ui.messages.empty()) << ui.texts().join('|').toStdString();
    // The formula in use is printed in bold.
    EXPECT_TRUE(report.contains(QStringLiteral("<td><b>Haigis</b></td>")));
    for (const char* lens : {"PC-IOL", "AC-IOL"})
        EXPECT_TRUE(report.contains(QStringLiteral("Formulas side by side: %1").arg(QLatin1String(lens))))
            << lens;
    // The formula in use is marked, with the power its frame shows.
    EXPECT_TRUE(report.contains(
        QStringLiteral("<td><b>Haigis (in use)</b></td><td><b>%1</b></td>").arg(f.lbl[8]->text())));
    // A formula that is not in use appears without bold.
    EXPECT_TRUE(report.contains(QStringLiteral("<td>Hoffer Q</td>")));
    // The comparison table also carries a spread line.
    EXPECT_TRUE(report.contains(QStringLiteral("Spread: ")));
}

} // namespace
} // namespace orvi::test
