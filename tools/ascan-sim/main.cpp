// ascan-sim: a stand-in for the A-scan scanner on a pseudo-terminal. It answers every request of
// the biometer with a 512-byte echo frame of a model eye, paced at the wire time of the chosen
// baud rate, and can be told to misbehave (bad checksums, short, long or missing answers,
// garbage, a vanishing line) so the front end's handling of a bad line can be exercised.
#include "eyemodel.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vector>

using namespace ascansim;

namespace {

volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) {
    g_stop = 1;
}

const std::uint8_t kRequest[8] = {0x0A, 0x03, 0x00, 0x04, 0x00, 0x00, 0x05, 0x70};

enum class Fault { BadCrc, Short, Long, Silence, Garbage, Disconnect };
struct FaultRate {
    Fault fault;
    double rate;
};

struct Options {
    EyeModel eye{*findEyeType("Dense Cat")};
    bool velocityGiven = false;
    long baud = 115200;
    unsigned seed = 0;
    bool seedGiven = false;
    int footswitchEvery = 0;
    std::vector<FaultRate> faults;
    int disconnectPauseMs = 1500;
    std::string linkPath;
    std::string frameLogPath;
};

void printHelp() {
    std::printf(
        "Usage: ascan-sim [options]\n"
        "Simulates the A-scan scanner on a pseudo-terminal. The first line on stdout is the\n"
        "terminal's path; after a simulated disconnect the new path follows on its own line.\n"
        "\n"
        "  --link PATH            also make PATH a symbolic link to the terminal (an existing\n"
        "                         link is replaced, any other file is refused; re-pointed after\n"
        "                         a disconnect, removed at exit)\n"
        "  --baud N               wire speed that paces the answers, 10 bits a byte (115200;\n"
        "                         50 to 4000000)\n"
        "  --eye TYPE             Normal, \"Mid Cataract\", \"Moderate Cat\", \"Dense Cat\" (default),\n"
        "                         Aphakic, Pseudo(PMMA), Pseudo(Silicon), Pseudo(Acrylic), Manual\n"
        "  --al MM                axial length (23.40)\n"
        "  --acd MM               anterior chamber depth (3.10)\n"
        "  --lt MM                lens thickness (4.50); implants use their own thickness\n"
        "  --velocity M/S         average sound velocity, 500 to 5000 (default: the eye type's;\n"
        "                         1550 for Manual)\n"
        "                         echo sample = distance / (velocity / 20000)\n"
        "  --jitter N             echo positions wander +-N samples per frame, with amplitude\n"
        "                         noise (1); 0 sends the same frame every time\n"
        "  --seed N               repeatable run (0 to 4294967295)\n"
        "  --footswitch N         every Nth frame reports a foot-switch press (status byte 5;\n"
        "                         up to 1000000)\n"
        "  --fault KIND:RATE      answer a request wrongly with probability RATE (0..1); may be\n"
        "                         given several times. KIND is one of\n"
        "                           bad-crc     wrong checksum in block 1 or 2\n"
        "                           short       fewer than 500 bytes\n"
        "                           long        more than 513 bytes\n"
        "                           silence     no answer\n"
        "                           garbage     random bytes instead of a frame\n"
        "                           disconnect  the line vanishes; a new terminal takes its place\n"
        "                                       and stays silent for --disconnect-pause\n"
        "  --disconnect-pause MS  silence after a disconnect (1500; up to 600000)\n"
        "  --log-frames PATH      append a line per answer: CLOCK_MONOTONIC nanoseconds, then\n"
        "                         \"fault KIND\" for a wrong answer, and \"sent HASH\" once a whole,\n"
        "                         intact frame went out (HASH: FNV-1a 64 of its bytes 0..510 in\n"
        "                         hex; an over-long answer carries one) with how late its last\n"
        "                         byte went out, and \"request\" with the time since the last answer\n"
        "  -h, --help             this text\n"
        "\n"
        "Only the exact request 0A 03 00 04 00 00 05 70 is answered; other bytes are skipped.\n"
        "SIGTERM or SIGINT ends the program cleanly.\n");
}

