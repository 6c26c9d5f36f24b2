#include "platform/serialport_posix.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#ifdef __linux__
// termios2 sets any baud rate with the rest of the line in one call; it cannot share a unit with
// <termios.h>, whose struct termios has another layout.
#include <asm/termbits.h>
#else
#include <termios.h>
#endif

namespace orvi {

namespace {

#ifdef __linux__
using LineTermios = struct termios2;
bool getLine(int fd, LineTermios& t) {
    return ::ioctl(fd, TCGETS2, &t) == 0;
}
bool setLine(int fd, const LineTermios& t) {
    return ::ioctl(fd, TCSETS2, &t) == 0;
}
// The classic rate codes where there is one (every driver knows them), any other rate as a number.
void setSpeed(LineTermios& t, qint32 baud) {
    static const struct {
        qint32 rate;
        tcflag_t code;
    } codes[] = {{300, B300},       {600, B600},       {1200, B1200},    {2400, B2400},   {4800, B4800},
                 {9600, B9600},     {19200, B19200},   {38400, B38400},  {57600, B57600}, {115200, B115200},
                 {230400, B230400}, {460800, B460800}, {921600, B921600}};
    tcflag_t code = BOTHER;
    for (const auto& c : codes)
        if (c.rate == baud) code = c.code;
    t.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= code | (code << IBSHIFT);
    t.c_ispeed = t.c_ospeed = speed_t(baud);
}
void flushLine(int fd) {
    (void)::ioctl(fd, TCFLSH, TCIOFLUSH);
}
#else
using LineTermios = struct termios;
bool getLine(int fd, LineTermios& t) {
    return ::tcgetattr(fd, &t) == 0;
}
bool setLine(int fd, const LineTermios& t) {
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}
void setSpeed(LineTermios& t, qint32 baud) {
    ::cfsetspeed(&t, speed_t(baud));
}
void flushLine(int fd) {
    (void)::tcflush(fd, TCIOFLUSH);
}
#endif

#ifndef CMSPAR
#define CMSPAR 0 // no mark or space parity here: the line refuses it below
#endif

// Raw bytes, no flow control, reads that never wait, and the four settings of the panel.
bool configure(LineTermios& t, const SerialSettings& s) {
    t.c_iflag &=
        ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD;
    switch (s.dataBits) {
    case 5:
        t.c_cflag |= CS5;
        break;
    case 6:
        t.c_cflag |= CS6;
        break;
    case 7:
        t.c_cflag |= CS7;
        break;
    default:
        t.c_cflag |= CS8;
        break;
    }
    switch (s.parity) {
    case 'O':
        t.c_cflag |= PARENB | PARODD;
        break;
    case 'E':
        t.c_cflag |= PARENB;
        break;
    case 'M':
    case 'S':
        if (CMSPAR == 0) return false;
        t.c_cflag |= PARENB | CMSPAR | (s.parity == 'M' ? PARODD : 0);
        break;
    default:
        break;
    }
    if (s.stopBits == 2) t.c_cflag |= CSTOPB;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    setSpeed(t, s.baud);
    return true;
}

} // namespace

unsigned lineControlFlags(const SerialSettings& settings) {
    LineTermios t{};
    if (!configure(t, settings)) return 0;
    return unsigned(t.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB));
}

PosixSerialPort::PosixSerialPort(QObject* parent) : SerialPort(parent) {}

PosixSerialPort::~PosixSerialPort() {
    close();
}

bool PosixSerialPort::setSettings(const QString& settings) {
    if (!parseSettings(settings).valid) return false;
    m_settings = settings;
    return true;
}

PortError PosixSerialPort::fail(int err, PortError kind) {
    m_error = QString::fromLocal8Bit(std::strerror(err));
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    return kind;
}

