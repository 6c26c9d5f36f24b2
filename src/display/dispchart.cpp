#include "display/dispchart.h"

#include "common/numbers.h"
#include "common/trap.h"
#include "display/capture.h"
#include "display/chartrenderer.h"
#include "display/echodetector.h"
#include "display/tracetext.h"
#include "model/mainform.h"
#include "model/readingsgridlayout.h"

#include <QObject>
#include <QPointer>
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace orvi {

namespace {

// What the chart keeps between frames for speed only: the two renderers with their cached
// backgrounds. It lives as long as the window (a child of its root).
class ChartCache final : public QObject {
  public:
    explicit ChartCache(QObject* parent) : QObject(parent) {
        setObjectName(QStringLiteral("orviChartCache"));
    }
    ChartRenderer screen{screenChartColors()};
    ChartRenderer print{printChartColors()};

    // The trace the chart shows, so that it can be drawn again under a new "ALX :" caption:
    // the last frame's samples, or a stored reading's values while one is reviewed.
    std::array<quint8, kTraceSamples> live{};
    std::vector<double> stored;
    bool storedShown = false;
    // A frame draws its caption last, so a change of the axial length within it needs no
    // drawing of its own.
    bool inFrame = false;
    // The axial length the on-screen caption shows, so an unchanged one is not drawn again.
    QString caption;
};

// The trace the chart shows, on one picture.
void drawShownTrace(ChartRenderer& renderer, QImage& image, const std::array<quint8, kTraceSamples>& live,
                    const std::vector<double>* stored) {
    if (stored)
        renderer.drawTrace(image, stored->data(), int(stored->size()));
    else
        renderer.drawTrace(image, live.data(), kTraceSamples);
}

ChartCache& chartCache(MainForm& form) {
    auto* cache =
        form.root->findChild<ChartCache*>(QStringLiteral("orviChartCache"), Qt::FindDirectChildrenOnly);
    return cache != nullptr ? *cache : *new ChartCache(form.root);
}

void drawBackgrounds(MainForm& form, ChartCache& c) {
    c.screen.drawBackground(form.Picture1->image());
    c.print.drawBackground(form.Picture2->image());
}

void drawCaptions(MainForm& form, ChartCache& c) {
    const QString alx = form.txtALX->text();
    c.caption = alx;
    c.screen.drawCaption(form.Picture1->image(), alx);
    c.print.drawCaption(form.Picture2->image(), alx);
    form.Picture1->update();
    form.Picture2->update();
}

// The printable copy is hidden and read only by the report and the like, so a live frame is
// drawn into it when it is read: the same background, trace and caption that drawing it now
// would give, and each frame fully replaces the one before, so a skipped frame leaves no trace.
void deferPrintedFrame(MainForm& form, ChartCache& c, const quint8* trace, const QString& alx) {
    std::array<quint8, kTraceSamples> samples{};
    std::copy(trace, trace + kTraceSamples, samples.begin());
    form.Picture2->deferDraw([cache = QPointer<ChartCache>(&c), samples, alx](QImage& image) {
        if (!cache) return;
        cache->print.drawBackground(image);
        cache->print.drawTrace(image, samples.data(), kTraceSamples);
        cache->print.drawCaption(image, alx);
    });
}

// Zoom geometries in twips: frame and picture, normal and enlarged.
constexpr int kZoomedPictureWidth = 8900;

} // namespace

void disp_chart(MainForm& form) {
    ChartCache& c = chartCache(form);
    // From here on the chart shows the live trace, not a stored one.
    form.iReviewRow = 0;
    EchoDetector detector;
    QString csv;
    // The chart shows this very trace already, drawn by the last frame and untouched since: its
    // picture is redrawn only if the caption changes.
    bool shown = false;
    c.inFrame = true;
    trapped("disp_chart", [&] {
        const quint8* trace = form.bytTrace.data();
        shown = !c.storedShown && c.screen.holdsTrace(form.Picture1->image(), trace, kTraceSamples);
        if (!shown) c.screen.drawBackground(form.Picture1->image());
        const double pitch = pitchForVelocity(mGet_Double(form.txtFld[9]->text()));
        const bool footSwitchFrozen = form.cmdAUTOMAN->text() == QLatin1String("M&anual") && form.bFootSwitch;
        detector.reset(pitch, form.cmbFld[2]->currentText(), footSwitchFrozen);
        csv = traceCsv(trace, kTraceSamples);
        for (int i = 0; i < kTraceSamples; ++i)
            detector.step(i, trace[i], trace, kTraceSamples);
        if (!shown) c.screen.drawTrace(form.Picture1->image(), trace, kTraceSamples);
        std::copy(trace, trace + kTraceSamples, c.live.begin());
        c.storedShown = false;
    });
    // txtALX keeps the axial length the formulas use: a frame changes it only by a reading it
    // captures, through the recalculation pass.
    // While the port is closed nothing is captured and nothing recomputed.
    if (form.lblStatus->text().trimmed() != QLatin1String("COMM Close")) {
        trapped("disp_chart", [&] { captureReading(form, detector, csv); });
        // The axial length in txtALX now comes from the readings, not from the operator.
        form.bFramePass = true;
        trapped("disp_chart", [&] { form.calcAvgSD(); });
        form.bFramePass = false;
    }
    trapped("disp_chart", [&] {
        const QString alx = form.txtALX->text();
        // Nothing to show that the pictures do not show already: neither is touched. The
        // printable copy holds (or will draw when read) this same frame.
        if (shown && alx == c.screen.frameCaption()) return;
        if (shown) {
            c.screen.drawBackground(form.Picture1->image());
            c.screen.drawTrace(form.Picture1->image(), form.bytTrace.data(), kTraceSamples);
        }
        c.caption = alx;
        c.screen.drawCaption(form.Picture1->image(), alx);
        form.Picture1->update();
        deferPrintedFrame(form, c, form.bytTrace.data(), alx);
    });
    c.inFrame = false;
}

void disp_chart1(MainForm& form, int row) {
    ChartCache& c = chartCache(form);
    form.iReviewRow = row;
    trapped("disp_chart1", [&] {
        // Drawn whole below: a live frame still waiting for the printable copy is superseded.
        form.Picture2->deferDraw(nullptr);
        drawBackgrounds(form, c);
        const std::vector<double> values =
            parseStoredTrace(form.fgBR->textMatrix(row, readings::kDataCol), kTraceSamples);
        c.screen.drawTrace(form.Picture1->image(), values.data(), int(values.size()));
        c.print.drawTrace(form.Picture2->image(), values.data(), int(values.size()));
        c.stored = values;
        c.storedShown = true;
    });
    trapped("disp_chart1", [&] { drawCaptions(form, c); });
}

void showALXCaption(MainForm& form) {
    ChartCache& c = chartCache(form);
    if (c.inFrame || c.caption == form.txtALX->text()) return;
    trapped("txtALX_Change", [&] {
        const QString alx = form.txtALX->text();
        c.caption = alx;
        const std::vector<double>* stored = c.storedShown ? &c.stored : nullptr;
        c.screen.drawBackground(form.Picture1->image());
        drawShownTrace(c.screen, form.Picture1->image(), c.live, stored);
        c.screen.drawCaption(form.Picture1->image(), alx);
        form.Picture1->update();
        // The printable copy is read only by the report: drawn when it is read, like a frame.
        form.Picture2->deferDraw([cache = QPointer<ChartCache>(&c), live = c.live,
                                  stored = c.storedShown ? std::optional(c.stored) : std::nullopt,
                                  alx](QImage& image) {
            if (!cache) return;
            cache->print.drawBackground(image);
            drawShownTrace(cache->print, image, live, stored ? &*stored : nullptr);
            cache->print.drawCaption(image, alx);
        });
    });
}

void Picture1_DblClick(MainForm& form) {
    trapped("Picture1_DblClick", [&] {
        if (twipsGeometry(form.Picture1).width() != kZoomedPictureWidth) {
            setTwipsGeometry(form.FraGraph, 80, 500, 9000, 6000);
            setTwipsGeometry(form.Picture1, 80, 300, kZoomedPictureWidth, 5600);
            form.Label11->setText(QStringLiteral("Double click to zoom out"));
            form.FraGraph->raise();
        } else {
            setTwipsGeometry(form.Picture1, 45, 180, 5025, 3270);
            setTwipsGeometry(form.FraGraph, 90, 3135, 5130, 3510);
            form.Label11->setText(QStringLiteral("Double click to zoom in"));
        }
    });
    // A stored reading under review stays on the chart: the repaint shows its trace, not the
    // last live frame, which may be of another reading or another eye.
    const int reviewed = form.iReviewRow;
    if (readings::isReadingRow(reviewed) &&
        !form.fgBR->textMatrix(reviewed, readings::kDataCol).trimmed().isEmpty())
        disp_chart1(form, reviewed);
    else
        disp_chart(form);
}

void clearChart(MainForm& form) {
    ChartCache& c = chartCache(form);
    form.iReviewRow = 0;
    form.bytTrace.fill(0);
    trapped("clearChart", [&] {
        c.live.fill(0);
        c.storedShown = false;
        form.Picture2->deferDraw(nullptr);
        drawBackgrounds(form, c);
        c.screen.drawTrace(form.Picture1->image(), form.bytTrace.data(), kTraceSamples);
        c.print.drawTrace(form.Picture2->image(), form.bytTrace.data(), kTraceSamples);
    });
    trapped("clearChart", [&] { drawCaptions(form, c); });
}

void Picture2_DblClick(MainForm& form) {
    bool redraw = false;
    trapped("Picture2_DblClick", [&] {
        redraw = form.fgBR->textMatrix(readings::kLastRow, readings::kAlCol).trimmed().isEmpty();
    });
    if (redraw) disp_chart(form);
}

} // namespace orvi
