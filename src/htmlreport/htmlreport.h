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
// Which of them the generator expects is set by HTMLReport::Reportsource.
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

// Each property has a get and a let of the same name (r.Border(), r.Border("0")), as the other
// library classes do; setBorder("0") is the same let in Qt spelling.
class HTMLReport {
  public:
    HTMLReport();

    [[nodiscard]] QString CellPading() const { return m_strCellPading; }
    void CellPading(const QString& v) { m_strCellPading = v; }
    void setCellPading(const QString& v) { CellPading(v); }
    [[nodiscard]] QString CellSpacing() const { return m_strCellSpacing; }
    void CellSpacing(const QString& v) { m_strCellSpacing = v; }
    void setCellSpacing(const QString& v) { CellSpacing(v); }
    [[nodiscard]] QString Border() const { return m_strBorder; }
    void Border(const QString& v) { m_strBorder = v; }
    void setBorder(const QString& v) { Border(v); }
    [[nodiscard]] QString GridHeaderbackColor() const { return m_strGridHeaderbackColor; }
    void GridHeaderbackColor(const QString& v) { m_strGridHeaderbackColor = v; }
    void setGridHeaderbackColor(const QString& v) { GridHeaderbackColor(v); }
    [[nodiscard]] QString GridDetailbackColor() const { return m_strGridDetailbackColor; }
    void GridDetailbackColor(const QString& v) { m_strGridDetailbackColor = v; }
    void setGridDetailbackColor(const QString& v) { GridDetailbackColor(v); }
    [[nodiscard]] QString ColumnWidth() const { return m_strColumnWidth; }
    void ColumnWidth(const QString& v) { m_strColumnWidth = v; }
    void setColumnWidth(const QString& v) { ColumnWidth(v); }
    [[nodiscard]] QString ColumnAlignment() const { return m_strColumnAlignment; }
    void ColumnAlignment(const QString& v) { m_strColumnAlignment = v; }
    void setColumnAlignment(const QString& v) { ColumnAlignment(v); }
    [[nodiscard]] QString ColumnHeadings() const { return m_strColumnHeadings; }
    void ColumnHeadings(const QString& v) { m_strColumnHeadings = v; }
    void setColumnHeadings(const QString& v) { ColumnHeadings(v); }
    [[nodiscard]] QString Fontface() const { return m_strFontface; }
    void Fontface(const QString& v) { m_strFontface = v; }
    void setFontface(const QString& v) { Fontface(v); }
    [[nodiscard]] QString ReportFileName() const { return m_strReportFileName; }
    void ReportFileName(const QString& v) { m_strReportFileName = v; }
    void setReportFileName(const QString& v) { ReportFileName(v); }
    [[nodiscard]] QString ReportPath() const { return m_strReportPath; }
    void ReportPath(const QString& v) { m_strReportPath = v; }
    void setReportPath(const QString& v) { ReportPath(v); }
    [[nodiscard]] QString PageTitle() const { return m_strPageTitle; }
    void PageTitle(const QString& v) { m_strPageTitle = v; }
    void setPageTitle(const QString& v) { PageTitle(v); }
    [[nodiscard]] QString ReportTitle() const { return m_strReportTitle; }
    void ReportTitle(const QString& v) { m_strReportTitle = v; }
    void setReportTitle(const QString& v) { ReportTitle(v); }
    [[nodiscard]] QString ReportSubTitle() const { return m_strReportSubTitle; }
    void ReportSubTitle(const QString& v) { m_strReportSubTitle = v; }
    void setReportSubTitle(const QString& v) { ReportSubTitle(v); }
    [[nodiscard]] QString TableTextColor() const { return m_strTableTextColor; }
    void TableTextColor(const QString& v) { m_strTableTextColor = v; }
    void setTableTextColor(const QString& v) { TableTextColor(v); }
    [[nodiscard]] bool UnderLineRequired() const { return m_bUnderLineRequired; }
    void UnderLineRequired(bool v) { m_bUnderLineRequired = v; }
    void setUnderLineRequired(bool v) { UnderLineRequired(v); }
    [[nodiscard]] QString FooterString() const { return m_strFooterString; }
    void FooterString(const QString& v) { m_strFooterString = v; }
    void setFooterString(const QString& v) { FooterString(v); }
    // Upper bound of the row index of the last data written: one less than the number of rows.
    [[nodiscard]] qint32 RowCount() const { return m_nRowCount; }
    [[nodiscard]] QString PageBackColor() const { return m_strPageBackColor; }
    void PageBackColor(const QString& v) { m_strPageBackColor = v; }
    void setPageBackColor(const QString& v) { PageBackColor(v); }
    // 1: the source is a recordset (a query or query model); any other value: an array.
    void Reportsource(qint32 v) { m_nReportsource = v; }
    void setReportsource(qint32 v) { Reportsource(v); }
    [[nodiscard]] bool TotalRequired() const { return m_bTotalRequired; }
    void TotalRequired(bool v) { m_bTotalRequired = v; }
    void setTotalRequired(bool v) { TotalRequired(v); }
    [[nodiscard]] QString ColumnTotal() const { return m_strColumnTotal; }
    void ColumnTotal(const QString& v) { m_strColumnTotal = v; }
    void setColumnTotal(const QString& v) { ColumnTotal(v); }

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
