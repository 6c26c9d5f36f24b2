#include "htmlreport/htmlreport.h"

#include "common/htmltext.h"
#include "common/numbers.h"
#include "common/programfolder.h"
#include "common/uiservices.h"
#include "common/values.h"
#include "htmlreport/modhtml.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <cmath>
#include <optional>

namespace orvi {

// ---------------------------------------------------------------------------------------------
// The source

bool ReportSource::rows(ReportArray& out, int& columns) const {
    out.clear();
    columns = 0;
    if (auto* const* q = std::get_if<QSqlQuery*>(&m_data)) {
        QSqlQuery& query = **q;
        if (!query.isActive() || !query.isSelect()) return false;
        columns = query.record().count();
        out.resize(columns);
        // From the current row on, as a recordset hands out its remaining rows.
        bool onRow = query.isValid() || (query.at() == QSql::BeforeFirstRow && query.next());
        while (onRow) {
            for (int c = 0; c < columns; ++c)
                out[c].append(query.value(c));
            onRow = query.next();
        }
        return !query.lastError().isValid();
    }
    if (auto* const* m = std::get_if<const QSqlQueryModel*>(&m_data)) {
        auto* model = const_cast<QSqlQueryModel*>(*m); // fetching the rest changes no data
        if (model->lastError().isValid()) return false;
        while (model->canFetchMore())
            model->fetchMore();
        columns = model->columnCount();
        out.resize(columns);
        for (int r = 0; r < model->rowCount(); ++r) {
            const QSqlRecord rec = model->record(r);
            for (int c = 0; c < columns; ++c)
                out[c].append(rec.value(c));
        }
        return true;
    }
    if (const auto* a = std::get_if<ReportArray>(&m_data)) {
        out = *a;
        columns = static_cast<int>(a->size());
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Text of the page

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Text the page shows (cell values, headings, titles, footer) and the properties it quotes in
// attributes are escaped, so a "<", "&" or '"' can never start or end markup. The page names no
// encoding, so characters outside ASCII become references and read the same whatever encoding
// the browser assumes. Its attributes are quoted with '"' only, so "'" stays as it is.
QString escapeText(const QString& s) {
    return htmlEscaped(s, HtmlQuotes::Double, HtmlCharset::Unstated);
}

QString q(const QString& s) {
    return QLatin1Char('"') + escapeText(s) + QLatin1Char('"');
}

QString plainText(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return shortestText(v.toDouble());
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    default:
        return v.toString();
    }
}

double numberOf(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        return std::isfinite(d) ? d : 0.0;
    }
    default:
        return mGet_Double(v.toString());
    }
}

std::optional<QDateTime> dateOf(const QVariant& v) {
    if (v.typeId() == QMetaType::QDateTime && v.toDateTime().isValid()) return v.toDateTime();
    if (v.typeId() == QMetaType::QDate && v.toDate().isValid()) return v.toDate().startOfDay();
    const QString s = v.toString().trimmed();
    for (const char* f : {"yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm",
                          "yyyy-MM-dd HH:mm", "dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy HH:mm"}) {
        const QDateTime dt = QDateTime::fromString(s, QLatin1String(f));
        if (dt.isValid()) return dt;
    }
    for (const char* f : {"yyyy-MM-dd", "dd/MM/yyyy"}) {
        const QDate d = QDate::fromString(s, QLatin1String(f));
        if (d.isValid()) return d.startOfDay();
    }
    return std::nullopt;
}

// A value that is no date is written as it is.
QString dateText(const QVariant& v, const QString& format) {
    const auto dt = dateOf(v);
    return escapeText(dt ? QLocale().toString(*dt, format) : plainText(v));
}

QString wholeText(double v) {
    return QString::number(std::nearbyint(v), 'f', 0);
}

QString showText(const QVariant& v) {
    return escapeText(plainText(v)).replace(kCrLf, QStringLiteral("<Br>"));
}

// "3,5" -> {3, 5}; nothing for an empty text, nothing at all (false) for an entry that is no
// whole number.
bool rowList(const QString& text, QList<int>& out) {
    out.clear();
    if (text.trimmed().isEmpty()) return true;
    for (const QString& part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        if (!ok) return false;
        out << n;
    }
    return true;
}

