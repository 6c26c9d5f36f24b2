#pragma once
// An in-memory serial port: records every write and every open/close, and delivers answers
// only when the test says so (deliver()), so the exchange can be stepped deterministically.
#include "platform/serialport.h"

#include <QList>

namespace orvi::test {

class FakeSerialPort final : public SerialPort {
    Q_OBJECT
  public:
    void setCommPort(int number) override { port = number; }
    [[nodiscard]] int commPort() const override { return port; }
    bool setSettings(const QString& s) override {
        settingsHistory << s;
        if (!parseSettings(s).valid) return false;
        currentSettings = s;
        return true;
    }
    [[nodiscard]] QString settings() const override { return currentSettings; }

    [[nodiscard]] PortError open() override;
    void close() override;
    [[nodiscard]] bool isOpen() const override { return opened; }
    [[nodiscard]] qint64 bytesAvailable() const override { return opened ? rx.size() : 0; }
    [[nodiscard]] QByteArray readAll() override;
    qint64 write(const QByteArray& data) override;
    [[nodiscard]] QString errorString() const override { return QStringLiteral("fake"); }

    void setReadNotification(bool on) override { notifying = on; }

    // Puts bytes into the receive buffer and signals readyRead (only while open).
    void deliver(const QByteArray& bytes);

    // What the test can steer and read.
    PortError openResult = PortError::None;
    int port = 0;
    QString currentSettings = QStringLiteral("9600,N,8,1");
    QStringList settingsHistory;
    bool opened = false;
    bool notifying = false; // the exchange asked to hear of arrivals
    int opens = 0, closes = 0;
    QList<QByteArray> writes; // one entry per write call
    QByteArray rx;
    // Called after every write; a test can answer a complete request from here.
    std::function<void(FakeSerialPort&)> onWrite;
};

} // namespace orvi::test
