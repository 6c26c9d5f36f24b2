#pragma once
// Two built-in traces in the form readings keep them (501 amplitudes joined by ","), so the
// review of stored traces can be tried without a scanner.
#include <QString>
#include <array>

namespace orvi {

inline constexpr int kTraceTextPoints = 501;

// which = 0 or 1; any other value gives the first trace.
[[nodiscard]] std::array<quint8, kTraceTextPoints> sampleTrace(int which);
[[nodiscard]] QString sampleTraceText(int which);

} // namespace orvi