// Rows picked out by an ascending list of row numbers counted from 1.
class PickedRows {
  public:
    explicit PickedRows(QList<int> rows) : m_rows(std::move(rows)) {}
    [[nodiscard]] bool at(int rowIndex) const {
        return m_next < m_rows.size() && m_rows[m_next] == rowIndex + 1;
    }
    void passed(int rowIndex) {
        if (at(rowIndex)) ++m_next;
    }

  private:
    QList<int> m_rows;
    int m_next = 0;
};

struct Failure {};

} // namespace

// ---------------------------------------------------------------------------------------------
// The class

HTMLReport::HTMLReport()
    : m_strCellPading(QStringLiteral("3")), m_strCellSpacing(QStringLiteral("0")),
      m_strBorder(QStringLiteral("1")), m_strGridHeaderbackColor(QStringLiteral("#C0C0C0")),
      m_strFontface(QStringLiteral("Arial")), m_strReportFileName(QStringLiteral("HTMLRpt.html")),
      m_strReportPath(programFolder()), m_strPageTitle(QStringLiteral("HTML Report")),
      m_strReportTitle(QStringLiteral("Sample HTML Report")) {}

QString HTMLReport::reportFile() const {
    return QDir(m_strReportPath).filePath(m_strReportFileName);
}

bool HTMLReport::GenerateHTMLReport(const ReportSource& rptSource, bool bCalc_Tot, const QString& sTotHdrs,
                                    bool nIs_Excel, const QString& GrpColumns) {
    Request r;
    r.kind = Kind::Plain;
    r.source = &rptSource;
    r.calcTotals = bCalc_Tot;
    r.totalHeadings = sTotHdrs;
    r.spreadsheet = nIs_Excel;
    r.pickedRows1 = GrpColumns;
    return generate(r);
}

bool HTMLReport::GenerateHTMLReportTest(const ReportSource& rptSource, bool bCalc_Tot,
                                        const QString& sTotHdrs, bool nIs_Excel, const QString& GrpColumns1,
                                        const QString& GrpColumns2) {
    Request r;
    r.kind = Kind::Test;
    r.source = &rptSource;
    r.calcTotals = bCalc_Tot;
    r.totalHeadings = sTotHdrs;
    r.spreadsheet = nIs_Excel;
    r.pickedRows1 = GrpColumns1;
    r.pickedRows2 = GrpColumns2;
    return generate(r);
}

bool HTMLReport::GenerateHTMLReportGrp(const ReportSource& rptSource, bool bCalc_Tot, const QString& sTotHdrs,
                                       const QString& sGrpBy, bool nIs_Excel) {
    Request r;
    r.kind = Kind::Grouped;
    r.source = &rptSource;
    r.calcTotals = bCalc_Tot;
    r.totalHeadings = sTotHdrs;
    r.groupBy = sGrpBy;
    r.spreadsheet = nIs_Excel;
    return generate(r);
}

namespace {

// Everything one page needs, checked before a line is written: a failure leaves no page behind.
struct Page {
    QStringList headings, widths, aligns;
    bool hasWidths = false, hasAligns = false;
    QString font, textColor, detailBack;
    ReportArray data;
    int rows = 0;
    QList<bool> totalled;
    int groupColumn = -1; // the column a grouped page shows as group rows instead of cells
    QString out;

    void line(const QString& s) { out += s + kCrLf; }
    [[nodiscard]] int columns() const { return static_cast<int>(headings.size()); }
    [[nodiscard]] bool isRightAligned(int c) const {
        return hasAligns && aligns[c].trimmed().compare(QLatin1String("RIGHT"), Qt::CaseInsensitive) == 0;
    }

    [[nodiscard]] QString fontOpen(const char* size, bool colourAlways) const {
        QString s =
            QStringLiteral("<font face=") + q(font) + QStringLiteral("size=") + q(QLatin1String(size));
        if (colourAlways || !textColor.isEmpty()) s += QStringLiteral(" color=") + q(textColor);
        return s + QLatin1Char('>');
    }

    // A heading cell: "th" under a THEAD, "td" in a plain first row.
    [[nodiscard]] QString headingCell(const char* tag, int c, const char* fontSize) const {
        QString open = QLatin1Char('<') + QLatin1String(tag);
        if (hasWidths) open += QStringLiteral(" width=") + q(widths[c]);
        open += QLatin1String(hasWidths ? "align=\"center\" bgcolor=\"#CCCCCC\" >"
                                        : " align=\"center\" bgcolor=\"#CCCCCC\" >");
        return open + fontOpen(fontSize, true) + QStringLiteral("<b>") + escapeText(headings[c]) +
               QStringLiteral("</b></font></") + QLatin1String(tag) + QLatin1Char('>');
    }

