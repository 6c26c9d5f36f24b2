#pragma once
// The serial line on POSIX systems, straight on the file descriptor. Every exchange opens and
// closes the port, so both must be cheap: no lock file (the line is taken with TIOCEXCL and an
// advisory flock on the device itself), one call that sets the whole line, and no read notifier
// while the answer is still on the wire: the exchange reads once, when the answer is due, and asks
// for notification only for a late tail.
#include "platform/serialport.h"

#include <memory>

class QSocketNotifier;

namespace orvi {

// The control flags that carry the data bits, parity and stop bits of the settings (c_cflag bits).
// A pseudo-terminal keeps only the stop bits of them, so they are checked here as well.
[[nodiscard]] unsigned lineControlFlags(const SerialSettings& settings);

class PosixSerialPort final : public SerialPort {
    Q_OBJECT
  public:
    explicit PosixSerialPort(QObject* parent = nullptr);
    ~PosixSerialPort() override;

    void setCommPort(int number) override { m_number = number; }
    [[nodiscard]] int commPort() const override { return m_number; }
    bool setSettings(const QString& settings) override;
    [[nodiscard]] QString settings() const override { return m_settings; }

    [[nodiscard]] PortError open() override;
    void close() override;
    [[nodiscard]] bool isOpen() const override { return m_fd >= 0; }

    [[nodiscard]] qint64 bytesAvailable() const override;
    [[nodiscard]] QByteArray readAll() override;
    // Written bytes go out together: on flush(), or on the next pass of the event loop.
    qint64 write(const QByteArray& data) override;
    void flush() override;
    void setReadNotification(bool on) override;

    [[nodiscard]] QString errorString() const override { return m_error; }

  private:
    void readable();
    void lost();
    [[nodiscard]] PortError fail(int err, PortError kind);

    int m_fd = -1;
    int m_number = 1;
    bool m_lineLost = false;
    QString m_settings = QStringLiteral("9600,N,8,1");
    QString m_error;
    // What a late tail brought, taken off the line as it arrived.
    QByteArray m_pending;
    // Written and not yet handed to the line. The request is written a byte at a time; handed
    // over at once, it costs one system call and wakes the scanner's side once, not eight times.
    QByteArray m_out;
    bool m_flushQueued = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace orvi
