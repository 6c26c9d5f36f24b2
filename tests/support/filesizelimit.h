#pragma once
// A real disk fault for a test: while it lives, no file of the process can grow beyond the
// given size, so a write past it fails with the system's "File too large" (the signal that
// would end the process is ignored meanwhile).
#include <csignal>
#include <sys/resource.h>

namespace orvi::test {
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit m_old{};
    struct sigaction m_oldAction {};
};
} // namespace orvi::test
