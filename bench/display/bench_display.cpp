// Time per scanner frame of the whole path a frame takes through the window: answer check and
// decoding, echo detection, both chart pictures, capture and the recalculation pass. Reported as
// a share of one frame's time on the wire at 230400 baud (520 bytes of 10 bits), the budget
// being 1 %.
#include "model/mainform.h"
#include "calc/calcpass.h"
#include "calc/calcwiring.h"
#include "common/uiservices.h"
#include "display/dispchart.h"
#include "display/displaywiring.h"
#include "link/crc.h"
#include "link/frame.h"
#include "link/scannerlink.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

using namespace orvi;

namespace {

// Derives one frame's wire time as 520 bytes × 10 bits ÷ 230400 baud, which is about 22.57 ms, so
// the 1 % budget is about 226 µs.
constexpr double kWireMs = 520.0 * 10.0 / 230400.0 * 1000.0;

// Every message box answers Ok at once, so a beep-and-stop path in the frame does not block the
// timing loop.
class SilentUi final : public UiServices {
  public:
    MsgResult messageBox(const QString&, const QString&, MsgButtons, MsgIcon) override {
        return MsgResult::Ok;
    }
    void beep() override {}
    void sendKeys(const QString&) override {}
    bool openUrl(const QString&) override { return true; }
    QDateTime now() override { return QDateTime::currentDateTime(); }
};

// A valid 512-byte answer carrying the given 500 samples.
QByteArray answerFor(const std::array<quint8, 500>& samples) {
    // Each of the two blocks gets its header bytes and its half of the samples (block 0 the first
    // kSamplesPerBlock). It also gets a CRC over the bytes before kBlockCrcOffset, stored low byte
    // first, so Check_Rx accepts the answer.
    QByteArray a(kFrameSize, '\0');
    auto* b = reinterpret_cast<quint8*>(a.data());
    for (int block = 0; block < 2; ++block) {
        quint8* p = b + block * kBlockSize;
        p[0] = 0x0A;
        p[1] = kStatusNormal;
        p[2] = 0xF4;
        std::copy_n(samples.begin() + block * kSamplesPerBlock, kSamplesPerBlock, p + kFirstSample);
        const quint16 crc = crc16Modbus(p, kBlockCrcOffset);
        p[kBlockCrcOffset] = quint8(crc & 0xFF);
        p[kBlockCrcOffset + 1] = quint8(crc >> 8);
    }
    return a;
}

std::array<quint8, 500> echoTrace(bool withEchoes) {
    // The baseline stays between 20 and 59, since (37i mod 40) is 0..39. Each echo is a
    // five-sample peak of 250 at its centre falling to 230 two samples out; the echo at 2 reaches
    // index 0.
    std::array<quint8, 500> t{};
    for (int i = 0; i < 500; ++i)
        t[size_t(i)] = quint8(20 + (i * 37) % 40);
    if (withEchoes)
        for (int at : {2, 45, 105, 300})
            for (int d = -2; d <= 2; ++d)
                t[size_t(at + d)] = quint8(250 - 10 * std::abs(d));
    return t;
}

// Median of several runs of the mean time per frame, in milliseconds.
double timePerFrame(const std::function<void()>& frame) {
    // Warm-up frames are not timed, and taking the median of five run means keeps one slow run
    // from moving the result.
    constexpr int kWarmUp = 50, kFrames = 400, kRuns = 5;
    for (int i = 0; i < kWarmUp; ++i)
        frame();
    std::vector<double> runs;
    for (int r = 0; r < kRuns; ++r) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kFrames; ++i)
            frame();
        runs.push_back(double(t.nsecsElapsed()) / 1e6 / kFrames);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

void report(const char* name, double ms) {
    // A mean of 0.05 ms prints as 50.0 us/frame and 0.22 % of the wire time.
    std::printf("%-46s %8.1f us/frame  %6.2f %% of %.1f ms wire time\n", name, ms * 1000.0,
                ms / kWireMs * 100.0, kWireMs);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SilentUi silent;
    setUi(&silent);

    MainForm form(MainForm::GridKind::Table);
    installDisplay(form);
    installCalc(form);
    form.root->show();
    form.cmbFld[2]->setCurrentText(QStringLiteral("Dense Cat"));
    form.cmbFld[5]->setCurrentIndex(0);
    form.txtFld[3]->setText(QStringLiteral("7.80"));
    form.txtFld[4]->setText(QStringLiteral("7.70"));
    form.txtFld[5]->setText(QStringLiteral("118.4"));
    form.txtFld[6]->setText(QStringLiteral("0.00"));
    form.txtFld[10]->setText(QStringLiteral("118.4"));
    form.txtFld[13]->setText(QStringLiteral("115.3"));
    form.bPortOpened = true;
    ScannerLink link(form);

    const QByteArray quiet = answerFor(echoTrace(false));
    const QByteArray echoes = answerFor(echoTrace(true));
    // The chart is drawn only when Check_Rx accepts the answer, as in the window's own receive
    // path.
    auto frame = [&](const QByteArray& answer) {
        form.aRx_Buf = answer;
        if (link.Check_Rx()) disp_chart(form);
    };

    std::printf("Per-frame path, window model with table grids, pictures %dx%d px\n", form.Picture1->width(),
                form.Picture1->height());
    form.lblStatus->setText(QStringLiteral("COMM Read"));
    report("frame without echoes (check, chart, pass)", timePerFrame([&] { frame(quiet); }));

    // A series that never ends: every frame is captured into the next row.
    form.iStableCnt = 5;
    const double capture = timePerFrame([&] {
        // Wrapping the row index back to 0 after ten rows keeps a free row for every frame, so
        // each one is captured.
        if (form.iReadIdx >= 10) form.iReadIdx = 0;
        frame(echoes);
    });
    report("frame captured into the grid (+ capture)", capture);

    // Rows full, nothing chosen: each frame beeps and stops (the stop itself is scan control's).
    form.iReadIdx = 10;
    report("frame after a full series", timePerFrame([&] { frame(echoes); }));

    form.lblStatus->setText(QStringLiteral("COMM Close"));
    report("chart only (port closed: no capture, no pass)", timePerFrame([&] { frame(echoes); }));

    form.lblStatus->setText(QStringLiteral("COMM Read"));
    report("answer check and decoding alone", timePerFrame([&] {
               form.aRx_Buf = echoes;
               (void)link.Check_Rx();
           }));
    report("recalculation pass alone (ten readings)", timePerFrame([&] { CalcAvgSD(form); }));

    // Enlarging the picture makes the zoomed chart case measure drawing over more pixels.
    setTwipsGeometry(form.Picture1, 80, 300, 8900, 5600);
    form.lblStatus->setText(QStringLiteral("COMM Close"));
    report("chart only, zoomed picture", timePerFrame([&] { frame(echoes); }));
    // Clears the services pointer before the local SilentUi goes out of scope at the end of main.
    setUi(nullptr);
    return 0;
}