bool parseFault(const std::string& spec, FaultRate& out) {
    const auto colon = spec.find(':');
    if (colon == std::string::npos) return false;
    const std::string kind = spec.substr(0, colon);
    char* end = nullptr;
    const double rate = std::strtod(spec.c_str() + colon + 1, &end);
    if (!end || *end != '\0' || !(rate >= 0.0 && rate <= 1.0)) return false;
    static const struct {
        const char* name;
        Fault fault;
    } kinds[] = {{"bad-crc", Fault::BadCrc},  {"short", Fault::Short},     {"long", Fault::Long},
                 {"silence", Fault::Silence}, {"garbage", Fault::Garbage}, {"disconnect", Fault::Disconnect}};
    for (const auto& k : kinds) {
        if (kind == k.name) {
            out = {k.fault, rate};
            return true;
        }
    }
    return false;
}

const char* faultName(Fault f) {
    switch (f) {
    case Fault::BadCrc:
        return "bad-crc";
    case Fault::Short:
        return "short";
    case Fault::Long:
        return "long";
    case Fault::Silence:
        return "silence";
    case Fault::Garbage:
        return "garbage";
    case Fault::Disconnect:
        return "disconnect";
    }
    return "?";
}

// The identity of a frame in the logs: FNV-1a 64 over the bytes the front end checks (0..510).
// The front end's frame log uses the same function, so the two logs can be matched line by line.
std::uint64_t frameHash(const std::uint8_t* data, std::size_t size) {
    std::uint64_t h = 14695981039346656037ull;
    for (std::size_t i = 0; i < std::min<std::size_t>(size, 511); ++i) {
        h ^= data[i];
        h *= 1099511628211ull;
    }
    return h;
}

long long monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

bool parseNumber(const std::string& text, double& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == '\0' && errno == 0 && std::isfinite(out);
}

// A whole number in decimal digits within [lo, hi]; nothing else is a count, a rate or a time.
bool parseWhole(const std::string& text, unsigned long long lo, unsigned long long hi,
                unsigned long long& out) {
    if (text.empty() || text.size() > 20) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtoull(text.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0' && out >= lo && out <= hi;
}

struct WholeOption {
    const char* name;
    unsigned long long lo, hi;
    const char* range; // as the message gives it
};
// Every number the simulator counts or waits with, bounded so no conversion overflows and no
// wait outlasts a request to stop.
const WholeOption kWholeOptions[] = {
    {"--baud", 50, 4000000, "a whole number of bits per second from 50 to 4000000"},
    {"--seed", 0, 4294967295ULL, "a whole number from 0 to 4294967295"},
    {"--footswitch", 0, 1000000, "a whole number of frames from 0 to 1000000"},
    {"--disconnect-pause", 0, 600000, "a whole number of milliseconds from 0 to 600000"},
    {"--jitter", 0, 20, "a whole number of samples from 0 to 20"},
};

const char* const kValueOptions[] = {"--link",      "--baud",       "--eye",      "--al",
                                     "--acd",       "--lt",         "--velocity", "--jitter",
                                     "--seed",      "--footswitch", "--fault",    "--disconnect-pause",
                                     "--log-frames"};

bool takesValue(const std::string& arg) {
    for (const char* o : kValueOptions)
        if (arg == o) return true;
    return false;
}

// Returns 0 to run, 1 after --help, 2 on a bad command line.
int parseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            printHelp();
            return 1;
        }
        std::string value;
        const auto eq = arg.find('=');
        const bool inline_ = arg.rfind("--", 0) == 0 && eq != std::string::npos;
        if (inline_) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        if (!takesValue(arg)) {
            std::fprintf(stderr, "ascan-sim: unknown option %s (see --help)\n", arg.c_str());
            return 2;
        }
        if (!inline_) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "ascan-sim: %s needs a value\n", arg.c_str());
                return 2;
            }
            value = argv[++i];
        }
        double num = 0;
        const bool isNum = parseNumber(value, num);
        auto bad = [&](const char* rule) {
            std::fprintf(stderr, "ascan-sim: bad value for %s: %s (%s)\n", arg.c_str(), value.c_str(), rule);
            return 2;
        };
        const WholeOption* whole = nullptr;
        for (const WholeOption& w : kWholeOptions)
            if (arg == w.name) whole = &w;
        unsigned long long count = 0;
        if (whole && !parseWhole(value, whole->lo, whole->hi, count)) return bad(whole->range);

        if (arg == "--link") {
            if (value.empty()) return bad("a path");
            o.linkPath = value;
        } else if (arg == "--log-frames") {
            if (value.empty()) return bad("a path");
            o.frameLogPath = value;
        } else if (arg == "--eye") {
            const EyeType* t = findEyeType(value);
            if (!t) return bad("one of the eye types in --help");
            o.eye.type = *t;
        } else if (arg == "--al" || arg == "--acd" || arg == "--lt") {
            if (!isNum || num < 0 || num > 60) return bad("millimetres from 0 to 60");
            (arg == "--al" ? o.eye.alMm : arg == "--acd" ? o.eye.acdMm : o.eye.ltMm) = num;
        } else if (arg == "--velocity") {
            // Sound in the eye travels at about 1500 m/s; far off that, the echoes would lie
            // thousands of samples away and drawing them would take for ever.
            if (!isNum || num < 500 || num > 5000) return bad("metres per second from 500 to 5000");
            o.eye.velocity = num;
            o.velocityGiven = true;
        } else if (arg == "--baud") {
            o.baud = long(count);
        } else if (arg == "--jitter") {
            o.eye.jitter = int(count);
        } else if (arg == "--seed") {
            o.seed = unsigned(count);
            o.seedGiven = true;
        } else if (arg == "--footswitch") {
            o.footswitchEvery = int(count);
        } else if (arg == "--fault") {
            FaultRate f{};
            if (!parseFault(value, f)) return bad("KIND:RATE with a KIND from --help and a RATE from 0 to 1");
            o.faults.push_back(f);
        } else if (arg == "--disconnect-pause") {
            o.disconnectPauseMs = int(count);
        }
    }
    if (!o.velocityGiven) o.eye.velocity = o.eye.type.averageVelocity > 0 ? o.eye.type.averageVelocity : 1550;
    return 0;
}

