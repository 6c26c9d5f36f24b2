/*
 * Writes timestamped lines to the file named by ORVI_FRAME_LOG: a hash for each drawn frame, and
 * markers for each request sent and each answer read. fromEnvironment opens the file for appending
 * with line buffering. drawn, asked and answered each print one line stamped with CLOCK_MONOTONIC
 * nanoseconds, and the destructor closes the file.
 */
#include "link/framelog.h"

#include <QtGlobal>
#include <time.h>

namespace orvi {

quint64 frameLogHash(const QByteArray& frame) {
    quint64 h = 14695981039346656037ull;
    // The hash covers at most the first 511 bytes: a shorter frame hashes all of its bytes, a
    // longer one only its first 511.
    const qsizetype n = qMin<qsizetype>(frame.size(), 511);
    for (qsizetype i = 0; i < n; ++i) {
        h ^= quint8(frame[i]);
        h *= 1099511628211ull;
    }
    return h;
}

std::unique_ptr<FrameLog> FrameLog::fromEnvironment() {
    const QByteArray path = qgetenv("ORVI_FRAME_LOG");
    if (path.isEmpty()) return nullptr;
    std::FILE* f = std::fopen(path.constData(), "a");
    if (!f) return nullptr;
    // Whole lines at once: a soak run may read the log while the program runs, or after a crash.
    std::setvbuf(f, nullptr, _IOLBF, 0);
    return std::unique_ptr<FrameLog>(new FrameLog(f));
}

FrameLog::~FrameLog() {
    std::fclose(m_file);
}

namespace {
long long monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}
} // namespace

void FrameLog::drawn(const QByteArray& frame) {
    std::fprintf(m_file, "%lld drawn %016llx\n", monotonicNs(), (unsigned long long)frameLogHash(frame));
}

void FrameLog::event(const char* what) {
    std::fprintf(m_file, "%lld %s\n", monotonicNs(), what);
}
void FrameLog::asked() {
    event("asked");
}
void FrameLog::answered() {
    event("answered");
}

} // namespace orvi
