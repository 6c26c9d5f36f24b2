// The tabular HTML report: defaults, the pages it writes (byte for byte), its messages, and how it
// hands the page to the browser or the spreadsheet program.
#include "htmlreport/htmlreport.h"
#include "reportfixture.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <functional>

namespace orvi::test {
namespace {

// Four headings that match the four columns of the Lens table and lensArray.
const QString kHeadings = QStringLiteral("Model,Power,Qty,Note");

// The rows of the Lens table, column first.
ReportArray lensArray() {
    // Each inner list is one column of five rows. The rows match makeLensTable, including the
    // null, the CRLF and the empty text, so a page built from this array equals one built from the
    // table.
    return {{"SA60AT", "MA60AC", "CZ70BD", "AR40e", QString::fromUtf8("\xc3\x9c-Lens")},
            {21.5, -2.25, 18.0, 23.75, 0.5},
            {4, 1, 12, 0, 2},
            {"stock", QVariant(), "A<B & \"C\"", "line one\r\nline two", ""}};
}

class HtmlReportTest : public ReportFixture {
  protected:
    // Keep these rows the same as lensArray's; AQueryModelAndAQueryGiveTheSamePage compares the
    // two pages byte for byte.
    void makeLensTable() {
        exec({"CREATE TABLE Lens (Model TEXT, Power REAL, Qty INTEGER, Note TEXT)",
              "INSERT INTO Lens VALUES ('SA60AT', 21.5, 4, 'stock')",
              "INSERT INTO Lens VALUES ('MA60AC', -2.25, 1, NULL)",
              "INSERT INTO Lens VALUES ('CZ70BD', 18, 12, 'A<B & \"C\"')",
              "INSERT INTO Lens VALUES ('AR40e', 23.75, 0, 'line one' || char(13, 10) || 'line two')",
              "INSERT INTO Lens VALUES ('\xc3\x9c-Lens', 0.5, 2, '')"});
    }
    QSqlQuery lensQuery() {
        QSqlQuery q(db());
        // Ordering by rowid fixes the row order the golden pages rely on. The query comes back
        // executed and not yet advanced.
        EXPECT_TRUE(q.exec("SELECT Model, Power, Qty, Note FROM Lens ORDER BY rowid"));
        return q;
    }
    QByteArray page(const HTMLReport& r) const { return readFile(r.reportFile()); }
    // The command line the recording UI is expected to show for a launch: program, a space, the
    // page.
    QString started(const HTMLReport& r, const QString& program) const {
        return program + QLatin1Char(' ') + r.reportFile();
    }
    // A good run launches the browser exactly once, sends no keys, shows no message, and turns the
    // busy cursor on and then off once.
    void expectOpenedInBrowser(const HTMLReport& r) const {
        ASSERT_EQ(ui.startedPrograms.size(), 1);
        EXPECT_EQ(ui.startedPrograms[0], started(r, kBrowser));
        EXPECT_TRUE(ui.sentKeys.isEmpty()) << "no keystrokes follow the browser";
        EXPECT_TRUE(ui.messages.empty()) << ui.texts().join('|').toStdString();
        EXPECT_EQ(ui.busyCursorSteps, (QList<bool>{true, false}));
    }
};

TEST_F(HtmlReportTest, ANewInstanceHasItsDefaults) {
    const HTMLReport r;
    EXPECT_EQ(r.CellPading(), "3");
    EXPECT_EQ(r.CellSpacing(), "0");
    EXPECT_EQ(r.Border(), "1");
    EXPECT_EQ(r.GridHeaderbackColor(), "#C0C0C0");
    EXPECT_EQ(r.Fontface(), "Arial");
    EXPECT_EQ(r.ReportFileName(), "HTMLRpt.html");
    // The default report path is the program folder, which the fixture points at a temporary
    // folder.
    EXPECT_EQ(r.ReportPath(), folder.path());
    EXPECT_EQ(r.PageTitle(), "HTML Report");
    EXPECT_EQ(r.ReportTitle(), "Sample HTML Report");
    EXPECT_TRUE(r.UnderLineRequired());
    EXPECT_FALSE(r.TotalRequired());
    EXPECT_EQ(r.RowCount(), 0);
    for (const QString& empty :
         {r.GridDetailbackColor(), r.ColumnWidth(), r.ColumnAlignment(), r.ColumnHeadings(),
          r.ReportSubTitle(), r.TableTextColor(), r.FooterString(), r.PageBackColor(), r.ColumnTotal()})
        EXPECT_TRUE(empty.isEmpty());
    // The report file is the report path joined with the file name.
    EXPECT_EQ(r.reportFile(), folder.file("HTMLRpt.html"));
}

TEST_F(HtmlReportTest, StoredOnlyPropertiesReadBackWhatWasStored) {
    HTMLReport r;
    r.setTotalRequired(true);
    r.setColumnTotal("Qty");
    r.setUnderLineRequired(false);
    EXPECT_TRUE(r.TotalRequired());
    EXPECT_EQ(r.ColumnTotal(), "Qty");
    EXPECT_FALSE(r.UnderLineRequired());
}

// Every text property reads back what its let stored, and no let touches another property.
TEST_F(HtmlReportTest, EachLetStoresOnlyItsOwnProperty) {
    struct Prop {
        const char* name;
        std::function<void(HTMLReport&, const QString&)> let;
        std::function<QString(const HTMLReport&)> get;
    };
#define ORVI_PROP(P)                                                                                         \
    Prop {                                                                                                   \
#P, [](HTMLReport & r, const QString& v) { r.P(v); }, [](const HTMLReport& r) { return r.P(); }      \
    }
    const Prop props[] = {
        ORVI_PROP(CellPading),          ORVI_PROP(CellSpacing),         ORVI_PROP(Border),
        ORVI_PROP(GridHeaderbackColor), ORVI_PROP(GridDetailbackColor), ORVI_PROP(ColumnWidth),
        ORVI_PROP(ColumnAlignment),     ORVI_PROP(ColumnHeadings),      ORVI_PROP(Fontface),
        ORVI_PROP(ReportFileName),      ORVI_PROP(ReportPath),          ORVI_PROP(PageTitle),
        ORVI_PROP(ReportTitle),         ORVI_PROP(ReportSubTitle),      ORVI_PROP(TableTextColor),
        ORVI_PROP(FooterString),        ORVI_PROP(PageBackColor),       ORVI_PROP(ColumnTotal)};
#undef ORVI_PROP
    // For each property, a fresh instance supplies the expected values of all the others, so a let
    // that changes a second property, or a getter that reads the wrong field, fails under the
    // trace of the property set.
    for (const Prop& changed : props) {
        SCOPED_TRACE(changed.name);
        const HTMLReport fresh;
        HTMLReport r;
        changed.let(r, QStringLiteral("x-value"));
        for (const Prop& p : props)
            EXPECT_EQ(p.get(r), &p == &changed ? QStringLiteral("x-value") : p.get(fresh)) << p.name;
    }
    HTMLReport r;
    // The bool properties also have let overloads that share the getter's name.
    r.UnderLineRequired(false);
    r.TotalRequired(true);
    EXPECT_FALSE(r.UnderLineRequired());
    EXPECT_TRUE(r.TotalRequired());
    r.setUnderLineRequired(true);
    EXPECT_TRUE(r.UnderLineRequired()) << "the Qt spelling is the same let";
}

TEST_F(HtmlReportTest, WithoutHeadingsNothingIsWrittenAndTheMessageSaysWhy) {
    makeLensTable();
    HTMLReport r;
    r.setReportsource(1);
    QSqlQuery q = lensQuery();
    // Both generators check the headings first: no file is written, nothing is started, and not
    // even the busy cursor appears.
    EXPECT_FALSE(r.GenerateHTMLReport(q));
    EXPECT_FALSE(r.GenerateHTMLReportGrp(q, false, {}, "Model"));
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].text, "Column Header details not mentioned!");
    EXPECT_EQ(ui.messages[0].title, "HTML Report");
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Information);
    EXPECT_FALSE(QFile::exists(r.reportFile()));
    EXPECT_TRUE(ui.startedPrograms.isEmpty());
    EXPECT_TRUE(ui.busyCursorSteps.isEmpty());
}

