#pragma once
// A table of data (a query over a database, or a two-dimensional array) written as an HTML page
// with a title, a sub-title, a heading row, alternating row colours, optional totals and a footer,
// then opened in the web browser or the spreadsheet program. Problems are told to the user in a
// message box titled "HTML Report"; the generators also return whether a page was opened.
#include <QList>
#include <QString>
#include <QVariant>
#include <variant>

class QSqlQuery;
class QSqlQueryModel;

namespace orvi {

// Column index first, row index second, as a recordset's rows are fetched into an array.
using ReportArray = QList<QList<QVariant>>;

// The data of one report: a query (read from its current row on), a query model, or an array.
// Which of them the generator expects is set by HTMLReport::setReportsource.
class ReportSource {
  public:
    ReportSource() = default;
    ReportSource(QSqlQuery& query) : m_data(&query) {}
    ReportSource(const QSqlQueryModel& model) : m_data(&model) {}
    ReportSource(ReportArray array) : m_data(std::move(array)) {}

    [[nodiscard]] bool isRecordset() const {
        return std::holds_alternative<QSqlQuery*>(m_data) ||
               std::holds_alternative<const QSqlQueryModel*>(m_data);
    }
    // The data as an array; false when there is none or it cannot be read.
    [[nodiscard]] bool rows(ReportArray& out, int& columns) const;

  private:
    std::variant<std::monostate, QSqlQuery*, const QSqlQueryModel*, ReportArray> m_data;
};

inline constexpr const char* kHtmlReportTitle = "HTML Report";
inline constexpr const char* kMsgNoHeadings = "Column Header details not mentioned!";
inline constexpr const char* kMsgParamsMissing = "Some required parameters are missing";
// The browser's titles for a page it shows; a window with one of them holds an older copy.
inline constexpr const char* kBrowserTitleOffline = " - Microsoft Internet Explorer - [Working OffLine]";
inline constexpr const char* kBrowserTitle = " - Microsoft Internet Explorer";
// A browser window that will not close stops being asked after this many rounds.
inline constexpr int kMaxCloseRounds = 4;

class HTMLReport {
  public:
    HTMLReport();

    [[nodiscard]] QString CellPading() const { return m_strCellPading; }
    void setCellPading(const QString& v) { m_strCellPading = v; }
    [[nodiscard]] QString CellSpacing() const { return m_strCellSpacing; }
    void setCellSpacing(const QString& v) { m_strCellSpacing = v; }
    [[nodiscard]] QString Border() const { return m_strBorder; }
    void setBorder(const QString& v) { m_strBorder = v; }
    [[nodiscard]] QString GridHeaderbackColor() const { return m_strGridHeaderbackColor; }
    void setGridHeaderbackColor(const QString& v) { m_strGridHeaderbackColor = v; }
    [[nodiscard]] QString GridDetailbackColor() const { return m_strGridDetailbackColor; }
    void setGridDetailbackColor(const QString& v) { m_strGridDetailbackColor = v; }
    [[nodiscard]] QString ColumnWidth() const { return m_strColumnWidth; }
    void setColumnWidth(const QString& v) { m_strColumnWidth = v; }
    [[nodiscard]] QString ColumnAlignment() const { return m_strColumnAlignment; }
    void setColumnAlignment(const QString& v) { m_strColumnAlignment = v; }
    [[nodiscard]] QString ColumnHeadings() const { return m_strColumnHeadings; }
    void setColumnHeadings(const QString& v) { m_strColumnHeadings = v; }
    [[nodiscard]] QString Fontface() const { return m_strFontface; }
    void setFontface(const QString& v) { m_strFontface = v; }
    [[nodiscard]] QString ReportFileName() const { return m_strReportFileName; }
    void setReportFileName(const QString& v) { m_strReportFileName = v; }
    [[nodiscard]] QString ReportPath() const { return m_strReportPath; }
    void setReportPath(const QString& v) { m_strReportPath = v; }
    [[nodiscard]] QString PageTitle() const { return m_strPageTitle; }
    void setPageTitle(const QString& v) { m_strPageTitle = v; }
    [[nodiscard]] QString ReportTitle() const { return m_strReportTitle; }
    void setReportTitle(const QString& v) { m_strReportTitle = v; }
    [[nodiscard]] QString ReportSubTitle() const { return m_strReportSubTitle; }
    void setReportSubTitle(const QString& v) { m_strReportSubTitle = v; }
    [[nodiscard]] QString TableTextColor() const { return m_strTableTextColor; }
    void setTableTextColor(const QString& v) { m_strTableTextColor = v; }
    [[nodiscard]] bool UnderLineRequired() const { return m_bUnderLineRequired; }
    void setUnderLineRequired(bool v) { m_bUnderLineRequired = v; }
    [[nodiscard]] QString FooterString() const { return m_strFooterString; }
    void setFooterString(const QString& v) { m_strFooterString = v; }
    // Upper bound of the row index of the last data written: one less than the number of rows.
    [[nodiscard]] qint32 RowCount() const { return m_nRowCount; }
    [[nodiscard]] QString PageBackColor() const { return m_strPageBackColor; }
    void setPageBackColor(const QString& v) { m_strPageBackColor = v; }
    // 1: the source is a recordset (a query or query model); any other value: an array.
    void setReportsource(qint32 v) { m_nReportsource = v; }
    [[nodiscard]] bool TotalRequired() const { return m_bTotalRequired; }
    void setTotalRequired(bool v) { m_bTotalRequired = v; }
    [[nodiscard]] QString ColumnTotal() const { return m_strColumnTotal; }
    void setColumnTotal(const QString& v) { m_strColumnTotal = v; }