    // The opening tag of a data cell.
    [[nodiscard]] QString cellOpen(int c, int r, bool picked, bool stock) const {
        QString s;
        if (hasWidths) {
            s = QStringLiteral("<td width=") + q(widths[c]);
            if (stock) s += QStringLiteral(" bgcolor=\"#FF9900\"");
        } else if (stock) {
            s = QStringLiteral("<td bgcolor=\"#FF9900\"");
        } else if (picked) {
            s = QStringLiteral("<td bgcolor=\"#FFE6E6\"");
        } else if (r % 2 == 0) {
            s = QStringLiteral("<td bgcolor=\"#DAFEF0\"");
        } else {
            s = QStringLiteral("<td");
        }
        if (hasAligns) {
            // The colour attributes end in a quote, which parts them from the alignment; the bare
            // tag name needs a blank or the browser would read one word "tdalign".
            if (s == QLatin1String("<td")) s += QLatin1Char(' ');
            s += QStringLiteral("align=") + q(aligns[c]);
        }
        if (!detailBack.isEmpty()) s += QStringLiteral(" bgcolor=") + q(detailBack);
        return s + QLatin1Char('>');
    }

    // A totals cell; with widths it carries the width and the column's alignment.
    [[nodiscard]] QString totalOpen(int c, const QString& colourAttr) const {
        const QString align = hasAligns ? aligns[c] : QString();
        if (hasWidths) {
            QString s = QStringLiteral("<td width=") + q(widths[c]);
            if (hasAligns) s += QStringLiteral(" align=") + q(align);
            return s + colourAttr;
        }
        return QStringLiteral("<td align=") + q(align) + colourAttr;
    }
};

// What one kind of page writes in its own way: the heading row, a data cell's text, a total's
// text and the colour of the last totals row. The rows, the cells around the texts and the page
// around the table are the same for every kind.
class PageFormat {
  public:
    virtual ~PageFormat() = default;
    virtual void headingRow(Page& p, const QString& headerBack) const = 0;
    // A column whose every data cell is highlighted.
    [[nodiscard]] virtual bool highlighted(const Page&, int) const { return false; }
    // The text of a data cell; nothing when the value is null and the cell is written empty.
    [[nodiscard]] virtual std::optional<QString> cellText(const Page& p, int c, const QVariant& v) const = 0;
    [[nodiscard]] virtual QString totalText(const Page&, int, double sum) const { return format2(sum); }
    [[nodiscard]] virtual QString lastTotalsColour() const { return QStringLiteral(" bgcolor ='#FFE6E6'>"); }
};

// GenerateHTMLReport: headings under a THEAD; totalled columns with two decimals.
class PlainFormat : public PageFormat {
  public:
    void headingRow(Page& p, const QString& headerBack) const override {
        p.line(QStringLiteral("<THEAD style='display:table-header-group'><tr BGCOLOR=") + q(headerBack) +
               QLatin1Char('>'));
        for (int c = 0; c < p.columns(); ++c)
            p.line(p.headingCell("th", c, "1"));
        p.line(QStringLiteral("</tr></THEAD>"));
    }
    std::optional<QString> cellText(const Page& p, int c, const QVariant& v) const override {
        if (isNullValue(v)) return std::nullopt;
        const QString text = p.totalled[c] ? format2(numberOf(v)) : showText(v);
        return text.isEmpty() ? QStringLiteral(" &nbsp; ") : text;
    }
};

// GenerateHTMLReportTest: as the plain page, with a highlighted "Cl. Stock" column, dates in
// "Release Date" and "Date & Time" and whole quantities in "Qty".
class TestFormat : public PlainFormat {
  public:
    bool highlighted(const Page& p, int c) const override {
        return p.headings[c] == QLatin1String("Cl. Stock");
    }
    std::optional<QString> cellText(const Page& p, int c, const QVariant& v) const override {
        if (isNullValue(v)) return std::nullopt;
        QString text;
        if (p.headings[c] == QLatin1String("Date & Time"))
            text = dateText(v, QStringLiteral("dd/MM/yyyy HH:mm"));
        else if (p.headings[c] == QLatin1String("Release Date"))
            text = dateText(v, QStringLiteral("dd MMM yy"));
        else if (p.headings[c] == QLatin1String("Qty"))
            text = wholeText(numberOf(v));
        else
            return PlainFormat::cellText(p, c, v);
        return text.isEmpty() ? QStringLiteral(" &nbsp; ") : text;
    }
    QString totalText(const Page& p, int c, double sum) const override {
        return p.headings[c] == QLatin1String("Qty") ? wholeText(sum) : format2(sum);
    }
};

// GenerateHTMLReportGrp: headings in a plain first row; right-aligned columns in bold with two
// decimals, dates in "Date" and "Date & Time"; an empty or null value is "&nbsp;".
class GroupedFormat : public PageFormat {
  public:
    void headingRow(Page& p, const QString& headerBack) const override {
        p.line(QStringLiteral("<tr BGCOLOR=") + q(headerBack) + QLatin1Char('>'));
        for (int c = 0; c < p.columns(); ++c)
            if (c != p.groupColumn) p.line(p.headingCell("td", c, "2"));
        p.line(QStringLiteral("</tr>"));
    }
    std::optional<QString> cellText(const Page& p, int c, const QVariant& v) const override {
        if (isNullValue(v) || plainText(v).isEmpty()) return QStringLiteral("&nbsp;");
        if (p.isRightAligned(c)) return QStringLiteral("<b>") + format2(numberOf(v)) + QStringLiteral("</b>");
        if (p.headings[c] == QLatin1String("Date")) return dateText(v, QStringLiteral("dd MMM yy"));
        if (p.headings[c] == QLatin1String("Date & Time"))
            return dateText(v, QStringLiteral("dd/MM/yyyy HH:mm"));
        const QString text = p.totalled[c] ? format2(numberOf(v)) : showText(v);
        return text.isEmpty() ? QStringLiteral("&nbsp;") : text;
    }
    QString lastTotalsColour() const override { return QStringLiteral(" bgcolor =\"#FFE6E6\">"); }
};

const QString kGroupTotalsColour = QStringLiteral(" bgcolor =\"#D9ECFF\">");

// The title, the sub-title and the table's opening tag.
void writePageTop(Page& p, const HTMLReport& r) {
    p.line(QStringLiteral("<html><head><title>") + escapeText(r.PageTitle()) +
           QStringLiteral("</title></head>"));
    if (!r.PageBackColor().isEmpty())
        p.line(QStringLiteral("<body bgcolor= ") + q(r.PageBackColor()) +
               QStringLiteral("><h2 align=\"center\">"));
    else
        p.line(QStringLiteral("<body><h2 align=\"center\">"));
    if (!r.Fontface().isEmpty()) p.line(QStringLiteral("<font face=") + q(r.Fontface()) + QLatin1Char('>'));
    p.line(QStringLiteral("<font size=\"3\">") + escapeText(r.ReportTitle()) +
           QStringLiteral("</font></h2>") + kCrLf);
    p.line(QStringLiteral("<H3 align=center><font face =") + q(r.Fontface()) +
           QStringLiteral("><font size=\"2\">") + escapeText(r.ReportSubTitle()) +
           QStringLiteral("</font></H3>") + kCrLf);
    if (r.UnderLineRequired()) p.line(QStringLiteral("<hr>") + kCrLf);
    p.line(QStringLiteral("<table WIDTH=\"100%\" cellpadding=") + q(r.CellPading()) + kCrLf +
           QStringLiteral(" cellspacing=") + q(r.CellSpacing()) + kCrLf + QStringLiteral(" border=") +
           q(r.Border()) + kCrLf + QStringLiteral(" bordercolor=") + q(QStringLiteral("#111111")) + kCrLf +
           QStringLiteral("style=\"border-collapse: collapse; font-family:Verdana") +
           escapeText(r.Fontface()) + QStringLiteral("\">") + kCrLf);
}

void writePageBottom(Page& p, const HTMLReport& r) {
    p.line(QStringLiteral("</table>"));
    p.line(QStringLiteral("<br><i><b><font size=\"2\">") + escapeText(r.FooterString()) +
           QStringLiteral("</b></i>"));
    p.line(QStringLiteral("<BR><A HREF=\"#Top\">Back to Top </A><H5>"));
    p.line(QStringLiteral("</body></html>"));
}

// A totals row: a total above zero in a totalled column, two blanks in any other.
void writeTotalsRow(Page& p, const PageFormat& format, const QList<double>& sums, const QString& colourAttr) {
    QString row = kCrLf + QStringLiteral("<tr>");
    for (int c = 0; c < p.columns(); ++c) {
        if (c == p.groupColumn) continue;
        const QString shown =
            p.totalled[c] && sums[c] > 0.0 ? format.totalText(p, c, sums[c]) : QStringLiteral("  ");
        row += p.totalOpen(c, colourAttr) + p.fontOpen("2", true) + QStringLiteral("<b>") + shown +
               QStringLiteral("</b></font></td>");
    }
    p.out += row + QStringLiteral("</tr>");
}

// The row that opens a group: its value across the table.
void writeGroupRow(Page& p, const QString& group) {
    p.out += kCrLf +
             QStringLiteral("<tr><td align=\"left\" colspan=\"10\" height=\"35\">"
                            "<font face=\"Verdana\" Size = \"2\" Color = \"\"><b>") +
             escapeText(group) + QStringLiteral("</b></font></td></tr>");
}

// One data row; with sums, the totalled columns' values are added to the page's and the group's.
void writeDataRow(Page& p, const PageFormat& format, int r, bool picked, QList<double>* sums,
                  QList<double>* groupSums) {
    QString row = kCrLf + QStringLiteral("<tr>");
    for (int c = 0; c < p.columns(); ++c) {
        if (c == p.groupColumn) continue;
        const QVariant& v = p.data[c][r];
        row += p.cellOpen(c, r, picked, format.highlighted(p, c)) + p.fontOpen(picked ? "2" : "1", false);
        const std::optional<QString> text = format.cellText(p, c, v);
        if (!text) {
            row += QStringLiteral(" &nbsp; </font></td>");
            continue;
        }
        row += picked ? QStringLiteral("<b>") + *text + QStringLiteral("</b></font></td>")
                      : *text + QStringLiteral("</font></td>");
        if (sums && p.totalled[c] && !isNullValue(v)) {
            (*sums)[c] += numberOf(v);
            (*groupSums)[c] += numberOf(v);
        }
    }
    p.out += row + QStringLiteral("</tr>");
}

// The data rows with their group rows and totals.
void writeRows(Page& p, const PageFormat& format, bool calcTotals, PickedRows picked1, PickedRows picked2) {
    QList<double> totals(p.columns(), 0.0), groupTotals(p.columns(), 0.0);
    QString currentGroup;
    for (int r = 0; r < p.rows; ++r) {
        if (p.groupColumn >= 0) {
            const QVariant& g = p.data[p.groupColumn][r];
            const QString group = isNullValue(g) ? QString() : plainText(g);
            if (r == 0 || group != currentGroup) {
                if (r > 0 && calcTotals) {
                    writeTotalsRow(p, format, groupTotals, kGroupTotalsColour);
                    groupTotals.fill(0.0);
                }
                writeGroupRow(p, group);
                currentGroup = group;
            }
        }
        writeDataRow(p, format, r, picked1.at(r) || picked2.at(r), calcTotals ? &totals : nullptr,
                     calcTotals ? &groupTotals : nullptr);
        picked1.passed(r);
        picked2.passed(r);
    }
    if (calcTotals) {
        if (p.groupColumn >= 0 && p.rows > 0) writeTotalsRow(p, format, groupTotals, kGroupTotalsColour);
        writeTotalsRow(p, format, totals, format.lastTotalsColour());
    }
}

// Reads the data; false when there is none or the source is not what `recordset` says.
bool readData(Page& p, const ReportSource* source, bool recordset) {
    int columns = 0;
    if (!source || recordset != source->isRecordset() || !source->rows(p.data, columns)) return false;
    p.rows = columns > 0 ? static_cast<int>(p.data[0].size()) : 0;
    return true;
}

// Every heading needs its column of data, a width and an alignment when those are given.
bool columnsComplete(const Page& p) {
    const int n = p.columns();
    if (p.data.size() < n || (p.hasWidths && p.widths.size() < n) || (p.hasAligns && p.aligns.size() < n))
        return false;
    for (int c = 0; c < n; ++c)
        if (p.data[c].size() < p.rows) return false;
    return true;
}

// Which columns are totalled, and which one a grouped page groups by (the first so headed).
void markColumns(Page& p, const QString& totalHeadings, const QString& groupBy) {
    QStringList totalNames;
    for (const QString& t : totalHeadings.split(QLatin1Char(','), Qt::SkipEmptyParts))
        totalNames << t.trimmed();
    for (int c = 0; c < p.columns(); ++c) {
        p.totalled << totalNames.contains(p.headings[c].trimmed());
        if (!groupBy.isEmpty() && p.headings[c] == groupBy && p.groupColumn < 0) p.groupColumn = c;
    }
}

} // namespace

