#pragma once
// Hands a finished page to an outside program: where the web browser and the spreadsheet
// program are installed, and closing a browser window that still shows an older copy.
#include <QString>

namespace orvi {

// Full path of the web browser: the folder of its "App Paths" entry and its file name. Empty
// when the entry cannot be read (reported with the common error report).
[[nodiscard]] QString sGetIEPath();

// The "App Paths" folder entry of the spreadsheet program as registered (folder and ";"),
// blanks trimmed; empty when it cannot be read.
[[nodiscard]] QString sGetXlPath();

// The spreadsheet program itself: its folder entry without the ";" and its file name. Empty
// when there is none.
[[nodiscard]] QString spreadsheetProgram();

// Asks the top-level window with exactly this title to close, lets pending events run once and
// looks again: 1 when a window with that title still exists, 0 when none does.
[[nodiscard]] qint16 CloseOpenWindow(const QString& title);

// How long CloseOpenWindow gives another program's window to go before it looks again.
inline constexpr int kCloseSettleMs = 250;

} // namespace orvi
