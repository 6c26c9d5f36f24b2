#pragma once
// The polled exchange with the scanner. Each exchange opens the port, sends the request, waits
// for the answer (or the 2000 ms answer timer), reads it, closes the port, checks it and hands a
// good trace to the chart. It runs as a state machine on the UI thread: the pacing timer Timer2,
// the answer timer Timer1, a timer for the answer's time on the wire and the port's signals move
// it on; nothing blocks and no event loop is nested.
//
// The answer is read once, when the whole of it is due: waking for every few bytes that trickle
// in would cost more than everything else the exchange does. Only an answer still short at that
// moment is followed byte by byte (its late tail), up to the answer timer.
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

class QLabel;

namespace orvi {

class FrameLog;
class MainForm;
class SerialPort;

inline constexpr int kPacingMs = 10;
inline constexpr int kAnswerTimeoutMs = 2000;

class ScannerLink final : public QObject {
    Q_OBJECT
  public:
    explicit ScannerLink(MainForm& form, QObject* parent = nullptr);
    ~ScannerLink() override;

    // Starts the exchange loop, or, when a loop is already running, re-arms its flags so that
    // loop carries on: there is only ever one loop.
    void Start_Comm();
    // Called after polling was switched back on by anything but Start_Comm: a running loop
    // whose pacing timer rests while polling is off goes round again.
    void resumePolling();
    // Checks and decodes form.aRx_Buf; the result is also kept in form.bRx_Ok.
    bool Check_Rx();

    // Timer and port handlers (wired by installLink; tests call them to step the exchange).
    void Timer1_Timer();
    void Timer2_Timer();
    void portReadyRead();
    void portLineError();
    // The answer's time on the wire is up: the one planned look at the receive count.
    void answerDue();
    void portClosed();

    [[nodiscard]] bool loopRunning() const { return m_state != State::Stopped; }
    // Between sending the request and closing the port.
    // Time on the wire of the request and the whole answer at the current settings, whole
    // milliseconds rounded down (a late tail is followed in any case).
    [[nodiscard]] static int wireTimeMs(const QString& settings);

    [[nodiscard]] bool exchangeActive() const {
        return m_state == State::Waiting || m_state == State::Finishing;
    }

  signals:
    // Every status text as it is set, with the label's text colour afterwards.
    void statusChanged(const QString& text, const QColor& color);
    // End of one exchange; accepted when a valid frame went to the chart.
    void exchangeFinished(bool accepted);

  private:
    enum class State { Stopped, Idle, Waiting, Finishing };

    void pass();
    void beginExchange();
    void pollReceive();
    void finishExchange();
    void endLoopWithMessage(const QString& text, const QString& title);
    void endLoopWithReport(const QString& description, int line);
    void setStatus(const QString& text, std::optional<QColor> color = std::nullopt);
    [[nodiscard]] QString settingsString() const;
    // The window's port, with its signals wired to this exchange: a port set after the link was
    // installed is wired when the exchange first looks at it.
    [[nodiscard]] SerialPort* port();

    MainForm& m_form;
    QPointer<SerialPort> m_wiredPort;
    State m_state = State::Stopped;
    qint64 m_count = 0;
    bool m_tail = false; // the answer was due and is followed as it arrives
    QTimer* m_answerDue = nullptr;
    std::unique_ptr<FrameLog> m_frameLog; // soak runs only
};

// The text colour a label shows (its palette's WindowText).
[[nodiscard]] QColor labelTextColor(const QLabel* label);

// The second line of the hardware message: the port number and the device it stands for, e.g.
// "\nPort 1: /dev/ttyUSB0", so the technician knows which line to look at.
[[nodiscard]] QString portDeviceLine(int number);

// The integer value of a port text; nullopt when the text is no number.
[[nodiscard]] std::optional<int> portNumberFromText(const QString& text);

} // namespace orvi
