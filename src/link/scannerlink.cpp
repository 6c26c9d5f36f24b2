#include "link/scannerlink.h"

#include "common/errorreport.h"
#include "common/uiservices.h"
#include "link/crc.h"
#include "link/frame.h"
#include "link/framelog.h"
#include "model/mainform.h"
#include "platform/serialport.h"

#include <QLabel>
#include <QPalette>
#include <cmath>
#include <exception>

namespace orvi {

namespace {
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 255, 0);
const QColor kRed(255, 0, 0);
// The wait ends as soon as a whole frame is in.
constexpr qint64 kWaitFor = kFrameSize;
// Fewer buffered bytes than this when the wait ends: the answer is dropped unread.
constexpr qint64 kReadFrom = 500;

// Statement line numbers of Start_Comm, as its error reports show them, in statement order.
enum StartCommLine {
    kLineLoopFlag = 10,      // bComm_Loop = True
    kLinePollFlag = 20,      // bComm_Poll = True
    kLineWhile = 30,         // while bComm_Loop
    kLineEvents = 40,        // let pending events run
    kLineArmPacing = 50,     // arm Timer2
    kLineSendDue = 60,       // if bSend_Due and bComm_Poll
    kLineClearDue = 70,      // bSend_Due = False
    kLineRequest = 80,       // build the request and its checksum
    kLineStatusClose = 90,   // "COMM Close"
    kLineSettingsText = 100, // build the settings string
    kLineCloseOpen = 110,    // close the port if open
    kLineCommPort = 120,     // CommPort = port number
    kLineSettings = 130,     // Settings = settings string
    kLineInputLen = 140,     // InputLen = 0
    kLineOpen = 150,         // open the port
    kLineStatusOpen = 160,   // "COMM Open"
    kLinePortOpened = 170,   // bPortOpened = True
    kLineWrite = 180,        // write one request byte
    kLineStatusSend = 190,   // "COMM Send"
    kLineArmAnswer = 200,    // bTime_Out = False, arm Timer1
    kLineWait = 210,         // poll the receive count
    kLineCountOk = 220,      // if count >= 500
    kLineStopAnswer = 230,   // disable Timer1, bTime_Out = False
    kLineRead = 240,         // aRx_Buf = Input
    kLineCheck = 250,        // bRx_Ok = Check_Rx
    kLineChart = 260,        // disp_chart
    kLineClose = 270,        // close the port
    kLineStatusDone = 280,   // "COMM Close" in red
};
} // namespace

QString portDeviceLine(int number) {
    const QString device = devicePathForPort(number);
    return QStringLiteral("\nPort %1: %2").arg(number).arg(device.isEmpty() ? QStringLiteral("no such port") : device);
}

QColor labelTextColor(const QLabel* label) {
    return label ? label->palette().color(QPalette::WindowText) : QColor();
}

std::optional<int> portNumberFromText(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    const int whole = t.toInt(&ok);
    if (ok) return whole;
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d) || std::fabs(d) > 32767.0) return std::nullopt;
    // Whole-number conversion rounds a half to the even neighbour.
    return int(std::nearbyint(d));
}

ScannerLink::ScannerLink(MainForm& form, QObject* parent)
    : QObject(parent), m_form(form), m_frameLog(FrameLog::fromEnvironment()) {
    setObjectName(QStringLiteral("ScannerLink"));
    // Both timers decide the frame rate; coarse timers may fire several percent late.
    for (QTimer* t : {m_form.Timer1, m_form.Timer2}) {
        if (t) {
            t->setSingleShot(true);
            t->setTimerType(Qt::PreciseTimer);
        }
    }
    m_answerDue = new QTimer(this);
    m_answerDue->setSingleShot(true);
    m_answerDue->setTimerType(Qt::PreciseTimer);
    connect(m_answerDue, &QTimer::timeout, this, &ScannerLink::answerDue);
    (void)port(); // wires the port the window has now
}

int ScannerLink::wireTimeMs(const QString& settings) {
    const SerialSettings s = parseSettings(settings);
    if (!s.valid || s.baud <= 0) return 0;
    // A start bit, the data bits, a parity bit if any and the stop bits for every byte.
    const qint64 bitsPerByte = 1 + s.dataBits + (s.parity == 'N' ? 0 : 1) + s.stopBits;
    const qint64 bits = qint64(kRequestSize + kFrameSize) * bitsPerByte;
    return int(std::min<qint64>(bits * 1000 / s.baud, kAnswerTimeoutMs));
}

ScannerLink::~ScannerLink() = default;

SerialPort* ScannerLink::port() {
    SerialPort* p = m_form.MSComm1;
    if (p != m_wiredPort) {
        if (m_wiredPort) disconnect(m_wiredPort, nullptr, this, nullptr);
        m_wiredPort = p;
        if (p) {
            connect(p, &SerialPort::readyRead, this, &ScannerLink::portReadyRead);
            connect(p, &SerialPort::lineError, this, &ScannerLink::portLineError);
            connect(p, &SerialPort::closed, this, &ScannerLink::portClosed);
        }
    }
    return p;
}

