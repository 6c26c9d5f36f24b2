#pragma once
// Connects the display's procedures to the main window: the chart hooks, the lists, the
// selection buttons, the readings grid's events and the chart's double-clicks. Call once after
// creating the MainForm and before its load sequence.
namespace orvi {
class MainForm;
void installDisplay(MainForm& form);
} // namespace orvi
