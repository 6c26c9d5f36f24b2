#pragma once
// The examination report: the window's values filled into the template "ascan.html" as
// "ascanReport.html", with its own chart saved beside it ("ascanReport_<hash>.bmp", and as
// "Graph.bmp"), then shown in the viewer.
#include "report/templatefill.h"

#include <QDateTime>
#include <QString>

namespace orvi {

class MainForm;

// Base name of the filed copy, set by every report generation and read by the viewer's Save.
extern QString sReportName;

// The folder in front of every "src='" of the template. The template names the chart as
// "../../Graph.bmp"; two folder levels in front of it lead back to the report's own folder, where
// the chart is written. The levels need not exist: browsers and Qt resolve ".." in the address
// itself, so the report shows its chart in the viewer and in any browser, wherever the folder is.
inline constexpr const char* kImageFolder = "report/chart";

// The columns of the readings grid and the two result grids as the report prints them.
struct WorkingStrings {
    QString slno, acd1, lt1, vit1, al1; // rows 1 to 10 of fgBR
    QString iol1, Ref1;                 // the AC-IOL grid fgIOL1(1), rows 1 to 9
    QString iol2, Ref2;                 // the PC-IOL grid fgIOL1(0), rows 1 to 9
};
[[nodiscard]] WorkingStrings buildWorkingStrings(const MainForm& form);

// What a key's value is read from while the report is filled.
struct ReportContext {
    const MainForm& form;
    const WorkingStrings& strings;
    QDateTime now;
    QString chartName; // the chart of this version of the report, beside it
};

// One key of the template vocabulary: its exact (case-sensitive) name, whether its value is text
// to escape or markup the generator built, and where the value comes from.
struct ReportKey {
    const char* key;
    TemplateValue::Kind kind;
    QString (*value)(const ReportContext&);
};

// The whole vocabulary, one entry a key.
[[nodiscard]] const std::vector<ReportKey>& reportKeys();

// Looks a key up and reads its control now; nothing for an unknown key.
[[nodiscard]] std::optional<TemplateValue> reportValue(const ReportContext& context, const QString& key);

// "dd/MMM/yyyy" with the locale's date separator and month abbreviation.
[[nodiscard]] QString reportDate(const QDate& date);

// Sets sReportName, writes "Graph.bmp", the versioned chart and "ascanReport.html" (last) in the
// program folder, then removes the previous version's chart. Nothing is
// written when the template cannot be read, and no report is written when its chart could not be,
// so a report never shows a chart that is not its own. Returns false with a message on failure.
[[nodiscard]] bool generateReport(MainForm& form, QString* error);

// The button: generates the report and opens it in the viewer; a failure is shown with the common
// error report and leaves the viewer as it was.
void cmdGenerateReport_Click(MainForm& form);

// Connects cmdGenerateReport to the generator.
void installReport(MainForm& form);

} // namespace orvi
