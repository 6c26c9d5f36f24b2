/*
 * Chooses the program-wide window system: a pointer a test installed, otherwise one platform
 * instance made on the first call and kept until exit.
 */
#include "platform/windowsystem.h"

namespace orvi {
namespace {
WindowSystem*& installed() {
    static WindowSystem* p = nullptr;
    return p;
}
WindowSystem& platformWindowSystem() {
    static const std::unique_ptr<WindowSystem> own = createPlatformWindowSystem();
    return *own;
}
} // namespace

WindowSystem& windowSystem() {
    return installed() ? *installed() : platformWindowSystem();
}
void setWindowSystem(WindowSystem* ws) {
    installed() = ws;
}

} // namespace orvi
