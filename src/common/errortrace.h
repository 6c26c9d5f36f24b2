#pragma once
// The error trace: one row per fault in table "ErrTrce" of an SQLite database kept in the
// program folder. The table is created on first use.
#include <QString>

namespace orvi {

inline constexpr const char* kErrorTraceDbName = "OrviTrace.sqlite";

// Program-wide current user id; nothing assigns it, so every row carries 0.
int& currentUserId();

// Adds one row; a failing step is reported by the common error report and the next is tried.
void mdoErrorTrack(const QString& errNo, const QString& program, const QString& procedure, int line,
                   const QString& description);

} // namespace orvi
