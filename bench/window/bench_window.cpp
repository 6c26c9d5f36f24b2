// bench_window: runs the real main window frmPatn (shown, on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise, e.g. xcb under Xvfb) against ascan-sim in continuous mode and
// reports, from getrusage, the process CPU per drawn frame, the context switches per frame, and
// the frame rate as a share of the wire limit (520 bytes of 10 bits per exchange). After the
// measured run it stops the scan and measures the idle loop for a while.
//
//   bench_window [--baud N] [--seconds S] [--frames N] [--warmup N] [--idle S] [--sim PATH]
//                [--sim-arg ARG]... [--frame-log PATH] [--sample-every N]
//                [--outbox-drain N --pg-host SOCKET-FOLDER --pg-database NAME]
//
// --seconds is the measured time, or with --frames (run until that many frames were drawn) the
// longest the run may take.
//
// With --outbox-drain N the archive's outbox holds N examinations when the scan starts and its
// sender sends them to the PostgreSQL database named while the frames are measured (the figure
// to compare with a run without); outbox_sent says how many went.
//
// It prints one line of key=value pairs; with --sample-every N also a "sample" line every N
// drawn frames (CPU seconds and resident memory so far), which the soak script reads.
#include "app/frmpatn.h"
#include "archive/outbox.h"
#include "archive/sqlarchive.h"
#include "archive/examfixture.h"
#include "common/programfolder.h"
#include "common/uiservices.h"
#include "link/scannerlink.h"
#include "model/mainform.h"
#include "platform/serialport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

using namespace orvi;

namespace {

// Message boxes would block the run: count them and print them instead.
class PrintingUi final : public UiServices {
  public:
    int messages = 0;
    MsgResult messageBox(const QString& text, const QString& title, MsgButtons, MsgIcon) override {
        ++messages;
        std::fprintf(stderr, "message: %s (%s)\n", qPrintable(text), qPrintable(title));
        return MsgResult::Ok;
    }
    void beep() override {}
    void sendKeys(const QString&) override {}
    bool openUrl(const QString&) override { return false; }
    QDateTime now() override { return QDateTime::currentDateTime(); }
};

struct Usage {
    double cpu = 0; // user + system seconds
    long csw = 0;   // voluntary + involuntary context switches
};

Usage usage() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    Usage u;
    u.cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
            double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    u.csw = ru.ru_nvcsw + ru.ru_nivcsw;
    return u;
}

long residentKb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

struct Options {
    int baud = 115200;
    double seconds = 5;
    long frames = 0; // when set, run until this many frames were drawn instead of for a time
    int warmup = 10;
    double idle = 2;
    QString sim = QStringLiteral(ASCAN_SIM_PATH);
    QStringList simArgs;
    QString frameLog;
    long sampleEvery = 0;
    int outboxDrain = 0;
    QString pgHost, pgDatabase;
};

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (i + 1 >= argc) return false;
        const QString v = QString::fromLocal8Bit(argv[++i]);
        if (a == QLatin1String("--baud"))
            o.baud = v.toInt();
        else if (a == QLatin1String("--seconds"))
            o.seconds = v.toDouble();
        else if (a == QLatin1String("--frames"))
            o.frames = v.toLong();
        else if (a == QLatin1String("--warmup"))
            o.warmup = v.toInt();
        else if (a == QLatin1String("--idle"))
            o.idle = v.toDouble();
        else if (a == QLatin1String("--sim"))
            o.sim = v;
        else if (a == QLatin1String("--sim-arg"))
            o.simArgs << v;
        else if (a == QLatin1String("--frame-log"))
            o.frameLog = v;
        else if (a == QLatin1String("--sample-every"))
            o.sampleEvery = v.toLong();
        else if (a == QLatin1String("--outbox-drain"))
            o.outboxDrain = v.toInt();
        else if (a == QLatin1String("--pg-host"))
            o.pgHost = v;
        else if (a == QLatin1String("--pg-database"))
            o.pgDatabase = v;
        else
            return false;
    }
    return o.baud > 0 && (o.outboxDrain == 0 || (!o.pgHost.isEmpty() && !o.pgDatabase.isEmpty()));
}