    // The page, then the browser (or with nIs_Excel the spreadsheet program). GrpColumns lists
    // the rows, counted from 1 in ascending order, that are picked out; sTotHdrs the headings
    // whose columns are totalled when bCalc_Tot is set.
    bool GenerateHTMLReport(const ReportSource& rptSource = {}, bool bCalc_Tot = false,
                            const QString& sTotHdrs = {}, bool nIs_Excel = false,
                            const QString& GrpColumns = {});
    // As GenerateHTMLReport with two lists of picked-out rows, a highlighted "Cl. Stock" column,
    // dates in "Release Date" and "Date & Time" and whole quantities in "Qty".
    bool GenerateHTMLReportTest(const ReportSource& rptSource = {}, bool bCalc_Tot = false,
                                const QString& sTotHdrs = {}, bool nIs_Excel = false,
                                const QString& GrpColumns1 = {}, const QString& GrpColumns2 = {});
    // Rows grouped under the value of the column headed sGrpBy, with totals per group.
    bool GenerateHTMLReportGrp(const ReportSource& rptSource = {}, bool bCalc_Tot = false,
                               const QString& sTotHdrs = {}, const QString& sGrpBy = {},
                               bool nIs_Excel = false);

    // The page's full path: ReportPath and ReportFileName.
    [[nodiscard]] QString reportFile() const;

  private:
    enum class Kind { Plain, Test, Grouped };
    struct Request {
        Kind kind = Kind::Plain;
        const ReportSource* source = nullptr;
        bool calcTotals = false;
        QString totalHeadings, pickedRows1, pickedRows2, groupBy;
        bool spreadsheet = false;
    };
    bool generate(const Request& request);
    void closeOlderCopies() const;
    [[nodiscard]] bool openPage(bool spreadsheet) const;

    QString m_strCellPading, m_strCellSpacing, m_strBorder, m_strGridHeaderbackColor,
        m_strGridDetailbackColor;
    QString m_strColumnWidth, m_strColumnAlignment, m_strColumnHeadings, m_strFontface, m_strReportFileName;
    QString m_strReportPath, m_strPageTitle, m_strReportTitle, m_strReportSubTitle, m_strTableTextColor;
    bool m_bUnderLineRequired = true;
    QString m_strFooterString;
    qint32 m_nRowCount = 0;
    QString m_strPageBackColor;
    qint32 m_nReportsource = 0;
    bool m_bTotalRequired = false;
    QString m_strColumnTotal;
};

} // namespace orvi
