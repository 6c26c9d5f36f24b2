#pragma once
// Puts the scanner link into a main window: the exchange (owned by form.root, so it ends with
// the window), a real serial port when none is set, the timers, the port signals, the four scan
// buttons and the sample-trace button, and the hooks other subsystems call. Call once.
namespace orvi {
class MainForm;
void installLink(MainForm& form);
} // namespace orvi
