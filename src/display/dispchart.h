#pragma once
// The chart's window procedures: the per-frame routine, the review of a stored trace and the
// zoom. They work on the main window's model and trap their own faults with the common report.
namespace orvi {

class MainForm;
class EchoDetector;

// Redraws the last received trace on both pictures, searches it for echoes and, while the
// port is open, captures a reading and runs the recalculation pass; then prints the AL caption.
void disp_chart(MainForm& form);

// Redraws the trace stored with reading row (column 5 of the readings grid): no detection,
// no capture, no recalculation.
void disp_chart1(MainForm& form, int row);

// The empty chart of a new eye: no trace is kept, neither live nor stored, and the caption shows
// the axial length box as it stands.
void clearChart(MainForm& form);

// The axial length in txtALX was set: where the caption shows another one, both pictures show
// the trace they showed under the new "ALX :" caption.
void showALXCaption(MainForm& form);

// Double-click on the on-screen chart: zoom in or out, then repaint: the stored reading under
// review when there is one, else the last received trace as a frame would.
void Picture1_DblClick(MainForm& form);
// Double-click on the printable copy: repaint while row 10 holds no AL.
void Picture2_DblClick(MainForm& form);

} // namespace orvi
