#pragma once
// Window procedures trap their own faults: report with the common error report and go on with
// the next step, so one failing step never leaves the chart or the grid half done.
#include "common/errorreport.h"

#include <exception>
#include <utility>

namespace orvi::detail {

template <typename F> void trapped(const char* procedure, F&& step) {
    try {
        std::forward<F>(step)();
    } catch (const std::exception& e) {
        reportError(QString::fromLocal8Bit(e.what()), QStringLiteral("frmPatn"),
                    QString::fromLatin1(procedure));
    } catch (...) {
        reportError(QString::fromLatin1(kErrInvalidCall), QStringLiteral("frmPatn"),
                    QString::fromLatin1(procedure));
    }
}

} // namespace orvi::detail