void ScannerLink::setStatus(const QString& text, std::optional<QColor> color) {
    QLabel* label = m_form.lblStatus;
    if (!label) return;
    // An exchange sets the status a dozen times or more, mostly to what the label already shows
    // (eight times "COMM Send", "COMM Read" on every look at the port). Only a change touches
    // the label: each one lays it out, repaints it and, for a colour, re-resolves its palette.
    if (label->text() != text) label->setText(text);
    if (color && labelTextColor(label) != *color) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, *color);
        label->setPalette(pal);
    }
    emit statusChanged(text, labelTextColor(label));
}

QString ScannerLink::settingsString() const {
    const QString parity = m_form.cmbParity->currentText();
    return m_form.cmbBaudRate->currentText() + QLatin1Char(',') + parity.left(1) + QLatin1Char(',') +
           m_form.cmbDataBit->currentText() + QLatin1Char(',') + m_form.cmbStopBit->currentText();
}

void ScannerLink::Start_Comm() {
    m_form.bComm_Loop = true;
    m_form.bComm_Poll = true;
    if (m_state == State::Stopped) m_state = State::Idle;
    // A call while an exchange is under way only re-arms the flags; the running exchange goes
    // on and the loop picks them up when it comes round.
    pass();
}

// One pass of the loop: end it when asked, keep the pacing timer running, and send when the
// pacing time is up and polling is on. While polling is off (a finished series, a stopped or
// frozen scan) the pacing timer runs out once, which leaves the request due as it would be, and
// is not armed again: the loop then sleeps instead of waking a hundred times a second to find
// nothing to do. resumePolling() brings it round again when polling is switched back on.
void ScannerLink::pass() {
    if (m_state != State::Idle) return;
    if (!m_form.bComm_Loop) {
        m_state = State::Stopped;
        return;
    }
    if (!m_form.bComm_Poll) return;
    if (!m_form.Timer2->isActive()) m_form.Timer2->start(kPacingMs);
    if (m_form.bSend_Due) beginExchange();
}

void ScannerLink::resumePolling() {
    // On the next pass of the event loop, as the loop itself would have noticed it.
    QMetaObject::invokeMethod(
        this, [this] { pass(); }, Qt::QueuedConnection);
}

void ScannerLink::endLoopWithMessage(const QString& text, const QString& title) {
    m_state = State::Stopped;
    ui().messageBox(text, title, MsgButtons::Ok, MsgIcon::Critical);
}

// A settings fault is no hardware fault: it is reported with the setting and its text, and the
// procedure ends as it does on a hardware message, flags and captions untouched, so stopping and
// starting the scan tries again.
void ScannerLink::endLoopWithReport(const QString& description, int line) {
    m_state = State::Stopped;
    reportError(description, QStringLiteral("frmPatn"), QStringLiteral("Start_Comm"), line);
}

void ScannerLink::beginExchange() {
    m_form.bSend_Due = false;
    std::array<quint8, kRequestSize> request{0x0A, 0x03, 0x00, 0x04, 0x00, 0x00, 0, 0};
    CRC_FUNCTION(6, request);

    setStatus(QStringLiteral("COMM Close"));
    const QString settings = settingsString();
    SerialPort* p = port();
    const QString noPort = QStringLiteral("Hardware Error, Check the Hardware Connection");
    const QString noPortTitle = QStringLiteral("Hardware Error");
    if (!p) {
        endLoopWithMessage(noPort, noPortTitle);
        return;
    }
    if (p->isOpen()) p->close();
    const QString portText = m_form.cmbPort->currentText();
    const std::optional<int> number = portNumberFromText(portText);
    if (!number) {
        endLoopWithReport(QStringLiteral("Invalid port number: %1")
                              .arg(portText.isEmpty() ? QStringLiteral("(empty)") : portText),
                          kLineCommPort);
        return;
    }
    if (*number < 1) {
        endLoopWithMessage(noPort + portDeviceLine(*number), noPortTitle);
        return;
    }
    p->setCommPort(*number);
    // Each setting is judged on its own text, so the report names the one at fault.
    const SerialSettings fields =
        parseSettingsFields(m_form.cmbBaudRate->currentText(), m_form.cmbParity->currentText(),
                            m_form.cmbDataBit->currentText(), m_form.cmbStopBit->currentText());
    if (!fields.valid) {
        endLoopWithReport(fields.fault, kLineSettings);
        return;
    }
    if (!p->setSettings(settings)) {
        // A comma inside one of the texts splits the string differently from the fields.
        endLoopWithReport(parseSettings(settings).fault, kLineSettings);
        return;
    }
    if (!p->isOpen()) {
        switch (p->open()) {
        case PortError::None:
            break;
        case PortError::NoSuchPort:
        case PortError::InvalidSettings:
            endLoopWithMessage(noPort + portDeviceLine(*number), noPortTitle);
            return;
        default:
            endLoopWithMessage(QStringLiteral("Check Hardware, Hardware Connection is broken"),
                               QStringLiteral("Hardware Failure"));
            return;
        }
        setStatus(QStringLiteral("COMM Open"));
        m_form.bPortOpened = true;
    }
    for (quint8 b : request) {
        if (p->isOpen()) p->write(QByteArray(1, char(b)));
        setStatus(QStringLiteral("COMM Send"), kBlue);
    }
    // Out now: left to the event loop, the request would wait behind the previous frame's
    // repaint while the scanner could already be answering.
    if (p->isOpen()) p->flush();
    if (m_frameLog) m_frameLog->asked();
    m_form.bTime_Out = false;
    m_form.Timer1->start(kAnswerTimeoutMs);
    m_count = 0;
    m_tail = false;
    m_state = State::Waiting;
    m_answerDue->start(wireTimeMs(settings));
}

