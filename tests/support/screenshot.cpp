/*
 * Shows the window at the screen's top-left, waits for it to be painted, then grabs the screen
 * area under its frame, decorations included, into a file. It does nothing without
 * ORVI_SCREENSHOT_DIR or a window.
 */
#include "support/screenshot.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

namespace orvi::test {

void saveScreenshot(QWidget* window, const char* name) {
    const QString dir = qEnvironmentVariable("ORVI_SCREENSHOT_DIR");
    if (dir.isEmpty() || !window) return;
    window->show();
    window->move(0, 0);
    window->raise();
    QTest::qWait(400); // the window manager places and paints it
    const QRect frame = window->frameGeometry();
    QGuiApplication::primaryScreen()
        ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
        .save(dir + QLatin1Char('/') + QString::fromLatin1(name));
}

} // namespace orvi::test
