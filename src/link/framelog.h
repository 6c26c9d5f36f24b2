#pragma once
// A log of the frames the exchange handed to the chart, for soak runs that match them against
// the simulator's log of the frames it sent intact. It exists only when ORVI_FRAME_LOG names a
// file; otherwise the exchange holds no log and pays one null test per frame.
#include <QByteArray>
#include <cstdio>
#include <memory>

namespace orvi {

// FNV-1a 64 over the bytes the frame check reads (0..510); ascan-sim logs the same value.
[[nodiscard]] quint64 frameLogHash(const QByteArray& frame);

class FrameLog {
  public:
    // The log named by ORVI_FRAME_LOG (appended to), or null when the variable is unset or the
    // file cannot be opened.
    [[nodiscard]] static std::unique_ptr<FrameLog> fromEnvironment();
    ~FrameLog();
    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;

    // One line: CLOCK_MONOTONIC nanoseconds, "drawn", the frame's hash.
    void drawn(const QByteArray& frame);
    // One line each: CLOCK_MONOTONIC nanoseconds and "asked" once a request is out, or
    // "answered" once an answer was read; between them lies the front end's own turnaround.
    void asked();
    void answered();

  private:
    void event(const char* what);
    explicit FrameLog(std::FILE* file) : m_file(file) {}
    std::FILE* m_file;
};

} // namespace orvi