// Fills the outbox in folder with n examinations of ten traces each.
bool fillOutbox(const QString& folder, int n) {
    ArchiveError error;
    auto box = SqlArchive::open(ArchiveSettings::sqliteFile(folder + QLatin1Char('/') + QLatin1String(kOutboxFile)), &error);
    if (!box || !outbox::ensureQueue(*box, &error)) return false;
    for (int i = 0; i < n; ++i) {
        Examination e = test::sampleExamination(QStringLiteral("P-%1").arg(i % 40));
        for (int r = 0; r < kReadingRows; ++r)
            e.readings[size_t(r)].trace = test::sampleTrace(r + i);
        e.versionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (!box->store(e) || !outbox::enqueue(*box, e.versionId, &error)) return false;
    }
    return true;
}

class Run : public QObject {
  public:
    Run(const Options& o, const QString& folder) : m_o(o), m_folder(folder) {}

    bool start() {
        m_sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_sim.start(m_o.sim, QStringList{QStringLiteral("--link"), m_folder + QStringLiteral("/COM1"),
                                         QStringLiteral("--baud"), QString::number(m_o.baud)}
                                 << m_o.simArgs);
        if (!m_sim.waitForStarted(5000)) return false;
        while (!m_sim.canReadLine())
            if (!m_sim.waitForReadyRead(5000)) return false;

        m_window = std::make_unique<frmPatn>();
        m_window->show();
        MainForm& f = m_window->form();
        f.cmbPort->setCurrentText(QStringLiteral("1"));
        f.cmbBaudRate->setCurrentText(QString::number(m_o.baud));
        auto* link = f.root->findChild<ScannerLink*>();
        connect(link, &ScannerLink::exchangeFinished, this, [this](bool ok) { onExchange(ok); });
        // Continuous mode: every reading goes to row 1 and the scan goes on.
        f.cmdContOnOff->click();
        f.cmdStartComm->click();
        m_wall.start();
        return true;
    }

    void startOutbox() {
        if (m_o.outboxDrain <= 0) return;
        ArchiveSettings s;
        s.engine = QStringLiteral("postgresql");
        s.host = m_o.pgHost;
        s.port = 5432;
        s.user = QStringLiteral("orvi");
        s.database = m_o.pgDatabase;
        ArchiveError error;
        m_outbox = OutboxArchive::open(s, m_folder + QLatin1Char('/') + QLatin1String(kOutboxFile), &error);
        if (!m_outbox) std::fprintf(stderr, "bench_window: outbox: %s\n", qPrintable(error.message));
    }
    int outboxSent() { return m_outbox ? m_o.outboxDrain - m_outbox->waitingCount() : 0; }

    void report(int messages) const {
        const double wire = 520.0 * 10.0 / m_o.baud;
        const double fps = m_elapsed > 0 ? m_accepted / m_elapsed : 0;
        std::printf(
            "baud=%d frames=%ld rejected=%ld seconds=%.3f fps=%.3f of_wire=%.4f cpu_ms_per_frame=%.4f "
            "cpu_pct=%.2f csw_per_frame=%.2f idle_cpu_pct=%.3f idle_csw_per_s=%.1f maxrss_kb=%ld "
            "openclose_ms=%.3f messages=%d\n",
            m_o.baud, m_accepted, m_rejected, m_elapsed, fps, fps * wire,
            m_accepted ? 1000.0 * m_cpu / m_accepted : 0.0, m_elapsed ? 100.0 * m_cpu / m_elapsed : 0.0,
            m_accepted ? double(m_csw) / m_accepted : 0.0,
            m_idleElapsed ? 100.0 * m_idleCpu / m_idleElapsed : 0.0,
            m_idleElapsed ? m_idleCsw / m_idleElapsed : 0.0, maxRss(), m_openCloseMs, messages);
        std::fflush(stdout);
    }

  private:
    static long maxRss() {
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        return ru.ru_maxrss;
    }