// Golden page 1: a query with the defaults; alternating rows, nulls, escaping, line breaks.
TEST_F(HtmlReportTest, PlainTableFromAQuery) {
    makeLensTable();
    HTMLReport r;
    // The let form with the getter's name, which EachLetStoresOnlyItsOwnProperty shows is the same
    // as setReportsource.
    r.Reportsource(1);
    r.ColumnHeadings(kHeadings);
    QSqlQuery q = lensQuery();
    ASSERT_TRUE(r.GenerateHTMLReport(q));
    // RowCount holds the last row's index, so five rows give 4 and no rows give -1.
    EXPECT_EQ(r.RowCount(), 4) << "five rows";
    // Compares with the golden file; ORVI_UPDATE_GOLDEN=1 rewrites it instead.
    expectGolden("plain.html", page(r));
    expectOpenedInBrowser(r);
}

// Golden page 2: an array with widths, alignments, picked-out rows, colours and totals.
TEST_F(HtmlReportTest, PickedOutRowsAndTotalsFromAnArray) {
    HTMLReport r;
    r.setColumnHeadings(kHeadings);
    r.setColumnWidth("25%,25%,20%,30%");
    r.setColumnAlignment("left,right,right,left");
    r.setPageBackColor("#FFFFF0");
    r.setTableTextColor("#000080");
    r.setReportTitle("Lens stock");
    r.setReportSubTitle("Theatre 2 & recovery");
    r.setFooterString("Checked by O'Neil <pharmacy>");
    r.setUnderLineRequired(false);
    r.setPageTitle("Stock");
    r.setReportFileName("stock.html");
    // Totals are on for Power and Qty, the spreadsheet is off, and rows 2 and 4 are picked out.
    ASSERT_TRUE(r.GenerateHTMLReport(lensArray(), true, "Power,Qty", false, "2,4"));
    EXPECT_EQ(r.RowCount(), 4);
    expectGolden("picked_totals.html", page(r));
    expectOpenedInBrowser(r);
}

