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
    int groupColumn = -1;
    QString out;

    void line(const QString& s) { out += s + kCrLf; }

    [[nodiscard]] QString fontOpen(const char* size, bool colourAlways) const {
        QString s =
            QStringLiteral("<font face=") + q(font) + QStringLiteral("size=") + q(QLatin1String(size));
        if (colourAlways || !textColor.isEmpty()) s += QStringLiteral(" color=") + q(textColor);
        return s + QLatin1Char('>');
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
        const int n = static_cast<int>(p.headings.size());
        // The source must be what Reportsource says it is.
        const bool wantRecordset = m_nReportsource == 1;
        int columns = 0;
        if (!rq.source || wantRecordset != rq.source->isRecordset() || !rq.source->rows(p.data, columns))
            throw Failure{};
        p.rows = columns > 0 ? static_cast<int>(p.data[0].size()) : 0;
        m_nRowCount = p.rows - 1;
        // Every heading needs its column of data, a width and an alignment when those are given.
        if (columns < n || (p.hasWidths && p.widths.size() < n) || (p.hasAligns && p.aligns.size() < n))
            throw Failure{};
        for (int c = 0; c < n; ++c)
            if (p.data[c].size() < p.rows) throw Failure{};

        QStringList totalNames;
        for (const QString& t : rq.totalHeadings.split(QLatin1Char(','), Qt::SkipEmptyParts))
            totalNames << t.trimmed();
        for (int c = 0; c < n; ++c) {
            p.totalled << totalNames.contains(p.headings[c].trimmed());
            if (rq.kind == Kind::Grouped && !rq.groupBy.isEmpty() && p.headings[c] == rq.groupBy &&
                p.groupColumn < 0)
                p.groupColumn = c;
        }
        QList<int> list1, list2;
        if (!rowList(rq.pickedRows1, list1) || !rowList(rq.pickedRows2, list2)) throw Failure{};

        // Title, sub-title and the table's opening.
        p.line(QStringLiteral("<html><head><title>") + escapeText(m_strPageTitle) +
               QStringLiteral("</title></head>"));
        if (!m_strPageBackColor.isEmpty())
            p.line(QStringLiteral("<body bgcolor= ") + q(m_strPageBackColor) +
                   QStringLiteral("><h2 align=\"center\">"));
        else
            p.line(QStringLiteral("<body><h2 align=\"center\">"));
        if (!m_strFontface.isEmpty())
            p.line(QStringLiteral("<font face=") + q(m_strFontface) + QLatin1Char('>'));
        p.line(QStringLiteral("<font size=\"3\">") + escapeText(m_strReportTitle) +
               QStringLiteral("</font></h2>") + kCrLf);
        p.line(QStringLiteral("<H3 align=center><font face =") + q(m_strFontface) +
               QStringLiteral("><font size=\"2\">") + escapeText(m_strReportSubTitle) +
               QStringLiteral("</font></H3>") + kCrLf);
        if (m_bUnderLineRequired) p.line(QStringLiteral("<hr>") + kCrLf);
        p.line(QStringLiteral("<table WIDTH=\"100%\" cellpadding=") + q(m_strCellPading) + kCrLf +
               QStringLiteral(" cellspacing=") + q(m_strCellSpacing) + kCrLf + QStringLiteral(" border=") +
               q(m_strBorder) + kCrLf + QStringLiteral(" bordercolor=") + q(QStringLiteral("#111111")) +
               kCrLf + QStringLiteral("style=\"border-collapse: collapse; font-family:Verdana") +
               escapeText(m_strFontface) + QStringLiteral("\">") + kCrLf);

        // The heading row.
        if (rq.kind == Kind::Grouped) {
            p.line(QStringLiteral("<tr BGCOLOR=") + q(m_strGridHeaderbackColor) + QLatin1Char('>'));
            for (int c = 0; c < n; ++c) {
                if (c == p.groupColumn) continue;
                const QString open = p.hasWidths
                                         ? QStringLiteral("<td width=") + q(p.widths[c]) +
                                               QStringLiteral("align=\"center\" bgcolor=\"#CCCCCC\" >")
                                         : QStringLiteral("<td align=\"center\" bgcolor=\"#CCCCCC\" >");
                p.line(open + p.fontOpen("2", true) + QStringLiteral("<b>") + escapeText(p.headings[c]) +
                       QStringLiteral("</b></font></td>"));
            }
            p.line(QStringLiteral("</tr>"));
        } else {
            p.line(QStringLiteral("<THEAD style='display:table-header-group'><tr BGCOLOR=") +
                   q(m_strGridHeaderbackColor) + QLatin1Char('>'));
            for (int c = 0; c < n; ++c) {
                const QString open = p.hasWidths
                                         ? QStringLiteral("<th width=") + q(p.widths[c]) +
                                               QStringLiteral("align=\"center\" bgcolor=\"#CCCCCC\" >")
                                         : QStringLiteral("<th align=\"center\" bgcolor=\"#CCCCCC\" >");
                p.line(open + p.fontOpen("1", true) + QStringLiteral("<b>") + escapeText(p.headings[c]) +
                       QStringLiteral("</b></font></th>"));
            }
            p.line(QStringLiteral("</tr></THEAD>"));
        }

        // The data rows.
        QList<double> totals(n, 0.0), groupTotals(n, 0.0);
        const bool test = rq.kind == Kind::Test;
        const bool grouped = rq.kind == Kind::Grouped;
        auto totalsRow = [&](const QList<double>& sums, const QString& colourAttr) {
            QString row = kCrLf + QStringLiteral("<tr>");
            for (int c = 0; c < n; ++c) {
                if (c == p.groupColumn) continue;
                // Only a total above zero is shown; a column that is not totalled, or whose total
                // is zero or below, gets two blanks.
                QString shown = QStringLiteral("  ");
                if (p.totalled[c] && sums[c] > 0.0)
                    shown =
                        test && p.headings[c] == QLatin1String("Qty") ? wholeText(sums[c]) : format2(sums[c]);
                row += p.totalOpen(c, colourAttr) + p.fontOpen("2", true) + QStringLiteral("<b>") + shown +
                       QStringLiteral("</b></font></td>");
            }
            p.out += row + QStringLiteral("</tr>");
        };

        PickedRows picked1(list1), picked2(list2);
        QString currentGroup;
        for (int r = 0; r < p.rows; ++r) {
            if (p.groupColumn >= 0) {
                const QVariant& g = p.data[p.groupColumn][r];
                const QString group = isNullValue(g) ? QString() : plainText(g);
                if (r == 0 || group != currentGroup) {
                    if (r > 0 && rq.calcTotals) {
                        totalsRow(groupTotals, QStringLiteral(" bgcolor =\"#D9ECFF\">"));
                        groupTotals.fill(0.0);
                    }
                    p.out += kCrLf +
                             QStringLiteral("<tr><td align=\"left\" colspan=\"10\" height=\"35\">"
                                            "<font face=\"Verdana\" Size = \"2\" Color = \"\"><b>") +
                             escapeText(group) + QStringLiteral("</b></font></td></tr>");
                    currentGroup = group;
                }
            }
            const bool isPicked = picked1.at(r) || picked2.at(r);
            QString row = kCrLf + QStringLiteral("<tr>");
            for (int c = 0; c < n; ++c) {
                if (c == p.groupColumn) continue;
                const QVariant& v = p.data[c][r];
                const QString& heading = p.headings[c];
                const bool stock = test && heading == QLatin1String("Cl. Stock");
                row += p.cellOpen(c, r, isPicked, stock) + p.fontOpen(isPicked ? "2" : "1", false);
                const bool null = isNullValue(v);
                if (null && !grouped) {
                    row += QStringLiteral(" &nbsp; </font></td>");
                    continue;
                }
                QString text;
                if (null) {
                    text.clear();
                } else if (grouped && p.hasAligns &&
                           p.aligns[c].trimmed().compare(QLatin1String("RIGHT"), Qt::CaseInsensitive) == 0) {
                    text = QStringLiteral("<b>") + format2(numberOf(v)) + QStringLiteral("</b>");
                } else if (grouped && heading == QLatin1String("Date")) {
                    text = dateText(v, QStringLiteral("dd MMM yy"));
                } else if ((grouped || test) && heading == QLatin1String("Date & Time")) {
                    text = dateText(v, QStringLiteral("dd/MM/yyyy HH:mm"));
                } else if (test && heading == QLatin1String("Release Date")) {
                    text = dateText(v, QStringLiteral("dd MMM yy"));
                } else if (test && heading == QLatin1String("Qty")) {
                    text = wholeText(numberOf(v));
                } else if (p.totalled[c]) {
                    text = format2(numberOf(v));
                } else {
                    text = showText(v);
                }
                if (grouped && plainText(v).isEmpty()) text.clear();
                if (text.isEmpty()) text = grouped ? QStringLiteral("&nbsp;") : QStringLiteral(" &nbsp; ");
                row += isPicked ? QStringLiteral("<b>") + text + QStringLiteral("</b></font></td>")
                                : text + QStringLiteral("</font></td>");
                if (rq.calcTotals && p.totalled[c] && !null) {
                    totals[c] += numberOf(v);
                    groupTotals[c] += numberOf(v);
                }
            }
            p.out += row + QStringLiteral("</tr>");
            picked1.passed(r);
            picked2.passed(r);
        }
        if (rq.calcTotals) {
            if (p.groupColumn >= 0 && p.rows > 0)
                totalsRow(groupTotals, QStringLiteral(" bgcolor =\"#D9ECFF\">"));
            totalsRow(totals, grouped ? QStringLiteral(" bgcolor =\"#FFE6E6\">")
                                      : QStringLiteral(" bgcolor ='#FFE6E6'>"));
        }

        p.line(QStringLiteral("</table>"));
        p.line(QStringLiteral("<br><i><b><font size=\"2\">") + escapeText(m_strFooterString) +
               QStringLiteral("</b></i>"));
        p.line(QStringLiteral("<BR><A HREF=\"#Top\">Back to Top </A><H5>"));
        p.line(QStringLiteral("</body></html>"));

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