    void onExchange(bool ok) {
        if (m_phase == Phase::Warmup) {
            if (ok && --m_warmupLeft <= 0) {
                m_phase = Phase::Measure;
                m_start = usage();
                m_clock.start();
                // With a frame count the time is only a limit, for a loop that stopped polling.
                QTimer::singleShot(int(m_o.seconds * 1000), this, [this] { endMeasure(); });
            }
            return;
        }
        if (m_phase != Phase::Measure) return;
        ok ? ++m_accepted : ++m_rejected;
        if (ok && m_o.sampleEvery > 0 && m_accepted % m_o.sampleEvery == 0) {
            const Usage u = usage();
            std::printf("sample frames=%ld rejected=%ld t=%.3f cpu_s=%.4f rss_kb=%ld\n", m_accepted,
                        m_rejected, double(m_clock.nsecsElapsed()) / 1e9, u.cpu - m_start.cpu, residentKb());
            std::fflush(stdout);
        }
        if (m_o.frames > 0 && m_accepted >= m_o.frames) endMeasure();
    }

    void endMeasure() {
        if (m_phase != Phase::Measure) return;
        const Usage u = usage();
        m_elapsed = double(m_clock.nsecsElapsed()) / 1e9;
        m_cpu = u.cpu - m_start.cpu;
        m_csw = u.csw - m_start.csw;
        m_phase = Phase::Idle;
        // A stopped scan: the loop stays, polling is off.
        m_window->form().cmdStartComm->click();
        // Let the last exchange end before the idle figure starts.
        QTimer::singleShot(300, this, [this] {
            m_start = usage();
            m_clock.start();
            QTimer::singleShot(int(m_o.idle * 1000), this, [this] { endIdle(); });
        });
    }

    void endIdle() {
        const Usage u = usage();
        m_idleElapsed = double(m_clock.nsecsElapsed()) / 1e9;
        m_idleCpu = u.cpu - m_start.cpu;
        m_idleCsw = double(u.csw - m_start.csw);
        measureOpenClose();
        m_window->form().bComm_Loop = false;
        m_sim.terminate();
        m_sim.waitForFinished(3000);
        QTimer::singleShot(0, qApp, &QApplication::quit);
    }

    // The open and close that every exchange does, on the same line, timed alone.
    void measureOpenClose() {
        const std::unique_ptr<SerialPort> line = makeSerialPort();
        SerialPort& port = *line;
        port.setCommPort(1);
        if (!port.setSettings(QStringLiteral("%1,N,8,1").arg(m_o.baud))) return;
        constexpr int kRounds = 100;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kRounds; ++i) {
            if (port.open() != PortError::None) return;
            port.close();
        }
        m_openCloseMs = double(t.nsecsElapsed()) / 1e6 / kRounds;
    }

    enum class Phase { Warmup, Measure, Idle };
    const Options& m_o;
    QString m_folder;
    QProcess m_sim;
    std::unique_ptr<frmPatn> m_window;
    std::unique_ptr<OutboxArchive> m_outbox;
    QElapsedTimer m_wall, m_clock;
    Phase m_phase = Phase::Warmup;
    int m_warmupLeft = 0;
    Usage m_start;
    long m_accepted = 0, m_rejected = 0, m_csw = 0;
    double m_elapsed = 0, m_cpu = 0, m_idleElapsed = 0, m_idleCpu = 0, m_idleCsw = 0, m_openCloseMs = 0;

  public:
    void setWarmup(int n) { m_warmupLeft = n; }
};

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: bench_window [--baud N] [--seconds S] [--frames N] [--warmup N] [--idle S] "
                     "[--sim PATH] [--sim-arg ARG]... [--frame-log PATH] [--sample-every N]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The exchange reads this when it is created, i.e. with the window.
    if (!o.frameLog.isEmpty()) qputenv("ORVI_FRAME_LOG", QFile::encodeName(o.frameLog));
    QApplication app(argc, argv);
    PrintingUi printing;
    setUi(&printing);
    QTemporaryDir dir;
    setProgramFolder(dir.path());

    if (o.outboxDrain > 0 && !fillOutbox(dir.path(), o.outboxDrain)) {
        std::fprintf(stderr, "bench_window: could not fill the outbox\n");
        return 1;
    }
    Run run(o, dir.path());
    run.setWarmup(std::max(1, o.warmup));
    if (!run.start()) {
        std::fprintf(stderr, "bench_window: could not start %s\n", qPrintable(o.sim));
        return 1;
    }
    run.startOutbox();
    app.exec();
    run.report(printing.messages);
    if (o.outboxDrain > 0) std::printf("outbox_drain=%d outbox_sent=%d\n", o.outboxDrain, run.outboxSent());
    setUi(nullptr);
    return 0;
}
