// Window look-up and close request through the window manager. Built on Windows only.
#include "platform/windowsystem.h"

#include <windows.h>

namespace orvi {
namespace {

class WinWindowSystem final : public WindowSystem {
  public:
    [[nodiscard]] WindowId findTopLevelWindow(const QString& title) override {
        const HWND w = FindWindowW(nullptr, title.toStdWString().c_str());
        return static_cast<WindowId>(reinterpret_cast<quintptr>(w));
    }
    bool requestClose(WindowId window) override {
        return window != 0 && PostMessageW(toHwnd(window), WM_CLOSE, 1, 1) != 0;
    }
    // The close message is queued to the window's own thread; there is nothing to wait on here.
    void awaitClose(WindowId, int) override {}
    [[nodiscard]] bool isWindow(WindowId window) override {
        return window != 0 && IsWindow(toHwnd(window)) != 0;
    }

  private:
    static HWND toHwnd(WindowId id) { return reinterpret_cast<HWND>(static_cast<quintptr>(id)); }
};

} // namespace

std::unique_ptr<WindowSystem> createPlatformWindowSystem() {
    return std::make_unique<WinWindowSystem>();
}

} // namespace orvi