bool HTMLReport::generate(const Request& rq) {
    if (m_strColumnHeadings.isEmpty()) {
        ui().messageBox(QString::fromLatin1(kMsgNoHeadings), QString::fromLatin1(kHtmlReportTitle),
                        MsgButtons::Ok, MsgIcon::Information);
        return false;
    }
    Page p;
    p.headings = m_strColumnHeadings.split(QLatin1Char(','));
    p.hasWidths = !m_strColumnWidth.isEmpty();
    p.hasAligns = !m_strColumnAlignment.isEmpty();
    if (p.hasWidths) p.widths = m_strColumnWidth.split(QLatin1Char(','));
    if (p.hasAligns) p.aligns = m_strColumnAlignment.split(QLatin1Char(','));
    p.font = m_strFontface;
    p.textColor = m_strTableTextColor;
    p.detailBack = m_strGridDetailbackColor;

    ui().setBusyCursor(true);
    bool written = false;
    try {
        if (!readData(p, rq.source, m_nReportsource == 1)) throw Failure{};
        m_nRowCount = p.rows - 1;
        if (!columnsComplete(p)) throw Failure{};
        markColumns(p, rq.totalHeadings, rq.kind == Kind::Grouped ? rq.groupBy : QString());
        QList<int> list1, list2;
        if (!rowList(rq.pickedRows1, list1) || !rowList(rq.pickedRows2, list2)) throw Failure{};

        static const PlainFormat plain;
        static const TestFormat test;
        static const GroupedFormat grouped;
        const PageFormat& format = rq.kind == Kind::Test      ? static_cast<const PageFormat&>(test)
                                   : rq.kind == Kind::Grouped ? static_cast<const PageFormat&>(grouped)
                                                              : plain;
        writePageTop(p, *this);
        format.headingRow(p, m_strGridHeaderbackColor);
        writeRows(p, format, rq.calcTotals, PickedRows(list1), PickedRows(list2));
        writePageBottom(p, *this);

        // Written beside the old page and renamed over it: a failure leaves the old page whole.
        QSaveFile file(reportFile());
        if (!file.open(QIODevice::WriteOnly)) throw Failure{};
        const QByteArray bytes = p.out.toUtf8();
        if (file.write(bytes) != bytes.size() || !file.commit()) throw Failure{};
        written = true;
    } catch (const Failure&) {
    } catch (const std::exception&) {
    }
    ui().setBusyCursor(false);

    if (written) {
        closeOlderCopies();
        written = openPage(rq.spreadsheet);
    }
    if (!written)
        ui().messageBox(QString::fromLatin1(kMsgParamsMissing), QString::fromLatin1(kHtmlReportTitle),
                        MsgButtons::Ok, MsgIcon::Information);
    return written;
}

// A browser window that still shows an older copy of the page is closed first. A window that
// will not close is asked a limited number of times, so the report never hangs on it.
void HTMLReport::closeOlderCopies() const {
    for (int round = 0; round < kMaxCloseRounds; ++round) {
        (void)CloseOpenWindow(m_strPageTitle + QLatin1String(kBrowserTitleOffline));
        if (CloseOpenWindow(m_strPageTitle + QLatin1String(kBrowserTitle)) == 0) break;
    }
}

bool HTMLReport::openPage(bool spreadsheet) const {
    const QString program = spreadsheet ? spreadsheetProgram() : sGetIEPath();
    if (program.isEmpty()) return false;
    // Started without waiting for it. The browser used to be sent keystrokes after it started,
    // to work a menu of one particular browser that others do not have; they are not sent.
    return ui().startProgram(program, {QDir::toNativeSeparators(reportFile())});
}

} // namespace orvi