// One look at the receive count; ends the wait on a whole frame, on the answer timer, or when
// the port was closed under the exchange (a stop while waiting).
void ScannerLink::pollReceive() {
    if (m_state != State::Waiting) return;
    SerialPort* p = port();
    const bool open = p && p->isOpen();
    m_count = open ? p->bytesAvailable() : 0;
    setStatus(QStringLiteral("COMM Read"), kGreen);
    if (!open) m_form.Timer1->stop();
    if (m_count >= kWaitFor || m_form.bTime_Out || !open) finishExchange();
}

void ScannerLink::finishExchange() {
    m_state = State::Finishing;
    m_answerDue->stop();
    m_tail = false;
    SerialPort* p = port();
    bool accepted = false;
    if (m_count >= kReadFrom) {
        m_form.Timer1->stop();
        m_form.bTime_Out = false;
        m_form.aRx_Buf = (p && p->isOpen()) ? p->readAll() : QByteArray();
        if (m_frameLog) m_frameLog->answered();
        m_form.bRx_Ok = false;
        if (answerSizeAcceptable(m_form.aRx_Buf.size())) {
            m_form.bRx_Ok = Check_Rx();
            if (m_form.bRx_Ok) {
                accepted = true;
                // A fault in drawing must not leave the port open or the exchange stuck.
                try {
                    m_form.dispChart();
                } catch (const std::exception& e) {
                    reportError(QString::fromLocal8Bit(e.what()), QStringLiteral("frmPatn"),
                                QStringLiteral("Start_Comm"), kLineChart);
                } catch (...) {
                    reportError(QString::fromLatin1(kErrInvalidCall), QStringLiteral("frmPatn"),
                                QStringLiteral("Start_Comm"), kLineChart);
                }
                if (m_frameLog) m_frameLog->drawn(m_form.aRx_Buf);
            }
        }
    }
    if (p && p->isOpen()) p->close();
    setStatus(QStringLiteral("COMM Close"), kRed);
    m_state = State::Idle;
    emit exchangeFinished(accepted);
    pass();
}

bool ScannerLink::Check_Rx() {
    const AnswerCheck check = checkAnswer(m_form.aRx_Buf);
    m_form.lblPos->setText(check.posText);
    const bool manual = m_form.cmdAUTOMAN->text() == QLatin1String("M&anual");
    if (check.hasStatus && check.status != kStatusNormal && manual)
        m_form.bFootSwitch = !m_form.bFootSwitch;
    else
        m_form.bFootSwitch = false;
    m_form.lblFS->setVisible(m_form.bFootSwitch);
    if (check.valid) std::copy(check.samples.begin(), check.samples.end(), m_form.bytTrace.begin());
    m_form.bRx_Ok = check.valid;
    return check.valid;
}

void ScannerLink::Timer1_Timer() {
    m_form.Timer1->stop();
    m_form.bTime_Out = true;
    pollReceive();
}

void ScannerLink::Timer2_Timer() {
    m_form.Timer2->stop();
    m_form.bSend_Due = true;
    // While an answer is awaited the request stays due; the end of the exchange goes round again.
    pass();
}

void ScannerLink::answerDue() {
    if (m_state != State::Waiting) return;
    m_tail = true;
    // Listen before looking: a whole answer ends the exchange inside pollReceive, and when the
    // next request is due already the next exchange starts there too. Asking for notifications
    // afterwards would switch them on for that new exchange from its first byte (a wake-up for
    // every chunk of its answer); asked for now, they go with this exchange's port on close.
    SerialPort* p = port();
    if (p && p->isOpen()) p->setReadNotification(true);
    pollReceive();
}

// Arrivals before the answer is due are left in the port's buffer for the one read.
void ScannerLink::portReadyRead() {
    if (m_tail) pollReceive();
}

// A stop that closed the port under a waiting exchange ends the wait at once.
void ScannerLink::portClosed() {
    if (m_state == State::Waiting) pollReceive();
}

void ScannerLink::portLineError() {
    if (m_state != State::Waiting) {
        // Outside a wait the port is normally closed; a line that died now is closed all the
        // same, so it never keeps the event loop busy.
        if (m_wiredPort && m_wiredPort->isOpen()) m_wiredPort->close();
        return;
    }
    // The line went away (end of file, hang-up, read failure): nothing of this answer is used,
    // the port is closed at once, the loop goes on and the next exchange opens the port afresh.
    m_form.Timer1->stop();
    m_form.bTime_Out = false;
    m_count = 0;
    finishExchange();
}

} // namespace orvi
