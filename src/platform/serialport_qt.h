/*
 * QSerialPort behind the program's SerialPort interface. The settings string is only checked when
 * it is set; open() parses it again and applies baud rate, data bits, parity, stop bits and no
 * flow control before opening, so the open sets the whole line at once. readyRead is passed on as
 * it is, and a read or resource error while the port is open is reported once per opening as
 * lineError.
 */
#pragma once
#include "platform/serialport.h"

#include <QSerialPort>

namespace orvi {

class QtSerialPort final : public SerialPort {
    Q_OBJECT
public:
    explicit QtSerialPort(QObject* parent = nullptr);
    ~QtSerialPort() override;

    void setCommPort(int number) override { m_number = number; }
    [[nodiscard]] int commPort() const override { return m_number; }
    bool setSettings(const QString& settings) override;
    [[nodiscard]] QString settings() const override { return m_settings; }

    [[nodiscard]] PortError open() override;
    void close() override;
    [[nodiscard]] bool isOpen() const override { return m_port.isOpen(); }

    [[nodiscard]] qint64 bytesAvailable() const override { return m_port.isOpen() ? m_port.bytesAvailable() : 0; }
    [[nodiscard]] QByteArray readAll() override;
    qint64 write(const QByteArray& data) override;
    void flush() override;
    [[nodiscard]] QString errorString() const override { return m_port.errorString(); }

private:
    QSerialPort m_port;
    int m_number = 1;
    bool m_lineLost = false; // the line reported its loss since it was opened
    // Set only while close() runs, so errors raised while clearing and closing the line are not
    // reported as a lost line, and a close that re-enters does nothing.
    bool m_closing = false;
    QString m_settings = QStringLiteral("9600,N,8,1");
};

} // namespace orvi
