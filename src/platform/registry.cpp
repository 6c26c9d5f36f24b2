/*
 * Picks the program-wide registry: a pointer installed by a test, not owned here, wins over the
 * platform registry, which is created on first use and kept until exit.
 */
#include "platform/registry.h"

namespace orvi {
namespace {
Registry*& installed() {
    static Registry* p = nullptr;
    return p;
}
Registry& platformRegistry() {
    static const std::unique_ptr<Registry> own = createPlatformRegistry();
    return *own;
}
} // namespace

Registry& registry() {
    return installed() ? *installed() : platformRegistry();
}
void setRegistry(Registry* reg) {
    installed() = reg;
}

QByteArray registryString(const QString& text) {
    QByteArray bytes = text.toUtf8();
    bytes.append('\0');
    return bytes;
}

} // namespace orvi