// A pseudo-terminal in raw mode. The simulator keeps a descriptor of the slave side open too,
// so the master never sees a hang-up when the front end closes the port between exchanges and
// the line settings survive from one open to the next.
struct Pty {
    int master = -1;
    int slave = -1;
    std::string path;
};

void makeRaw(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
}

bool openPty(Pty& p) {
    p.master = posix_openpt(O_RDWR | O_NOCTTY);
    if (p.master < 0 || grantpt(p.master) != 0 || unlockpt(p.master) != 0) {
        std::perror("ascan-sim: pseudo-terminal");
        return false;
    }
    const char* name = ptsname(p.master);
    if (!name) return false;
    p.path = name;
    p.slave = open(name, O_RDWR | O_NOCTTY);
    if (p.slave < 0) {
        std::perror("ascan-sim: slave");
        return false;
    }
    makeRaw(p.slave);
    makeRaw(p.master);
    return true;
}

void closePty(Pty& p) {
    if (p.master >= 0) close(p.master);
    if (p.slave >= 0) close(p.slave);
    p = Pty{};
}

// True when nothing is at path, or a symbolic link: what the simulator may replace or remove.
bool linkOrNothing(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISLNK(st.st_mode);
}

// Points the link at the terminal in one step (a new link renamed over the old one), so a
// client never finds the link missing. Only a link is ever replaced: a file in the way of the
// link or of its temporary name is left alone and the link is refused.
bool pointLink(const std::string& link, const std::string& target) {
    if (link.empty()) return true;
    const std::string tmp = link + ".new";
    if (!linkOrNothing(link) || !linkOrNothing(tmp)) {
        std::fprintf(stderr, "ascan-sim: %s or %s is a file, not a link; it is not replaced\n", link.c_str(),
                     tmp.c_str());
        return false;
    }
    unlink(tmp.c_str());
    if (symlink(target.c_str(), tmp.c_str()) != 0 || rename(tmp.c_str(), link.c_str()) != 0) {
        std::perror("ascan-sim: link");
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

void announce(const std::string& path) {
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
}

using Clock = std::chrono::steady_clock;

Clock::time_point after(Clock::time_point t, double seconds) {
    return t + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

void sleepUntil(Clock::time_point t) {
    while (!g_stop) {
        const auto now = Clock::now();
        if (now >= t) return;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t - now).count();
        timespec ts{time_t(ns / 1000000000), long(ns % 1000000000)};
        nanosleep(&ts, nullptr);
    }
}

class Scanner {
  public:
    explicit Scanner(const Options& o)
        : m_o(o), m_rng(o.seedGiven ? o.seed : unsigned(std::random_device{}())) {}

    ~Scanner() {
        if (m_log) std::fclose(m_log);
    }

    int run() {
        if (!m_o.frameLogPath.empty()) {
            m_log = std::fopen(m_o.frameLogPath.c_str(), "a");
            if (!m_log) {
                std::perror("ascan-sim: frame log");
                return 1;
            }
            // Whole lines at once, so a reader never finds half a line and nothing is lost
            // when the simulator is killed.
            std::setvbuf(m_log, nullptr, _IOLBF, 0);
        }
        if (!openPty(m_pty) || !pointLink(m_o.linkPath, m_pty.path)) return 1;
        announce(m_pty.path);
        std::vector<std::uint8_t> pending;
        while (!g_stop) {
            pollfd pfd{m_pty.master, POLLIN, 0};
            const int r = poll(&pfd, 1, 100);
            if (r < 0 && errno != EINTR) break;
            if (r <= 0 || !(pfd.revents & POLLIN)) continue;
            // The answer is timed from here: the moment the request's bytes were there.
            const auto arrival = Clock::now();
            std::uint8_t buf[256];
            const ssize_t n = read(m_pty.master, buf, sizeof buf);
            if (n <= 0) continue;
            if (Clock::now() < m_silentUntil) continue; // the line is down: whatever arrives is lost
            pending.insert(pending.end(), buf, buf + n);
            // Slide over anything that is not a request, one byte at a time.
            while (pending.size() >= sizeof kRequest) {
                if (std::memcmp(pending.data(), kRequest, sizeof kRequest) == 0) {
                    pending.erase(pending.begin(), pending.begin() + sizeof kRequest);
                    answer(arrival);
                    pending.clear();
                } else {
                    pending.erase(pending.begin());
                }
            }
        }
        if (!m_o.linkPath.empty() && linkOrNothing(m_o.linkPath)) unlink(m_o.linkPath.c_str());
        closePty(m_pty);
        return 0;
    }

  private:
    double roll() { return std::uniform_real_distribution<double>(0.0, 1.0)(m_rng); }
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    double byteSeconds() const { return 10.0 / double(m_o.baud); }

    const FaultRate* pickFault() {
        for (const FaultRate& f : m_o.faults)
            if (f.rate > 0 && roll() < f.rate) return &f;
        return nullptr;
    }

    std::vector<std::uint8_t> frameBytes() {
        ++m_frameNo;
        // With no jitter every frame is the same: the trace comes from a fixed seed.
        std::mt19937 traceRng(m_o.eye.jitter > 0 ? unsigned(m_rng()) : m_o.seed);
        const Trace trace = makeTrace(m_o.eye, traceRng);
        const bool pressed = m_o.footswitchEvery > 0 && m_frameNo % m_o.footswitchEvery == 0;
        const Frame f = makeFrame(trace, pressed ? 5 : 3);
        return {f.begin(), f.end()};
    }

    // The whole answer is scheduled from the request's arrival: the request's own wire time
    // (8 bytes), then each chunk of the answer when its last byte would be through. The frame is
    // built while the request is still "on the wire", so building it costs the answer no time.
    void answer(Clock::time_point arrival) {
        // The front end's turnaround: from the end of the last answer to this request.
        if (m_log && m_answerEnd != Clock::time_point{})
            std::fprintf(
                m_log, "%lld request turnaround_us=%lld\n", monotonicNs(),
                (long long)std::chrono::duration_cast<std::chrono::microseconds>(arrival - m_answerEnd)
                    .count());
        std::vector<std::uint8_t> out = frameBytes();
        const FaultRate* fault = pickFault();
        if (fault && m_log) std::fprintf(m_log, "%lld fault %s\n", monotonicNs(), faultName(fault->fault));
        if (fault) {
            switch (fault->fault) {
            case Fault::BadCrc: {
                const int block = uniform(0, 1);
                out[std::size_t(block * 256 + uniform(3, 254))] ^= std::uint8_t(uniform(1, 255));
                break;
            }
            case Fault::Short:
                out.resize(std::size_t(uniform(1, 499)));
                break;
            case Fault::Long:
                for (int i = uniform(2, 200); i > 0; --i)
                    out.push_back(std::uint8_t(uniform(0, 255)));
                break;
            case Fault::Silence:
                return;
            case Fault::Garbage:
                out.resize(std::size_t(uniform(1, 700)));
                for (auto& b : out)
                    b = std::uint8_t(uniform(0, 255));
                break;
            case Fault::Disconnect:
                disconnect();
                return;
            }
        }
        // An over-long answer still carries the whole frame first; a reader that stops at the
        // frame's end gets it intact.
        const bool intact = !fault || fault->fault == Fault::Long;
        const auto start = after(arrival, double(sizeof kRequest) * byteSeconds());
        const bool whole = send(out, start);
        m_answerEnd = Clock::now();
        if (whole && intact && m_log) {
            // How late the last byte went out against the wire schedule.
            const auto due = after(start, double(out.size()) * byteSeconds());
            std::fprintf(
                m_log, "%lld sent %016llx late_us=%lld\n", monotonicNs(),
                (unsigned long long)frameHash(out.data(), out.size()),
                (long long)std::chrono::duration_cast<std::chrono::microseconds>(m_answerEnd - due).count());
        }
    }

    // Trickles the bytes out in small chunks at the wire rate, as a real line delivers them.
    // The tail of an over-long answer goes with the frame's last chunk, so a reader that
    // stops at a whole frame still finds the surplus.
    // The answer's first byte starts at start. True when every byte went out.
    bool send(const std::vector<std::uint8_t>& out, Clock::time_point start) {
        constexpr std::size_t kChunk = 16;
        const std::size_t lastChunkStart = out.size() > kFrameBytes ? kFrameBytes - kChunk : out.size();
        // Bytes of an earlier answer that the front end never read must not run into this one.
        tcflush(m_pty.slave, TCIFLUSH);
        std::size_t sent = 0;
        while (sent < out.size() && !g_stop) {
            const std::size_t n =
                sent >= lastChunkStart ? out.size() - sent : std::min(kChunk, out.size() - sent);
            sleepUntil(after(start, double(sent + n) * byteSeconds()));
            const ssize_t w = write(m_pty.master, out.data() + sent, n);
            if (w < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            sent += std::size_t(w);
        }
        return sent == out.size();
    }

    // The line vanishes: a new terminal is ready and the link points at it before the old one
    // goes, then the scanner stays silent for a while.
    void disconnect() {
        Pty next;
        if (!openPty(next)) {
            closePty(next);
            return;
        }
        pointLink(m_o.linkPath, next.path);
        closePty(m_pty);
        m_pty = next;
        announce(m_pty.path);
        m_silentUntil = Clock::now() + std::chrono::milliseconds(m_o.disconnectPauseMs);
    }

    Options m_o;
    std::mt19937 m_rng;
    Pty m_pty;
    long m_frameNo = 0;
    Clock::time_point m_silentUntil{};
    std::FILE* m_log = nullptr;
    Clock::time_point m_answerEnd{};
};

} // namespace

int main(int argc, char** argv) {
    Options o;
    const int parsed = parseOptions(argc, argv, o);
    if (parsed != 0) return parsed == 1 ? 0 : 2;
    if (!o.linkPath.empty() && !linkOrNothing(o.linkPath)) {
        std::fprintf(
            stderr,
            "ascan-sim: --link %s: a file that is not a symbolic link is in the way; it is not replaced\n",
            o.linkPath.c_str());
        return 2;
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no restart: poll and sleeps return so the loop sees the request to stop
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    return Scanner(o).run();
}
