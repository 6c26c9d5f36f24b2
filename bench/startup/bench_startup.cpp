// bench_startup: starts the program and a bare Qt Widgets window in turn (ABBA order), each with
// ORVI_STARTUP_PROBE set, and reports for each pair the time from launch to the mapped window
// and to the first paint, and the peak resident memory, as ratios program / bare with
// min/median/max. Needs a display (bench_startup.sh provides Xvfb).
//
//   bench_startup PROGRAM BARE [repetitions]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

// Launches each binary as a child with its stdout piped back, reads the probe's mapped_ns and
// painted_ns from that output, subtracts the launch time taken just before spawning, and takes
// peak resident memory from wait4. main alternates which of the pair starts first on each
// repetition, so drift in the machine falls on both evenly. It then prints per-pair figures and
// min/median/max of the ratios and absolute values. The probe's timestamps are subtracted from
// this process's CLOCK_MONOTONIC readings, so the child must report on that clock.
extern char** environ;

namespace {

struct Sample {
    double mappedMs = 0, paintedMs = 0, rssMb = 0;
    bool ok = false;
};

// Monotonic nanoseconds, e.g. 2 s and 5 ns gives 2000000005.
long long now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// Returns ok=false if the pipe or spawn fails or the output holds no mapped_ns with mapped > 0.
Sample launch(const char* path) {
    Sample s;
    int out[2];
    if (pipe(out) != 0) return s;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    char* argv[] = {const_cast<char*>(path), nullptr};
    const long long t0 = now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path, &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    // Without closing the parent's copy of the write end, read below would never see end-of-file.
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return s;
    }
    std::string text;
    char buf[512];
    // Reads until the child closes its stdout, usually at exit.
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, std::size_t(n));
    close(out[0]);
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    long long mapped = 0, painted = 0;
    const auto at = text.find("mapped_ns=");
    if (at != std::string::npos &&
        std::sscanf(text.c_str() + at, "mapped_ns=%lld painted_ns=%lld", &mapped, &painted) == 2 &&
        mapped > 0) {
        s.mappedMs = double(mapped - t0) / 1e6;
        s.paintedMs = double(painted - t0) / 1e6;
        // On Linux ru_maxrss is in KiB, so dividing by 1024 gives MiB.
        s.rssMb = double(ru.ru_maxrss) / 1024.0;
        s.ok = true;
    }
    return s;
}

// Sorts a copy; for an even count the median is the upper middle, e.g. four values give index 2; v
// must not be empty.
void summary(const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::printf("%-22s min %6.3f  median %6.3f  max %6.3f\n", what, v.front(), v[v.size() / 2], v.back());
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_startup PROGRAM BARE [repetitions]\n");
        return 2;
    }
    // A non-numeric argument makes atoi return 0, which max lifts to 1, so summary never gets an
    // empty vector.
    const int reps = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
    // posix_spawn passes environ, so each child sees this.
    setenv("ORVI_STARTUP_PROBE", "1", 1);
    // One unmeasured start of each fills the page cache.
    launch(argv[1]);
    launch(argv[2]);
    std::vector<double> mapped, painted, rss, pm, pp, bm, bp, pr, br;
    std::printf("%-4s %12s %12s %10s %12s %12s %10s\n", "rep", "prog map ms", "prog paint", "prog MiB",
                "bare map ms", "bare paint", "bare MiB");
    for (int i = 0; i < reps; ++i) {
        Sample p, b;
        // Even repetitions start the program first, odd ones the bare window.
        if (i % 2 == 0) {
            p = launch(argv[1]);
            b = launch(argv[2]);
        } else {
            b = launch(argv[2]);
            p = launch(argv[1]);
        }
        if (!p.ok || !b.ok) {
            std::fprintf(stderr, "repetition %d: no probe output (is a display there?)\n", i + 1);
            return 1;
        }
        std::printf("%-4d %12.1f %12.1f %10.1f %12.1f %12.1f %10.1f\n", i + 1, p.mappedMs, p.paintedMs,
                    p.rssMb, b.mappedMs, b.paintedMs, b.rssMb);
        // A ratio above 1 means the program is slower or larger than the bare window.
        mapped.push_back(p.mappedMs / b.mappedMs);
        painted.push_back(p.paintedMs / b.paintedMs);
        rss.push_back(p.rssMb / b.rssMb);
        pm.push_back(p.mappedMs);
        pp.push_back(p.paintedMs);
        pr.push_back(p.rssMb);
        bm.push_back(b.mappedMs);
        bp.push_back(b.paintedMs);
        br.push_back(b.rssMb);
    }
    std::printf("ratios program / bare over %d pairs:\n", reps);
    summary("to mapped window", mapped);
    summary("to first paint", painted);
    summary("peak RSS", rss);
    std::printf("absolute:\n");
    summary("program mapped ms", pm);
    summary("program paint ms", pp);
    summary("program RSS MiB", pr);
    summary("bare mapped ms", bm);
    summary("bare paint ms", bp);
    summary("bare RSS MiB", br);
    return 0;
}
