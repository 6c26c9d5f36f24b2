#pragma once
// Top-level windows of every program on the desktop, found by their exact title and asked to
// close the way their own close button would. Windows backs it with the window manager's calls,
// X11 with the EWMH client list and the WM_DELETE_WINDOW protocol.
#include <QString>
#include <QtGlobal>
#include <memory>

namespace orvi {

using WindowId = quint64; // 0 is no window

class WindowSystem {
  public:
    virtual ~WindowSystem() = default;
    // A top-level window whose title is exactly this one (any program, any class), or 0.
    [[nodiscard]] virtual WindowId findTopLevelWindow(const QString& title) = 0;
    // Asks the window to close; false when it cannot be asked (gone, or it takes no such request).
    virtual bool requestClose(WindowId window) = 0;
    // Gives a window that was asked to close up to timeoutMs to go, returning as soon as it has.
    // Waits on the window system's own notifications, never by polling.
    virtual void awaitClose(WindowId window, int timeoutMs) = 0;
    [[nodiscard]] virtual bool isWindow(WindowId window) = 0;
};

// The program-wide window system: the platform's own unless a test installed another.
WindowSystem& windowSystem();
void setWindowSystem(WindowSystem* ws); // null restores the platform's own

[[nodiscard]] std::unique_ptr<WindowSystem> createPlatformWindowSystem();

} // namespace orvi
