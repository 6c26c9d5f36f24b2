#pragma once
// The common error report: a window procedure that traps a fault shows this text and goes on
// with its next statement.
#include <QString>

namespace orvi {

// The name that stands for the program in the report's second line.
inline constexpr const char* kProgramName = "Orvi";

// description CR LF "in " program "." owner "." procedure " at line " line
[[nodiscard]] QString errorReportText(const QString& description, const QString& owner,
                                      const QString& procedure, int line = 0);

// Shows the report in a message box (OK, no icon, default title) through the UI services.
void reportError(const QString& description, const QString& owner, const QString& procedure, int line = 0);

// Descriptions of the faults the procedures can meet, worded as the user has always seen them.
inline constexpr const char* kErrInvalidCall = "Invalid procedure call or argument";
inline constexpr const char* kErrSubscript = "Subscript out of range";
inline constexpr const char* kErrTypeMismatch = "Type mismatch";
inline constexpr const char* kErrOverflow = "Overflow";
inline constexpr const char* kErrDivByZero = "Division by zero";

} // namespace orvi