// Golden page 3: grouped by surgeon with group totals, from a query model.
TEST_F(HtmlReportTest, GroupedWithGroupTotals) {
    // Rows of the same surgeon are adjacent in rowid order, so each surgeon forms one group. The
    // NULL date and length and the "&" in a name test blanks and escaping inside groups.
    exec({"CREATE TABLE Exams (Surgeon TEXT, Date TEXT, Eye TEXT, AL REAL)",
          "INSERT INTO Exams VALUES ('Dr. Abe', '2024-03-05', 'OD', 23.45)",
          "INSERT INTO Exams VALUES ('Dr. Abe', '2024-03-06', 'OS', 23.61)",
          "INSERT INTO Exams VALUES ('Dr. Berg', '2024-04-11', 'OD', 24.02)",
          "INSERT INTO Exams VALUES ('Dr. Berg', NULL, 'OS', NULL)",
          "INSERT INTO Exams VALUES ('Dr. Cole & Co', '2024-05-01', '', 22.9)"});
    QSqlQueryModel model;
    model.setQuery("SELECT Surgeon, Date, Eye, AL FROM Exams ORDER BY rowid", db());
    HTMLReport r;
    r.setReportsource(1);
    r.setColumnHeadings("Surgeon,Date,Eye,AL");
    // The upper-case "RIGHT" is passed as given; the golden page records what it turns into.
    r.setColumnAlignment("left,left,center,RIGHT");
    r.setReportTitle("Axial lengths by surgeon");
    // Totals are on for AL, grouped on the Surgeon column; a group total follows each surgeon.
    ASSERT_TRUE(r.GenerateHTMLReportGrp(model, true, "AL", "Surgeon"));
    EXPECT_EQ(r.RowCount(), 4);
    expectGolden("grouped.html", page(r));
    expectOpenedInBrowser(r);
}

