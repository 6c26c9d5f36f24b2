// A generated page as a real browser reads it: headless Chromium loads it and hands back the
// document it built.
#include "htmlreport/htmlreport.h"
#include "reportfixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace orvi::test {
namespace {

// Checks the DOM a real browser builds from the page rather than the bytes written, so markup that
// a browser repairs, drops or moves out of the table shows up as wrong counts.
class ChromiumPage : public ReportFixture {
  protected:
    // Returns an empty string when no chromium is on the PATH or it does not finish, and the
    // caller's emptiness check then fails the test. A fresh profile folder per call keeps one
    // run's browser state out of the next, and it is removed once the process has ended.
    QString dumpDom(const QString& file) {
        const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        if (chromium.isEmpty()) return QString();
        QTemporaryDir profile;
        QProcess p;
        p.start(chromium,
                {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--user-data-dir=" + profile.path(), "--dump-dom", QUrl::fromLocalFile(file).toString()});
        // The run gets two minutes. On timeout the process is killed and briefly awaited so it is
        // reaped before QProcess goes out of scope, and a failure is recorded without aborting the
        // test.
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished(5000);
            ADD_FAILURE() << "chromium did not finish";
            return QString();
        }
        // Standard error is attached to the failure so a crash or a bad flag can be seen.
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }
};

TEST_F(ChromiumPage, TheBrowserSeesEveryRowAndTheTotals) {
    // dumpDom also checks for the executable, but skipping here marks the test as skipped instead
    // of failed.
    if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
        GTEST_SKIP() << "chromium is not installed";
    exec({"CREATE TABLE Lens (Model TEXT, Power REAL, Qty INTEGER, Note TEXT)",
          "INSERT INTO Lens VALUES ('SA60AT', 21.5, 4, 'a<b>')",
          "INSERT INTO Lens VALUES ('MA60AC', -2.25, 1, NULL)",
          "INSERT INTO Lens VALUES ('CZ70BD', 18, 12, 'x & y')",
          "INSERT INTO Lens VALUES ('AR40e', 23.75, 0, '')",
          "INSERT INTO Lens VALUES ('SN60WF', 0.5, 2, 'last')"});
    QSqlQuery q(db());
    ASSERT_TRUE(q.exec("SELECT Model, Power, Qty, Note FROM Lens"));
    HTMLReport r;
    // Source 1 expects a query. The failure cases show that under source 1 an array is refused,
    // and under the default a query is refused.
    r.setReportsource(1);
    r.setColumnHeadings("Model,Power,Qty,Note");
    r.setColumnWidth("30%,20%,20%,30%");
    r.setColumnAlignment("left,right,right,left");
    // Totals are on for Power and Qty, the spreadsheet is off, and row 3 is picked out. The
    // expected sums are 21.5 - 2.25 + 18 + 23.75 + 0.5 = 61.50 and 4 + 1 + 12 + 0 + 2 = 19.00.
    ASSERT_TRUE(r.GenerateHTMLReport(q, true, "Power,Qty", false, "3"));

    const QString dom = dumpDom(r.reportFile());
    ASSERT_FALSE(dom.isEmpty());
    EXPECT_EQ(dom.count(QRegularExpression("<tr[ >]")), 1 + 5 + 1) << "headings, five rows, totals";
    EXPECT_EQ(dom.count(QRegularExpression("<th[ >]")), 4);
    // The totals row has one cell per column, so six rows of four cells each.
    EXPECT_EQ(dom.count(QRegularExpression("<td[ >]")), 6 * 4) << "no cell lost to a broken tag";
    EXPECT_TRUE(dom.contains("<b>61.50</b>")) << "total power";
    EXPECT_TRUE(dom.contains("<b>19.00</b>")) << "total quantity";
    // The browser writes text back with its escapes, so an escaped "a<b>" comes back as entities
    // and never as a bold element.
    EXPECT_TRUE(dom.contains("a&lt;b&gt;")) << "cell text stays text";
    EXPECT_FALSE(dom.contains("<b>a<b>"));
    EXPECT_TRUE(dom.contains("width=\"30%\" align=\"left\" bgcolor=\"#FFE6E6\""))
        << "totals cell keeps width and alignment";

    // Alignments without widths: an uncoloured cell still opens as a cell, not as an unknown tag
    // whose text the browser would move out of the table.
    r.setColumnWidth(QString());
    // The first generation read the query to its end, so it is run again before the second page.
    ASSERT_TRUE(q.exec("SELECT Model, Power, Qty, Note FROM Lens"));
    // Totals are off this time, so the table has only the headings and the five data rows.
    ASSERT_TRUE(r.GenerateHTMLReport(q, false));
    const QString aligned = dumpDom(r.reportFile());
    ASSERT_FALSE(aligned.isEmpty());
    EXPECT_EQ(aligned.count(QRegularExpression("<tr[ >]")), 1 + 5);
    EXPECT_EQ(aligned.count(QRegularExpression("<td[ >]")), 5 * 4) << "every odd row keeps its cells";
    // The coloured rows carry a bgcolor beside their alignment, so only the two uncoloured rows
    // open their two right-aligned cells with the bare attribute: 2 × 2 = 4.
    EXPECT_EQ(aligned.count(QRegularExpression("<td align=\"right\">")), 2 * 2)
        << "two odd rows, two right columns";
}

} // namespace
} // namespace orvi::test
