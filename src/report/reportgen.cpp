#include "report/reportgen.h"

#include "common/errorreport.h"
#include "common/htmltext.h"
#include "common/numbers.h"
#include "common/programfolder.h"
#include "common/trap.h"
#include "common/uiservices.h"
#include "model/formulacomparison.h"
#include "model/mainform.h"
#include "model/readingsgridlayout.h"
#include "report/frmdhtml.h"
#include "report/reportfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <utility>

namespace orvi {

QString sReportName;

namespace {

using Kind = TemplateValue::Kind;

QString noAmp(const QPushButton* button) {
    return button->text().remove(QLatin1Char('&'));
}

// The report is UTF-8 and its template quotes attributes either way.
QString htmlEscaped(const QString& text) {
    return orvi::htmlEscaped(text, HtmlQuotes::Any, HtmlCharset::Utf8);
}

QString cellsOf(const QStringList& values, const char* tag, bool bold) {
    QString row;
    for (const QString& v : values) {
        const QString text =
            bold ? QStringLiteral("<b>") + htmlEscaped(v) + QStringLiteral("</b>") : htmlEscaped(v);
        row += QStringLiteral("<%1>%2</%1>").arg(QString::fromLatin1(tag), text);
    }
    return row;
}

// Every formula side by side for each lens of the last pass, as one table per lens; nothing
// when no power was worked out.
QString comparisonMarkup(const FormulaComparison& comparison) {
    QString out;
    for (const FormulaComparisonLens& lens : comparison) {
        out += QStringLiteral("<table width='100%' border='1' cellspacing='0' cellpadding='2' "
                              "style='border-collapse:collapse'>");
        out +=
            QStringLiteral("<tr><td colspan='6' bgcolor='#dde6f0'><b>Formulas side by side: %1</b></td></tr>")
                .arg(htmlEscaped(lens.lens));
        out += QStringLiteral("<tr>") +
               cellsOf({QStringLiteral("Formula"), QStringLiteral("IOL (D)"), QStringLiteral("Lens below"),
                        QStringLiteral("REF (D)"), QStringLiteral("Lens above"), QStringLiteral("REF (D)")},
                       "th", false) +
               QStringLiteral("</tr>");
        for (const FormulaComparisonLine& l : lens.lines) {
            const QString name = l.inUse ? l.formula + QStringLiteral(" (in use)") : l.formula;
            out += QStringLiteral("<tr>") + cellsOf({name}, "td", l.inUse);
            if (!l.error.isEmpty())
                out += QStringLiteral("<td colspan='5'>%1</td>").arg(htmlEscaped(l.error));
            else
                out += cellsOf({l.power, l.below, l.refBelow, l.above, l.refAbove}, "td", l.inUse);
            out += QStringLiteral("</tr>");
        }
        QString spread = lens.spread.isEmpty()
                             ? QStringLiteral("Spread: fewer than two formulas give a power")
                             : QStringLiteral("Spread: %1 D").arg(lens.spread);
        if (lens.disagrees) spread += QStringLiteral(" (formulas disagree by %1 D)").arg(lens.spread);
        out += QStringLiteral("<tr><td colspan='6'>%1</td></tr></table>").arg(htmlEscaped(spread));
    }
    return out;
}

QString axialLengthUsed(const MainForm& form) {
    const QString al = form.txtALX->text().trimmed();
    if (!(mGet_Double(al) > 0)) return QString();
    QString text = al + QStringLiteral(" mm");
    if (!form.sALXSource.isEmpty()) text += QStringLiteral(" (") + form.sALXSource + QLatin1Char(')');
    return text;
}

// Every key the template may name. Adding a key is one line here.
const std::vector<ReportKey> kReportKeys = {
    {"sMode", Kind::Text, [](const ReportContext& c) { return noAmp(c.form.cmdAUTOMAN); }},
    {"sMode1", Kind::Text, [](const ReportContext& c) { return noAmp(c.form.cmdIMMCONTAC); }},
    {"sDate", Kind::Text, [](const ReportContext& c) { return reportDate(c.now.date()); }},
    // The axial length the formulas used, with where it came from: "23.24 mm (reading 7)".
    {"sSALX", Kind::Text, [](const ReportContext& c) { return axialLengthUsed(c.form); }},
    {"Image", Kind::Text,
     [](const ReportContext& c) {
         return QStringLiteral("../../") +
                (c.chartName.isEmpty() ? QString::fromLatin1(kChartFile) : c.chartName);
     }},
    {"scompanyName", Kind::Text, [](const ReportContext& c) { return c.form.txtHosp_Name->text(); }},
    {"address", Kind::Text, [](const ReportContext& c) { return c.form.txtAddress->text(); }},
    {"DocName", Kind::Text,
     [](const ReportContext& c) {
         return QStringLiteral("Operator / Doctor Name : ") + c.form.txtDrName->text();
     }},
    {"spname", Kind::Text, [](const ReportContext& c) { return c.form.txtFld[0]->text(); }},
    {"spid", Kind::Text, [](const ReportContext& c) { return c.form.txtFld[1]->text(); }},
    {"splace", Kind::Text, [](const ReportContext& c) { return c.form.txtFld[19]->text(); }},
    {"sTel", Kind::Text, [](const ReportContext& c) { return c.form.txtFld[2]->text(); }},
    {"sref", Kind::Text, [](const ReportContext& c) { return c.form.txtFld[18]->text(); }},
    // The age alone: the sex has a line of its own.
    {"sage", Kind::Text, [](const ReportContext& c) { return c.form.txtFld[17]->text(); }},
    {"EyeType", Kind::Text, [](const ReportContext& c) { return c.form.cmbFld[2]->currentText(); }},
    {"vit", Kind::Text, [](const ReportContext& c) { return c.form.txtFld[7]->text(); }},
    {"Lens", Kind::Text, [](const ReportContext& c) { return c.form.txtFld[8]->text(); }},
    {"avg", Kind::Text, [](const ReportContext& c) { return c.form.txtFld[9]->text(); }},
    {"sk1", Kind::Text, [](const ReportContext& c) { return c.form.txtFld[3]->text(); }},
    {"sk2", Kind::Text, [](const ReportContext& c) { return c.form.txtFld[4]->text(); }},
    // The units of K1 and K2 as the window reads them, and the mean K in dioptres.
    {"sk1unit", Kind::Text, [](const ReportContext& c) { return c.form.lblUnit[0]->text(); }},
    {"sk2unit", Kind::Text, [](const ReportContext& c) { return c.form.lblUnit[1]->text(); }},
    {"skavg", Kind::Text, [](const ReportContext& c) { return c.form.lbl[5]->text(); }},
    // The calibration factor added to every distance, when it is not 0.
    {"sCalib", Kind::Text,
     [](const ReportContext& c) { return c.form.lblCalib ? c.form.lblCalib->text() : QString(); }},
    {"nConst", Kind::Text, [](const ReportContext& c) { return c.form.txtFld[5]->text(); }},
    {"sdr", Kind::Text, [](const ReportContext& c) { return c.form.txtFld[6]->text(); }},
    {"sFormula", Kind::Text, [](const ReportContext& c) { return c.form.cmbFld[5]->currentText(); }},
    {"dSpower", Kind::Text, [](const ReportContext& c) { return c.form.lbl[2]->text(); }},
    {"dLpower", Kind::Text, [](const ReportContext& c) { return c.form.lblFld[1]->text(); }},
    {"notes", Kind::Text, [](const ReportContext& c) { return c.form.txtFld[16]->text(); }},
    {"aconst1", Kind::Text, [](const ReportContext& c) { return c.form.txtFld[15]->text(); }},
    {"acdconst1", Kind::Text, [](const ReportContext& c) { return c.form.txtFld[14]->text(); }},
    {"sf1", Kind::Text, [](const ReportContext& c) { return c.form.txtFld[13]->text(); }},
    {"aconst", Kind::Text, [](const ReportContext& c) { return c.form.txtFld[10]->text(); }},
    {"acdconst", Kind::Text, [](const ReportContext& c) { return c.form.txtFld[11]->text(); }},
    {"sf", Kind::Text, [](const ReportContext& c) { return c.form.txtFld[12]->text(); }},
    {"EmmetropiaIOL", Kind::Text, [](const ReportContext& c) { return c.form.lbl[8]->text(); }},
    {"EmmetropiaIOL1", Kind::Text, [](const ReportContext& c) { return c.form.lbl[10]->text(); }},
    {"Emmetropia_IOL", Kind::Text, [](const ReportContext& c) { return c.form.lblName[19]->text(); }},
    {"Emmetropia_IOL1", Kind::Text, [](const ReportContext& c) { return c.form.lblName[24]->text(); }},
    {"Eye", Kind::Text, [](const ReportContext& c) { return noAmp(c.form.cmdEye); }},
    {"ssex", Kind::Text, [](const ReportContext& c) { return noAmp(c.form.cmdSex); }},
    {"slno", Kind::Markup, [](const ReportContext& c) { return c.strings.slno; }},
    {"acd1", Kind::Markup, [](const ReportContext& c) { return c.strings.acd1; }},
    {"lt1", Kind::Markup, [](const ReportContext& c) { return c.strings.lt1; }},
    {"vit1", Kind::Markup, [](const ReportContext& c) { return c.strings.vit1; }},
    {"al1", Kind::Markup, [](const ReportContext& c) { return c.strings.al1; }},
    {"acdavg", Kind::Text,
     [](const ReportContext& c) { return c.form.fgBR->textMatrix(readings::kAvgRow, readings::kAcdCol); }},
    {"ltavg", Kind::Text,
     [](const ReportContext& c) { return c.form.fgBR->textMatrix(readings::kAvgRow, readings::kLtCol); }},
    {"vitavg", Kind::Text,
     [](const ReportContext& c) { return c.form.fgBR->textMatrix(readings::kAvgRow, readings::kVitCol); }},
    {"alavg", Kind::Text,
     [](const ReportContext& c) { return c.form.fgBR->textMatrix(readings::kAvgRow, readings::kAlCol); }},
    {"acdsd", Kind::Text,
     [](const ReportContext& c) { return c.form.fgBR->textMatrix(readings::kSdRow, readings::kAcdCol); }},
    {"ltsd", Kind::Text,
     [](const ReportContext& c) { return c.form.fgBR->textMatrix(readings::kSdRow, readings::kLtCol); }},
    {"vitsd", Kind::Text,
     [](const ReportContext& c) { return c.form.fgBR->textMatrix(readings::kSdRow, readings::kVitCol); }},
    {"alsd", Kind::Text,
     [](const ReportContext& c) { return c.form.fgBR->textMatrix(readings::kSdRow, readings::kAlCol); }},
    {"iol1", Kind::Markup, [](const ReportContext& c) { return c.strings.iol1; }},
    {"Ref1", Kind::Markup, [](const ReportContext& c) { return c.strings.Ref1; }},
    {"iol2", Kind::Markup, [](const ReportContext& c) { return c.strings.iol2; }},
    {"Ref2", Kind::Markup, [](const ReportContext& c) { return c.strings.Ref2; }},
    // The validation findings line under the IOL results, so the filed report carries it.
    {"sChecks", Kind::Text,
     [](const ReportContext& c) { return c.form.lblChecks ? c.form.lblChecks->text() : QString(); }},
    // Every formula side by side, as the Compare view shows it.
    {"sCompare", Kind::Markup,
     [](const ReportContext& c) { return comparisonMarkup(formulaComparison(c.form)); }},
};

QStringList column(const Grid* grid, int firstRow, int lastRow, int col) {
    QStringList cells;
    for (int r = firstRow; r <= lastRow; ++r)
        cells << grid->textMatrix(r, col);
    return cells;
}

// The date separator of the user's short date format: "/" in English, "." in German, "-" in
// Swedish. Blanks are not a separator: a locale whose short format spells the month out (the C
// locale's "d MMM yyyy") has no separator of its own, and its dates keep the usual "/".
QString dateSeparator() {
    const QString f = QLocale().dateFormat(QLocale::ShortFormat);
    for (QChar c : f)
        if (!c.isLetter() && !c.isSpace() && c != QLatin1Char('\'')) return QString(c);
    return QStringLiteral("/");
}

} // namespace

const std::vector<ReportKey>& reportKeys() {
    return kReportKeys;
}

std::optional<TemplateValue> reportValue(const ReportContext& context, const QString& key) {
    for (const ReportKey& k : kReportKeys)
        if (key == QLatin1String(k.key)) return TemplateValue{k.value(context), k.kind};
    return std::nullopt;
}

QString reportDate(const QDate& date) {
    return reportDateText(date, dateSeparator());
}

WorkingStrings buildWorkingStrings(const MainForm& form) {
    WorkingStrings s;
    QStringList numbers;
    for (int r = 1; r <= 10; ++r)
        numbers << QString::number(r);
    s.slno = readingsColumnMarkup(numbers);
    s.acd1 =
        readingsColumnMarkup(column(form.fgBR, readings::kFirstRow, readings::kLastRow, readings::kAcdCol));
    s.lt1 =
        readingsColumnMarkup(column(form.fgBR, readings::kFirstRow, readings::kLastRow, readings::kLtCol));
    s.vit1 =
        readingsColumnMarkup(column(form.fgBR, readings::kFirstRow, readings::kLastRow, readings::kVitCol));
    s.al1 =
        readingsColumnMarkup(column(form.fgBR, readings::kFirstRow, readings::kLastRow, readings::kAlCol));
    s.iol1 = resultColumnMarkup(column(form.fgIOL1[1], 1, 9, 0));
    s.Ref1 = resultColumnMarkup(column(form.fgIOL1[1], 1, 9, 1));
    s.iol2 = resultColumnMarkup(column(form.fgIOL1[0], 1, 9, 0));
    s.Ref2 = resultColumnMarkup(column(form.fgIOL1[0], 1, 9, 1));
    return s;
}

bool generateReport(MainForm& form, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    const QDateTime now = ui().now();
    sReportName = reportBaseName(form.txtFld[0]->text(), eyeOfCaption(form.cmdEye->text()), now.date());
    const WorkingStrings strings = buildWorkingStrings(form);

    // The template is read before anything is written, so a missing template leaves the previous
    // report and its chart together as they were.
    const QString templatePath = programFile(QString::fromLatin1(kTemplateFile));
    QFile templateFile(templatePath);
    if (!templateFile.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("The report template %1 could not be read: %2")
                        .arg(QDir::toNativeSeparators(templatePath), templateFile.errorString()));
    const QByteArray templateBytes = templateFile.readAll();
    templateFile.close();

    const QString chartPath = programFile(QString::fromLatin1(kChartFile));
    const QByteArray chart = bitmapBytes(std::as_const(*form.Picture2).image());
    if (chart.isEmpty())
        return fail(
            QStringLiteral("The chart %1 could not be made").arg(QDir::toNativeSeparators(chartPath)));

    // The text of this version names a chart of its own; "Graph.bmp" is written as well, for
    // whoever looks for the last chart under its old name.
    const QString reportBase = QFileInfo(QString::fromLatin1(kReportFile)).completeBaseName();
    const QString chartName = versionedChartName(reportBase, chart);
    const ReportContext context{form, strings, now, chartName};
    QStringList lines = fillTemplate(
        templateText(templateBytes), [&](const QString& key) { return reportValue(context, key); },
        imageBasePrefix(QString::fromLatin1(kImageFolder)));
    for (QString& line : lines)
        if (line.contains(QStringLiteral("<head>"), Qt::CaseInsensitive)) {
            line = withExamination(line, form.sExamination);
            break;
        }
    const QString reportPath = programFile(QString::fromLatin1(kReportFile));
    // The charts are renamed into place before the text that names its own, and the previous
    // version's chart goes only once the new text is in place: whenever the program stops, the
    // report on disk shows its own chart, never another examination's.
    QString why;
    if (!writeReportFiles(
            {{chartPath, chart}, {programFile(chartName), chart}, {reportPath, reportBytes(lines)}}, &why))
        return fail(QStringLiteral("The report %1 could not be written: %2")
                        .arg(QDir::toNativeSeparators(reportPath), why));
    removeOtherCharts(programFolder(), reportBase, chartName);
    return true;
}

void cmdGenerateReport_Click(MainForm& form) {
    QString error;
    if (!generateReport(form, &error)) {
        reportError(error, QStringLiteral("frmPatn"), QStringLiteral("cmdGenerateReport_Click"));
        return;
    }
    // Filed before the viewer opens; a failure to file is reported by the archive step itself and
    // the report is shown all the same.
    form.archiveReport();
    if (!openReportViewer(form, programFile(QString::fromLatin1(kReportFile)), &error))
        reportError(error, QStringLiteral("frmPatn"), QStringLiteral("cmdGenerateReport_Click"));
}

void installReport(MainForm& form) {
    MainForm* f = &form;
    QObject::connect(form.cmdGenerateReport, &QPushButton::clicked, form.root,
                     [f] { trapped("cmdGenerateReport_Click", [f] { cmdGenerateReport_Click(*f); }); });
}

} // namespace orvi
