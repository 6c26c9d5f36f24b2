// bench_link: runs the real ScannerLink over a real serial port against ascan-sim and reports the
// valid frames per second as a share of the wire limit: request (8 bytes) and answer (512 bytes)
// at 10 bits a byte. The pacing timer runs while the answer is on the wire, so the wire alone is
// the limit. Usage: bench_link [seconds per baud rate]; ASCAN_SIM names another simulator.
#include "model/mainform.h"
#include "common/programfolder.h"
#include "common/uiservices.h"
#include "link/linkwiring.h"
#include "link/scannerlink.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>

using namespace orvi;

namespace {

// A hardware message would end the loop; print it instead of opening a dialog.
class PrintingUi final : public UiServices {
  public:
    MsgResult messageBox(const QString& text, const QString& title, MsgButtons, MsgIcon) override {
        std::fprintf(stderr, "message: %s (%s)\n", qPrintable(text), qPrintable(title));
        return MsgResult::Ok;
    }
    void beep() override {}
    void sendKeys(const QString&) override {}
    bool openUrl(const QString&) override { return false; }
    QDateTime now() override { return QDateTime::currentDateTime(); }
};

struct Run {
    int baud;
    double seconds;
    int accepted = 0;
    int rejected = 0;
    double elapsed = 0;
};

// One baud rate: warm up for a few frames, then count what the chart receives.
class BaudRun : public QObject {
  public:
    BaudRun(Run& run, const QString& folder, std::function<void()> done)
        : m_run(run), m_folder(folder), m_done(std::move(done)) {}

    bool start() {
        m_sim.start(qEnvironmentVariable("ASCAN_SIM", QStringLiteral(ASCAN_SIM_PATH)),
                    {QStringLiteral("--link"), m_folder + QStringLiteral("/COM1"), QStringLiteral("--baud"),
                     QString::number(m_run.baud), QStringLiteral("--seed"), QStringLiteral("1")});
        if (!m_sim.waitForStarted(3000)) return false;
        while (!m_sim.canReadLine())
            if (!m_sim.waitForReadyRead(3000)) return false;
        m_sim.readLine();

        m_form = std::make_unique<MainForm>(MainForm::GridKind::Memory);
        m_form->cmbPort->setCurrentText(QStringLiteral("1"));
        m_form->cmbBaudRate->setCurrentText(QString::number(m_run.baud));
        m_form->cmbParity->setCurrentText(QStringLiteral("NONE"));
        m_form->cmbDataBit->setCurrentText(QStringLiteral("8"));
        m_form->cmbStopBit->setCurrentText(QStringLiteral("1"));
        installLink(*m_form);
        auto* link = m_form->root->findChild<ScannerLink*>();
        connect(link, &ScannerLink::exchangeFinished, this, [this](bool ok) { onExchange(ok); });
        if (qEnvironmentVariableIsSet("BENCH_TRACE")) {
            connect(link, &ScannerLink::statusChanged, this, [this](const QString& t, const QColor&) {
                static QElapsedTimer clock;
                static QString last;
                if (!clock.isValid()) clock.start();
                if (t != last || t != QLatin1String("COMM Read"))
                    std::fprintf(stderr, "%8.3f %s\n", double(clock.nsecsElapsed()) / 1e6, qPrintable(t));
                last = t;
            });
        }
        m_form->cmdStartComm->click();
        return true;
    }

  private:
    void onExchange(bool ok) {
        if (m_warmup > 0) {
            if (--m_warmup == 0) {
                m_clock.start();
                QTimer::singleShot(int(m_run.seconds * 1000), this, [this] { finish(); });
            }
            return;
        }
        if (m_finished) return;
        ok ? ++m_run.accepted : ++m_run.rejected;
    }
    void finish() {
        m_finished = true;
        m_run.elapsed = double(m_clock.nsecsElapsed()) / 1e9;
        m_form->stopScan();
        m_form->bComm_Loop = false;
        m_form.reset();
        m_sim.terminate();
        m_sim.waitForFinished(3000);
        m_done();
    }

    Run& m_run;
    QString m_folder;
    std::function<void()> m_done;
    QProcess m_sim;
    std::unique_ptr<MainForm> m_form;
    QElapsedTimer m_clock;
    int m_warmup = 5;
    bool m_finished = false;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(0.5, QString::fromLocal8Bit(argv[1]).toDouble()) : 4.0;
    PrintingUi printing;
    setUi(&printing);
    QTemporaryDir dir;
    setProgramFolder(dir.path());

    std::vector<Run> runs{{115200, seconds}, {230400, seconds}};
    std::size_t next = 0;
    std::unique_ptr<BaudRun> current;
    std::function<void()> startNext = [&] {
        if (next >= runs.size()) {
            QTimer::singleShot(0, &app, &QApplication::quit);
            return;
        }
        Run& r = runs[next++];
        current = std::make_unique<BaudRun>(r, dir.path(), [&] { QTimer::singleShot(0, &app, startNext); });
        if (!current->start()) {
            std::fprintf(stderr, "could not start the simulator at %d baud\n", r.baud);
            QTimer::singleShot(0, &app, startNext);
        }
    };
    QTimer::singleShot(0, &app, startNext);
    app.exec();
    current.reset();

    // "ratio" is against wire time plus pacing; "of wire" against the bare wire time, which the
    // exchange can approach because the pacing timer runs while the answer is on its way.
    std::printf("%-8s %9s %9s %10s %10s %8s %8s\n", "baud", "frames/s", "rejected", "wire fps", "ideal fps",
                "ratio", "of wire");
    for (const Run& r : runs) {
        const double wire = (8.0 + 512.0) * 10.0 / r.baud; // seconds on the line per exchange
        const double ideal = 1.0 / (wire + kPacingMs / 1000.0);
        const double fps = r.elapsed > 0 ? r.accepted / r.elapsed : 0.0;
        std::printf("%-8d %9.2f %9d %10.2f %10.2f %8.3f %8.3f\n", r.baud, fps, r.rejected, 1.0 / wire, ideal,
                    fps / ideal, fps * wire);
    }
    setUi(nullptr);
    return 0;
}