// Golden page 4: the special columns, two lists of picked-out rows, no widths but alignments.
TEST_F(HtmlReportTest, SpecialColumns) {
    // Five columns of four rows. The date columns mix text, Qt date values, text that is no date,
    // and nulls; the numeric columns mix text, fractions, zero, negatives and nulls.
    const ReportArray data = {
        {"Lens A", "Lens B", "Lens C", "Lens D"},
        {"2024-01-15", QDate(2023, 12, 1), "soon", QVariant()},
        {"2024-01-15 09:30:00", QDateTime(QDate(2023, 12, 1), QTime(14, 5)), QVariant(), "bad"},
        {"3", 2.6, QVariant(), 7},
        {10.5, 0, -1.25, 4},
    };
    HTMLReport r;
    r.setColumnHeadings("Item,Release Date,Date & Time,Qty,Cl. Stock");
    r.setColumnAlignment("left,center,center,right,right");
    r.setGridDetailbackColor("#FFFFFF");
    // The last two arguments are the two lists of picked-out rows.
    ASSERT_TRUE(r.GenerateHTMLReportTest(data, true, "Qty,Cl. Stock", false, "1", "3"));
    // Four rows give a last index of 3.
    EXPECT_EQ(r.RowCount(), 3);
    expectGolden("special.html", page(r));
    expectOpenedInBrowser(r);
}

// Pages written by hand from the markup rules, never by the generator (ORVI_UPDATE_GOLDEN leaves
// them alone), so a fault in the generator cannot write its own expectation.
class HandWrittenPages : public HtmlReportTest {
  protected:
    // An empty file counts as missing. Comparing as std::string prints both pages in full when
    // they differ.
    void expectPage(const char* name, const HTMLReport& r) const {
        const QString path = QStringLiteral(ORVI_HANDWRITTEN_DIR "/") + QLatin1String(name);
        const QByteArray expected = readFile(path);
        ASSERT_FALSE(expected.isEmpty()) << "missing page " << path.toStdString();
        EXPECT_EQ(expected.toStdString(), page(r).toStdString())
            << "page differs from " << path.toStdString();
    }
};

// The defaults: alternating rows, a null, escaping, a character outside ASCII, a line break.
TEST_F(HandWrittenPages, Plain) {
    HTMLReport r;
    r.setColumnHeadings("Model,Qty");
    // Three rows of two columns: plain text, text to escape and a non-ASCII character in the
    // first; a number, a null and a CRLF in the second.
    const ReportArray data = {{"SA60AT", "A<B", QString::fromUtf8("\xc3\x9c")},
                              {4, QVariant(), "line one\r\nline two"}};
    ASSERT_TRUE(r.GenerateHTMLReport(data));
    expectPage("plain.html", r);
}

// Widths, alignments and a text colour; a picked-out row; totals of two columns.
TEST_F(HandWrittenPages, TotalsWithWidths) {
    HTMLReport r;
    r.setColumnHeadings("Item,Qty,Price");
    r.setColumnWidth("40%,30%,30%");
    r.setColumnAlignment("left,right,right");
    r.setTableTextColor("#000080");
    r.setReportTitle("Stock");
    r.setFooterString("O'Neil & Co");
    // Qty totals 4 + 2 = 6.00. Price totals 10.5 + 3.25 = 13.75, with the text "3.25" counted as
    // its number.
    const ReportArray data = {{"Lens", "Cap"}, {4, 2}, {10.5, "3.25"}};
    ASSERT_TRUE(r.GenerateHTMLReport(data, true, "Qty,Price", false, "2"));
    expectPage("totals_widths.html", r);
}

// A property quoted in an attribute is escaped like the text, so a quote in it cannot end the
// attribute and start another.
TEST_F(HtmlReportTest, PropertiesInAttributesCannotBreakOutOfTheirQuotes) {
    HTMLReport r;
    r.setColumnHeadings("Model");
    // Each value holds a double quote that, left unescaped, would end its attribute and add a new
    // attribute or tag.
    r.setFontface("Arial\" onmouseover=\"x()");
    r.setPageBackColor("#FFF\"><script>");
    r.setColumnWidth("50%\"");
    ASSERT_TRUE(r.GenerateHTMLReport(ReportArray{{"SA60AT"}}));
    const QByteArray p = page(r);
    EXPECT_FALSE(p.contains("onmouseover=\"")) << p.toStdString();
    EXPECT_FALSE(p.contains("<script>"));
    // The quote and the angle brackets come out as entities inside the still-quoted attribute.
    EXPECT_TRUE(p.contains("<body bgcolor= \"#FFF&quot;&gt;&lt;script&gt;\">"));
    EXPECT_TRUE(p.contains("font-family:VerdanaArial&quot; onmouseover=&quot;x()\">"));
    EXPECT_TRUE(p.contains("<td width=\"50%&quot;\">"));
}

