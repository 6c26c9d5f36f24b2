#pragma once
// Pictures for the README, taken by tests under a real X server: with ORVI_SCREENSHOT_DIR set
// (and QT_QPA_PLATFORM=xcb) the window is shown at the screen's top-left corner and saved there
// under the name given; without it nothing happens.
class QWidget;

namespace orvi::test {

void saveScreenshot(QWidget* window, const char* name);

} // namespace orvi::test
