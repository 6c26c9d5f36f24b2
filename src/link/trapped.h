#pragma once
// A window procedure that meets a fault shows the common error report and carries on with its
// next step, so one bad call never leaves the scan half-done.
#include "common/errorreport.h"

#include <exception>

namespace orvi {

template <typename F> void trapped(const char* procedure, F&& body) {
    try {
        body();
    } catch (const std::exception& e) {
        reportError(QString::fromLocal8Bit(e.what()), QStringLiteral("frmPatn"),
                    QString::fromLatin1(procedure));
    } catch (...) {
        reportError(QString::fromLatin1(kErrInvalidCall), QStringLiteral("frmPatn"),
                    QString::fromLatin1(procedure));
    }
}

} // namespace orvi