TEST_F(HtmlReportTest, AQueryModelAndAQueryGiveTheSamePage) {
    makeLensTable();
    HTMLReport r;
    r.setReportsource(1);
    r.setColumnHeadings(kHeadings);
    QSqlQuery q = lensQuery();
    // Note is totalled as well, so its text cells take the totals path. Only the NULL note comes
    // out as the blank cell.
    ASSERT_TRUE(r.GenerateHTMLReport(q, true, "Power,Note"));
    const QByteArray fromQuery = page(r);
    EXPECT_EQ(fromQuery.count(" &nbsp; "), 1) << "only the NULL is blank; an empty text totals as 0.00";
    QSqlQueryModel model;
    model.setQuery("SELECT Model, Power, Qty, Note FROM Lens ORDER BY rowid", db());
    // A query model over the same SELECT must give the same bytes as the query.
    ASSERT_TRUE(r.GenerateHTMLReport(model, true, "Power,Note"));
    EXPECT_EQ(page(r), fromQuery);
    // An array needs source 0; under source 1 it is refused, as one of the failure cases shows.
    r.setReportsource(0);
    ASSERT_TRUE(r.GenerateHTMLReport(lensArray(), true, "Power,Note"));
    EXPECT_EQ(page(r), fromQuery) << "the array of the same rows";
}

TEST_F(HtmlReportTest, AnEmptyQueryGivesAnEmptyTable) {
    makeLensTable();
    HTMLReport r;
    r.setReportsource(1);
    r.setColumnHeadings(kHeadings);
    QSqlQuery q(db());
    ASSERT_TRUE(q.exec("SELECT Model, Power, Qty, Note FROM Lens WHERE Qty > 100"));
    // A query with no rows still produces a page and opens it.
    ASSERT_TRUE(r.GenerateHTMLReport(q, true, "Qty"));
    EXPECT_EQ(r.RowCount(), -1);
    const QByteArray html = page(r);
    EXPECT_FALSE(html.contains("<tr><td bgcolor=\"#DAFEF0\""));
    // With nothing to total, the totals cell holds two spaces and no number.
    EXPECT_TRUE(html.contains("bgcolor ='#FFE6E6'><font face=\"Arial\"size=\"2\" color=\"\"><b>  </b>"))
        << "nothing to total leaves the totals cell blank";
    EXPECT_FALSE(html.contains("0.00"));
    expectOpenedInBrowser(r);
}

// The totals row shows a total only when it is above zero; zero and below are two blanks, in the
// grand total as in the total of each group.
struct TotalCase {
    const char* what;
    QList<QVariant> amounts;
    const char* shown;
};

// Each case puts every amount in the single group "Stock", so the group total and the grand total
// are the same sum. 0.004 is above zero yet is shown as 0.00; text with no number counts as zero.
TEST_F(HtmlReportTest, OnlyTotalsAboveZeroAreShown) {
    const TotalCase cases[] = {
        {"positive", {1.25, 2, "3.5"}, "6.75"},
        {"a small positive total", {0.004}, "0.00"},
        {"zero from amounts that cancel", {1.5, -1.5}, "  "},
        {"nothing but zeros", {0, "0.00"}, "  "},
        {"negative", {-3, 1}, "  "},
        {"text with no number", {"n/a"}, "  "},
    };
    for (const TotalCase& c : cases) {
        SCOPED_TRACE(c.what);
        ReportArray data(2);
        for (const QVariant& a : c.amounts) {
            data[0] << "Stock";
            data[1] << a;
        }
        const QString cell = QStringLiteral("<font face=\"Arial\"size=\"2\" color=\"\"><b>%1</b></font></td>")
                                 .arg(QLatin1String(c.shown));
        HTMLReport r;
        r.setColumnHeadings("Group,Amount");
        ASSERT_TRUE(r.GenerateHTMLReport(data, true, "Amount"));
        QString html = QString::fromUtf8(page(r));
        // The grand-total cell of the ungrouped page quotes its colour with single quotes.
        EXPECT_TRUE(html.contains("<td align=\"\" bgcolor ='#FFE6E6'>" + cell)) << html.toStdString();

        // The same array grouped on its first column gives one group, so the group row and the
        // grand-total row show the same value.
        ASSERT_TRUE(r.GenerateHTMLReportGrp(data, true, "Amount", "Group"));
        html = QString::fromUtf8(page(r));
        EXPECT_TRUE(html.contains("<td align=\"\" bgcolor =\"#D9ECFF\">" + cell)) << "group total";
        EXPECT_TRUE(html.contains("<td align=\"\" bgcolor =\"#FFE6E6\">" + cell)) << "grand total";
    }
}

