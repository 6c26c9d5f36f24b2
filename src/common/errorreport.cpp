/*
 * Builds the common error report text and shows it in a plain OK message box; reportError only
 * wraps errorReportText.
 */
#include "common/errorreport.h"

#include "common/uiservices.h"

namespace orvi {

QString errorReportText(const QString& description, const QString& owner, const QString& procedure, int line) {
    return description + QStringLiteral("\r\nin ") + QString::fromLatin1(kProgramName) + QLatin1Char('.') + owner +
           QLatin1Char('.') + procedure + QStringLiteral(" at line ") + QString::number(line);
}

void reportError(const QString& description, const QString& owner, const QString& procedure, int line) {
    ui().messageBox(errorReportText(description, owner, procedure, line), QString(), MsgButtons::Ok, MsgIcon::None);
}

} // namespace orvi
