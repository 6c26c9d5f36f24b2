#include "platform/serialport_qt.h"

#include <QFileInfo>

namespace orvi {

QtSerialPort::QtSerialPort(QObject* parent) : SerialPort(parent) {
    connect(&m_port, &QSerialPort::readyRead, this, &SerialPort::readyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        // A line that went away (adapter unplugged, terminal closed) reads end of file or fails
        // at once on every try; while it stays open its read notifier fires without pause. Both
        // kinds of read failure are the line error the exchange ends on by closing the port.
        // Reported once per opening; faults while closing (flushing a dead line) are no news.
        if ((e == QSerialPort::ResourceError || e == QSerialPort::ReadError) && m_port.isOpen() &&
            !m_closing && !m_lineLost) {
            m_lineLost = true;
            emit lineError();
        }
    });
}

QtSerialPort::~QtSerialPort() {
    close();
}

bool QtSerialPort::setSettings(const QString& settings) {
    if (!parseSettings(settings).valid) return false;
    m_settings = settings;
    return true;
}

PortError QtSerialPort::open() {
    if (m_port.isOpen()) return PortError::None;
    const QString path = devicePathForPort(m_number);
    if (path.isEmpty() || !QFileInfo::exists(path)) return PortError::NoSuchPort;
    const SerialSettings s = parseSettings(m_settings);
    if (!s.valid) return PortError::InvalidSettings;
    m_port.setPortName(path);
    m_lineLost = false;
    // Settings given before the open are applied by the open itself; set afterwards, each one
    // would read and write the line's settings once more, on every exchange.
    m_port.setBaudRate(s.baud);
    m_port.setDataBits(static_cast<QSerialPort::DataBits>(s.dataBits));
    switch (s.parity) {
    case 'O':
        m_port.setParity(QSerialPort::OddParity);
        break;
    case 'E':
        m_port.setParity(QSerialPort::EvenParity);
        break;
    case 'M':
        m_port.setParity(QSerialPort::MarkParity);
        break;
    case 'S':
        m_port.setParity(QSerialPort::SpaceParity);
        break;
    default:
        m_port.setParity(QSerialPort::NoParity);
        break;
    }
    m_port.setStopBits(s.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port.open(QIODevice::ReadWrite)) {
        return m_port.error() == QSerialPort::DeviceNotFoundError ? PortError::NoSuchPort
                                                                  : PortError::OpenFailed;
    }
    return PortError::None;
}

void QtSerialPort::close() {
    if (m_port.isOpen() && !m_closing) {
        m_closing = true;
        if (!m_lineLost) m_port.clear();
        m_port.close();
        m_closing = false;
        emit closed();
    }
}

std::unique_ptr<SerialPort> makeSerialPort() {
    return std::make_unique<QtSerialPort>();
}

QByteArray QtSerialPort::readAll() {
    return m_port.isOpen() ? m_port.readAll() : QByteArray();
}

qint64 QtSerialPort::write(const QByteArray& data) {
    return m_port.isOpen() ? m_port.write(data) : -1;
}

void QtSerialPort::flush() {
    if (m_port.isOpen()) m_port.flush();
}

} // namespace orvi