// Every way a generation can fail shows the same message, leaves the previous page as it was
// and opens nothing.
struct FailureCase {
    const char* what;
    std::function<bool(HTMLReport&, QSqlDatabase)> run;
};

// Each case runs in a fresh fixture, with the seeded registry and windows.
class HtmlReportFailure : public HtmlReportTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HtmlReportFailure, ShowsTheMessageAndKeepsTheOldPage) {
    makeLensTable();
    HTMLReport r;
    r.setColumnHeadings(kHeadings);
    // The report file already holds "old page", so the test can see that a failed run leaves it
    // unchanged.
    QFile old(r.reportFile());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old page");
    old.close();

    EXPECT_FALSE(GetParam().run(r, db())) << GetParam().what;
    ASSERT_EQ(ui.messages.size(), 1u) << GetParam().what;
    EXPECT_EQ(ui.messages[0].text, "Some required parameters are missing");
    EXPECT_EQ(ui.messages[0].title, "HTML Report");
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Information);
    // The file keeps its earlier bytes after a failed generation.
    EXPECT_EQ(readFile(r.reportFile()), "old page") << GetParam().what;
    EXPECT_TRUE(ui.startedPrograms.isEmpty());
    // The busy cursor is shown and removed even when generation fails.
    EXPECT_EQ(ui.busyCursorSteps, (QList<bool>{true, false})) << "the hourglass always goes";
    // Hidden files are listed as well, so a leftover dot-file beside the page also fails the
    // check.
    EXPECT_EQ(QDir(folder.path()).entryList({"HTMLRpt*"}, QDir::Files | QDir::Hidden),
              QStringList{"HTMLRpt.html"})
        << "no temporary file is left behind";
}

// Removes the Note column, which leaves three columns for four headings.
ReportArray dropColumn(ReportArray a) {
    a.removeLast();
    return a;
}
// Qty loses its last entry and holds four values against five in every other column.
ReportArray shortColumn(ReportArray a) {
    a[2].removeLast();
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlReportFailure,
    ::testing::Values(FailureCase{"array with fewer columns than headings",
                                  [](HTMLReport& r, QSqlDatabase) {
                                      return r.GenerateHTMLReport(dropColumn(lensArray()));
                                  }},
                      FailureCase{"array with one column shorter than the rest",
                                  [](HTMLReport& r, QSqlDatabase) {
                                      return r.GenerateHTMLReport(shortColumn(lensArray()));
                                  }},
                      FailureCase{"query with fewer columns than headings",
                                  [](HTMLReport& r, QSqlDatabase db) {
                                      r.setReportsource(1);
                                      QSqlQuery q(db);
                                      // Two columns for four headings.
                                      q.exec("SELECT Model, Power FROM Lens");
                                      return r.GenerateHTMLReport(q);
                                  }},
                      FailureCase{"query that was never run",
                                  [](HTMLReport& r, QSqlDatabase db) {
                                      r.setReportsource(1);
                                      QSqlQuery q(db);
                                      // The query is never run, so it has no result to read.
                                      return r.GenerateHTMLReport(q);
                                  }},
                      FailureCase{"fewer widths than headings",
                                  [](HTMLReport& r, QSqlDatabase) {
                                      // Two widths for four headings.
                                      r.setColumnWidth("10%,10%");
                                      return r.GenerateHTMLReport(lensArray());
                                  }},
                      FailureCase{"fewer alignments than headings",
                                  [](HTMLReport& r, QSqlDatabase) {
                                      r.setColumnAlignment("left");
                                      // The grouped generator checks the alignment count as well.
                                      return r.GenerateHTMLReportGrp(lensArray(), false, {}, "Model");
                                  }},
                      FailureCase{"an array where a recordset is expected",
                                  [](HTMLReport& r, QSqlDatabase) {
                                      r.setReportsource(1);
                                      // Source 1 expects a query, so the array is refused.
                                      return r.GenerateHTMLReport(lensArray());
                                  }},
                      FailureCase{"a query where an array is expected",
                                  [](HTMLReport& r, QSqlDatabase db) {
                                      // The default source expects an array, so the query is
                                      // refused.
                                      QSqlQuery q(db);
                                      q.exec("SELECT Model, Power, Qty, Note FROM Lens");
                                      return r.GenerateHTMLReport(q);
                                  }},
                      FailureCase{"no data at all",
                                  [](HTMLReport& r, QSqlDatabase) { return r.GenerateHTMLReportTest(); }},
                      FailureCase{"a picked-out row that is no number", [](HTMLReport& r, QSqlDatabase) {
                                      // A row list entry that is not a number fails the run, even
                                      // though the "2" before it is valid.
                                      return r.GenerateHTMLReport(lensArray(), false, {}, false, "2,x");
                                  }}));

