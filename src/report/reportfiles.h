#pragma once
// The report's files: names, the safe name of a filed copy, and the one way they are written.
#include <QByteArray>
#include <QDate>
#include <QImage>
#include <QString>
#include <functional>
#include <vector>

namespace orvi {

inline constexpr const char* kTemplateFile = "ascan.html";
inline constexpr const char* kReportFile = "ascanReport.html";
inline constexpr const char* kChartFile = "Graph.bmp";

// A report's date: two-digit day, the user's month abbreviation without a trailing dot of its
// own, four-digit year, joined by separator. 5 December 2026 gives "05.Dez.2026" in German with
// ".", "05-dec-2026" in Swedish with "-".
[[nodiscard]] QString reportDateText(const QDate& date, const QString& separator);

// The base name of the filed copy: the name in upper case, "_", the eye ("OD" or "OS"), "_", the
// date as "dd_MMM_yyyy" with the user's month abbreviation as reportDateText writes it. "abc",
// right eye, on 5 December 2026 gives "ABC_OD_05_Dec_2026" in English, "ABC_OD_05_Dez_2026" in
// German.
[[nodiscard]] QString reportBaseName(const QString& patientName, const QString& eye, const QDate& date);

// The eye a caption of the eye button names: "OD" for "&Right(OD)", "OS" for "&Left(OS)"; any other
// caption without its "&".
[[nodiscard]] QString eyeOfCaption(const QString& caption);

// A base name that is one plain file in one folder whatever a person typed: characters that no
// file system takes, path separators and control characters become "_", and so do leading dots
// (a hidden file or a step up to the parent folder). Never empty.
[[nodiscard]] QString safeFileBase(const QString& name);

// The filed copy of a report in the program folder: "<safe base>.htm".
[[nodiscard]] QString namedCopyPath(const QString& reportName);

// Every version of a report text has a chart of its own, named after the text's base name and a
// short hash of the chart's bytes: "ascanReport_1a2b3c4d.bmp". A text names only its own chart, so
// a kill between two renames can never pair one version's text with another version's chart.
[[nodiscard]] QString versionedChartName(const QString& fileBase, const QByteArray& chart);
// True when fileName is a versioned chart of fileBase (case as written).
[[nodiscard]] bool isVersionedChartOf(const QString& fileName, const QString& fileBase);
// Removes the charts of fileBase in folder but keep: done only after the text that names keep
// is in place. Charts left by an interrupted save go with them.
void removeOtherCharts(const QString& folder, const QString& fileBase, const QString& keep);

// The examination a report belongs to, as its text records it: a line
// <meta name='orvi-examination' content='ID'> in its head. Empty when there is none.
[[nodiscard]] QString examinationLine(const QString& id);
[[nodiscard]] QString examinationOf(const QString& html);
// The text with its examination line put back after "<head>" (an editor drops what it does not
// know); the text as it is when it has one, no head, or id is empty.
[[nodiscard]] QString withExamination(const QString& html, const QString& id);

// True when path names a file directly inside the program folder.
[[nodiscard]] bool isInProgramFolder(const QString& path);

// Writes a report file through a temporary file renamed into place. On failure the previous file
// stays as it was and error holds the reason.
[[nodiscard]] bool writeReportFile(const QString& path, const QByteArray& bytes, QString* error);

// Writes files that belong together (a report and its chart): every one is written to its
// temporary file first, and only when all of them are written are they renamed into place, in
// the order given. A failed write leaves every previous file as it was.
struct ReportFile {
    QString path;
    QByteArray bytes;
};
[[nodiscard]] bool writeReportFiles(const std::vector<ReportFile>& files, QString* error);

// The chart as a Windows bitmap. A null image still gives a valid (white, 1 by 1) bitmap.
[[nodiscard]] QByteArray bitmapBytes(const QImage& image);

// Tests stop a write between the temporary file and the rename by returning false.
void setReportWriteInterruption(std::function<bool(const QString& path)> beforeRename);

} // namespace orvi