PortError PosixSerialPort::open() {
    if (m_fd >= 0) return PortError::None;
    const QString path = devicePathForPort(m_number);
    if (path.isEmpty()) return PortError::NoSuchPort;
    const SerialSettings s = parseSettings(m_settings);
    if (!s.valid) return PortError::InvalidSettings;
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        const int err = errno;
        return fail(err, err == ENOENT || err == ENXIO || err == ENODEV ? PortError::NoSuchPort
                                                                        : PortError::OpenFailed);
    }
    // Exclusive use: TIOCEXCL turns away later opens by other users, flock any program that takes
    // the line the same way (root passes TIOCEXCL, never a held flock).
    if (::ioctl(m_fd, TIOCEXCL) != 0) return fail(errno, PortError::OpenFailed);
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) return fail(errno, PortError::OpenFailed);
    LineTermios t{};
    if (!getLine(m_fd, t)) return fail(errno, PortError::OpenFailed);
    if (!configure(t, s)) return fail(EINVAL, PortError::OpenFailed);
    if (!setLine(m_fd, t)) return fail(errno, PortError::OpenFailed);
    m_lineLost = false;
    m_pending.clear();
    m_error.clear();
    return PortError::None;
}

void PosixSerialPort::close() {
    if (m_fd < 0) return;
    if (m_notifier) {
        // Closing may come from a handler of the notifier's own signal.
        m_notifier->setEnabled(false);
        m_notifier.release()->deleteLater();
    }
    // What the scanner sent after the answer is not for the next exchange.
    if (!m_lineLost) flushLine(m_fd);
    ::close(m_fd); // releases the flock with the descriptor
    m_fd = -1;
    m_pending.clear();
    m_out.clear();
    emit closed();
}

qint64 PosixSerialPort::bytesAvailable() const {
    if (m_fd < 0) return 0;
    int n = 0;
    if (::ioctl(m_fd, FIONREAD, &n) != 0) n = 0;
    return m_pending.size() + n;
}

QByteArray PosixSerialPort::readAll() {
    QByteArray out;
    if (m_fd < 0) return out;
    out.swap(m_pending);
    char buf[1024];
    for (;;) {
        const ssize_t r = ::read(m_fd, buf, sizeof buf);
        if (r > 0) {
            out.append(buf, qsizetype(r));
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        break; // nothing more now, end of file or a fault: the notifier reports the last two
    }
    return out;
}

qint64 PosixSerialPort::write(const QByteArray& data) {
    if (m_fd < 0) return -1;
    m_out += data;
    if (!m_flushQueued) {
        m_flushQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_flushQueued = false;
                flush();
            },
            Qt::QueuedConnection);
    }
    return data.size();
}

void PosixSerialPort::flush() {
    if (m_fd < 0) {
        m_out.clear();
        return;
    }
    qsizetype done = 0;
    while (done < m_out.size()) {
        const ssize_t r = ::write(m_fd, m_out.constData() + done, size_t(m_out.size() - done));
        if (r > 0) {
            done += r;
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        break; // a full or failed line: the rest is lost, as a direct write would have lost it
    }
    m_out.clear();
}

void PosixSerialPort::setReadNotification(bool on) {
    if (m_fd < 0 || m_lineLost) return;
    if (!m_notifier) {
        if (!on) return;
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &PosixSerialPort::readable);
    }
    m_notifier->setEnabled(on);
}

// The line is readable: bytes arrived, or it hung up. The notifier fires for as long as the line
// stays readable, so what arrived is taken off the line now (and kept for the one read), and a
// line that reads end of file or fails (a tty whose other side is gone) is no longer watched.
void PosixSerialPort::readable() {
    if (m_fd < 0) return;
    const qsizetype before = m_pending.size();
    char buf[1024];
    bool gone = false;
    for (;;) {
        const ssize_t r = ::read(m_fd, buf, sizeof buf);
        if (r > 0) {
            m_pending.append(buf, qsizetype(r));
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            gone = true;
        } else {
            // With no byte waiting a raw tty reads 0, as a hung-up one does; only the hang-up
            // keeps it readable.
            pollfd p{m_fd, POLLIN, 0};
            gone = ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
        }
        break;
    }
    if (m_pending.size() > before) emit readyRead();
    if (gone && m_fd >= 0) lost();
}

void PosixSerialPort::lost() {
    if (m_lineLost) return;
    m_lineLost = true;
    if (m_notifier) m_notifier->setEnabled(false);
    emit lineError();
}

std::unique_ptr<SerialPort> makeSerialPort() {
    return std::make_unique<PosixSerialPort>();
}

} // namespace orvi
