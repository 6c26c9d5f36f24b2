#pragma once
// The serial line to the scanner, as the exchange needs it: a port number, a settings string
// "115200,N,8,1", open/close, a receive count, read-all and byte writes. Production uses the
// file descriptor on POSIX systems and QSerialPort on Windows; unit tests use an in-memory fake
// that answers on demand.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

namespace orvi {

// Why an open failed, so the exchange can tell a missing port from a broken one.
enum class PortError { None, NoSuchPort, OpenFailed, NotOpen, InvalidSettings };

class SerialPort : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    ~SerialPort() override = default;

    virtual void setCommPort(int number) = 0;
    [[nodiscard]] virtual int commPort() const = 0;
    // "baud,parity letter,data bits,stop bits"; returns false when it cannot be parsed.
    virtual bool setSettings(const QString& settings) = 0;
    [[nodiscard]] virtual QString settings() const = 0;

    [[nodiscard]] virtual PortError open() = 0;
    virtual void close() = 0;
    [[nodiscard]] virtual bool isOpen() const = 0;

    [[nodiscard]] virtual qint64 bytesAvailable() const = 0;
    [[nodiscard]] virtual QByteArray readAll() = 0;
    virtual qint64 write(const QByteArray& data) = 0;
    // Hands what was written to the line now rather than on the next pass of the event loop.
    virtual void flush() {}
    // Whether arrivals are announced with readyRead. The exchange reads once, when the whole
    // answer is due, and listens only for a late tail; a port that reads ahead on its own may
    // announce arrivals all the same. Off after every open.
    virtual void setReadNotification(bool on) { (void)on; }

    [[nodiscard]] virtual QString errorString() const = 0;

  signals:
    // New bytes arrived (drives the wait without polling).
    void readyRead();
    // The line went away while open (device unplugged, pseudo-terminal closed).
    void lineError();
    // The port was closed, by whoever closed it.
    void closed();
};

// Device for port number N: "COM<N>" in the program folder when that file or link exists,
// otherwise /dev/ttyS<N-1>; on Windows COM<N>. Empty for numbers below 1.
[[nodiscard]] QString devicePathForPort(int number);

// The serial port of this platform.
[[nodiscard]] std::unique_ptr<SerialPort> makeSerialPort();

struct SerialSettings {
    qint32 baud = 0;
    char parity = 'N'; // N, O, E, M, S
    int dataBits = 8;
    int stopBits = 1; // 1 or 2
    bool valid = false;
    // Why the settings cannot be used, naming the setting and its text; empty when valid.
    QString fault;
};
[[nodiscard]] SerialSettings parseSettings(const QString& settings);

// The four settings as the settings panel holds them (parity by its whole text, of which the
// line uses the first letter). A fault names the first unusable one and its text, e.g.
// "Invalid baud rate: fast".
[[nodiscard]] SerialSettings parseSettingsFields(const QString& baud, const QString& parity,
                                                 const QString& dataBits, const QString& stopBits);

} // namespace orvi
