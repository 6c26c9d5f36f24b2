/*
 * Builds a red label under the status label and drives it from the exchange's signals. A "COMM
 * Send" status starts a single-shot kNoAnswerMs timer, and an accepted exchange stops it and hides
 * the label. When the timer runs out while polling, the label is shown naming the port's device.
 * reset stops and hides; scanStopped only stops.
 */
#include "link/noanswersign.h"

#include "link/scannerlink.h"
#include "model/mainform.h"
#include "platform/serialport.h"

#include <QLabel>
#include <QPalette>

namespace orvi {

// The sign is parented to the exchange, so it is deleted with it; the label is parented to the
// status label's parent widget.
NoAnswerSign::NoAnswerSign(MainForm& form, ScannerLink& link) : QObject(&link), m_form(form) {
    setObjectName(QStringLiteral("NoAnswerSign"));
    QLabel* status = form.lblStatus;
    m_label = new QLabel(status->parentWidget());
    m_label->setObjectName(QStringLiteral("lblNoAnswer"));
    m_label->setAutoFillBackground(true);
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::Window, QColor(200, 0, 0));
    pal.setColor(QPalette::WindowText, Qt::white);
    m_label->setPalette(pal);
    m_label->setWordWrap(true);
    // Below the status and the foot-switch sign, up to the frame header's numbers.
    const int right = form.lblPos ? form.lblPos->x() - 6 : status->x() + 166;
    m_label->setGeometry(status->x(), status->y() + status->height() + 2, right - status->x(),
                         2 * status->height() - 2);
    m_label->hide();

    m_silence.setSingleShot(true);
    m_silence.setInterval(kNoAnswerMs);
    connect(&m_silence, &QTimer::timeout, this, &NoAnswerSign::silenceTooLong);
    connect(&link, &ScannerLink::statusChanged, this, [this](const QString& text, const QColor&) {
        if (text == QLatin1String("COMM Send")) requestSent();
    });
    connect(&link, &ScannerLink::exchangeFinished, this, &NoAnswerSign::exchangeFinished);
}

void NoAnswerSign::reset() {
    m_silence.stop();
    m_label->hide();
}

void NoAnswerSign::scanStopped() {
    m_silence.stop();
}

void NoAnswerSign::requestSent() {
    // Counted from the first request that has had no valid answer since.
    if (!m_silence.isActive() && m_label->isHidden()) m_silence.start();
}

void NoAnswerSign::exchangeFinished(bool accepted) {
    if (accepted) reset();
}

void NoAnswerSign::silenceTooLong() {
    // Only while scanning: a frozen or finished scan sends nothing and expects no answer.
    if (!m_form.bComm_Poll) return;
    const std::optional<int> number = portNumberFromText(m_form.cmbPort->currentText());
    // When the port text is no number or has no device path, the label names the combo box text
    // instead.
    const QString device = number ? devicePathForPort(*number) : QString();
    m_label->setText(QStringLiteral("No answer from the scanner on %1")
                         .arg(device.isEmpty() ? m_form.cmbPort->currentText() : device));
    m_label->show();
    m_label->raise();
}

} // namespace orvi
