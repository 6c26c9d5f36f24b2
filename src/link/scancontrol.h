#pragma once
// The buttons that steer scanning. Their captions are the mode state that the exchange and the
// reading capture read, so every caption text here is compared and set exactly.
#include <QString>

namespace orvi {

class MainForm;

inline constexpr const char* kCapStartScan = "&Start Scan";
inline constexpr const char* kCapStopScan = "&Stop Scan";
inline constexpr const char* kCapFreeze = "&Freeze";
inline constexpr const char* kCapDeFreezeUser = "De-&Freeze";   // frozen by the user
inline constexpr const char* kCapDeFreezeStart = "&De-Freeze";  // set when a scan starts
inline constexpr const char* kCapDeFreezeCapture = "De-Freeze"; // set when a re-measurement ends
inline constexpr const char* kCapContOn = "&Contineous ON";     // series of up to ten readings
inline constexpr const char* kCapContOff = "&Contineous OFF";   // continuous single readings
inline constexpr const char* kCapAuto = "&Auto";
inline constexpr const char* kCapManual = "M&anual";

void cmdStartComm_Click(MainForm& form);
// The stop branch of the Start/Stop button, whatever its caption reads: no further requests,
// port closed. The exchange loop itself keeps idling.
void stopScan(MainForm& form);
void cmdFREEZEDE_Click(MainForm& form);
void cmdContOnOff_Click(MainForm& form);
void cmdAUTOMAN_Click(MainForm& form);
// Writes the two built-in sample traces into column 5 of readings rows 1 and 2.
void cmdCommand1_Click(MainForm& form);

} // namespace orvi
