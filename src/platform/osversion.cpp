/*
 * Answers the system-family query with the NT family on every build.
 */
#include "platform/osversion.h"

namespace orvi {
int platformId() {
    return kPlatformNt;
}
} // namespace orvi
