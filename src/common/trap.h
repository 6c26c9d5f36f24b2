#pragma once
// Window procedures trap their own faults: the fault is shown with the common error report and
// the procedure goes on with its next step, so one failing step never leaves the scan, the chart
// or the grid half done.
#include "common/errorreport.h"

#include <exception>
#include <utility>

namespace orvi {

template <typename F> void trapped(const QString& owner, const QString& procedure, F&& step) {
    try {
        std::forward<F>(step)();
    } catch (const std::exception& e) {
        reportError(QString::fromLocal8Bit(e.what()), owner, procedure);
    } catch (...) {
        reportError(QString::fromLatin1(kErrInvalidCall), owner, procedure);
    }
}

// The main window's procedures.
template <typename F> void trapped(const char* procedure, F&& step) {
    trapped(QStringLiteral("frmPatn"), QString::fromLatin1(procedure), std::forward<F>(step));
}

} // namespace orvi