TEST_F(HtmlReportTest, AFolderThatCannotBeWrittenGivesTheMessage) {
    HTMLReport r;
    r.setColumnHeadings(kHeadings);
    // A folder that does not exist, so the page cannot be created.
    r.setReportPath(folder.file("no/such/folder"));
    EXPECT_FALSE(r.GenerateHTMLReport(lensArray()));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Some required parameters are missing");
    EXPECT_TRUE(ui.startedPrograms.isEmpty());
}

TEST_F(HtmlReportTest, TheSpreadsheetOptionStartsTheSpreadsheetProgram) {
    HTMLReport r;
    r.setColumnHeadings(kHeadings);
    // The fourth argument picks the spreadsheet program instead of the browser.
    ASSERT_TRUE(r.GenerateHTMLReport(lensArray(), false, {}, true));
    EXPECT_EQ(ui.startedPrograms, QStringList{started(r, kSpreadsheet)});
}

TEST_F(HtmlReportTest, WithoutABrowserThePageIsWrittenButNothingOpens) {
    MemoryRegistry empty; // replaces the seeded one for this test
    HTMLReport r;
    r.setColumnHeadings(kHeadings);
    // The page is written, but the call still reports false. Two messages appear in order: the
    // trace from the browser lookup, then the general one.
    EXPECT_FALSE(r.GenerateHTMLReport(lensArray()));
    EXPECT_EQ(ui.texts(),
              (QStringList{"Invalid procedure call or argument\r\nin Orvi.modHTML.sGetIEPath at line 0",
                           "Some required parameters are missing"}));
    EXPECT_TRUE(QFile::exists(r.reportFile()));
    EXPECT_TRUE(ui.startedPrograms.isEmpty());
}

TEST_F(HtmlReportTest, OlderBrowserWindowsAreClosedFirst) {
    HTMLReport r;
    r.setColumnHeadings(kHeadings);
    r.setPageTitle("Stock");
    // The offline window goes after one request and the other after two, so the expected count is
    // 1 + 2 = 3.
    windows.open("Stock - Microsoft Internet Explorer - [Working OffLine]", 1);
    windows.open("Stock - Microsoft Internet Explorer", 2);
    ASSERT_TRUE(r.GenerateHTMLReport(lensArray()));
    EXPECT_EQ(windows.requests, 3) << "the offline window once, the other until it went";
    EXPECT_EQ(windows.findTopLevelWindow("Stock - Microsoft Internet Explorer"), 0u);
    EXPECT_EQ(ui.startedPrograms.size(), 1);
}

TEST_F(HtmlReportTest, AWindowThatWillNotCloseIsAskedALimitedNumberOfTimes) {
    HTMLReport r;
    r.setColumnHeadings(kHeadings);
    // -1 means the window never goes. Its title is built from the default page title, "HTML
    // Report".
    windows.open("HTML Report - Microsoft Internet Explorer", -1);
    ASSERT_TRUE(r.GenerateHTMLReport(lensArray()));
    // Each close round makes one request, so a window that never goes is asked exactly
    // kMaxCloseRounds times.
    EXPECT_EQ(windows.requests, kMaxCloseRounds);
    EXPECT_EQ(ui.startedPrograms.size(), 1) << "the new page opens all the same";
}

} // namespace
} // namespace orvi::test
