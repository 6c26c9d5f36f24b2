/*
 * Steps a serial port in memory for tests. open either returns openResult unchanged or marks the
 * port open, clears the receive buffer and counts the open. close counts, clears and emits closed
 * only when the port was open. write records each call and then runs onWrite. deliver adds bytes
 * and emits readyRead only while open.
 */
#include "support/fakeserialport.h"

namespace orvi::test {

PortError FakeSerialPort::open() {
    if (openResult != PortError::None) return openResult;
    opened = true;
    notifying = false;
    ++opens;
    rx.clear();
    return PortError::None;
}

void FakeSerialPort::close() {
    if (opened) {
        opened = false;
        ++closes;
        rx.clear(); // unread bytes are discarded with the port, as on a real line
        emit closed();
    }
}

// Hands over the whole receive buffer and empties it.
QByteArray FakeSerialPort::readAll() {
    QByteArray out = rx;
    rx.clear();
    return out;
}

qint64 FakeSerialPort::write(const QByteArray& data) {
    if (!opened) return -1;
    writes << data;
    if (onWrite) onWrite(*this);
    return data.size();
}

void FakeSerialPort::deliver(const QByteArray& bytes) {
    if (!opened) return;
    rx.append(bytes);
    emit readyRead();
}

} // namespace orvi::test
