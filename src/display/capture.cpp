#include "display/capture.h"

#include "model/mainform.h"
#include "model/readingsgridlayout.h"
#include "common/uiservices.h"
#include "display/distances.h"
#include "display/echodetector.h"

#include <limits>

namespace orvi {

namespace {
using namespace readings;
// A reading is taken only after this many frames with all three echoes, so the probe has
// settled on the eye before anything is stored.
constexpr int kSteadyFrames = 3;

void writeRow(MainForm& form, int row, const ReadingTexts& t, const QString& traceCsv) {
    form.fgBR->setTextMatrix(row, kDataCol, traceCsv);
    ui().beep();
    form.fgBR->setTextMatrix(row, kAcdCol, t.acd);
    form.fgBR->setTextMatrix(row, kLtCol, t.lt);
    form.fgBR->setTextMatrix(row, kVitCol, t.vit);
    form.fgBR->setTextMatrix(row, kAlCol, t.al);
    // A new reading makes the readings' average the axial length the formulas use.
    form.bAverageToALX = true;
}

// A row emptied for re-measurement (De-Freeze during a series) that no capture has filled yet.
// The series must not end with it: that would leave a hole where the operator asked for a reading.
bool chosenRowAwaitsReading(const MainForm& form) {
    if (!isReadingRow(form.iSelRow)) return false;
    for (int c = kFirstValueCol; c <= kLastValueCol; ++c)
        if (!form.fgBR->textMatrix(form.iSelRow, c).trimmed().isEmpty()) return false;
    return true;
}

// The count is a 16-bit number that only a new scan or a cleared row resets; a continuous scan
// of a quarter of an hour would carry it past its range and stop all captures, so it stays at
// its ceiling instead.
void countSteadyFrame(MainForm& form) {
    if (form.iStableCnt < std::numeric_limits<qint16>::max())
        ++form.iStableCnt;
}

ReadingTexts distancesOf(MainForm& form, const EchoDetector& d) {
    return readingDistances(form.cmbFld[2]->currentText(), d.position(1), d.position(2), d.position(3),
                            d.pitch(), form.dCalibOffset);
}
} // namespace

void captureReading(MainForm& form, const EchoDetector& detector, const QString& traceCsv) {
    if (detector.count() < 3) return;
    if (form.iStableCnt <= kSteadyFrames) {
        countSteadyFrame(form);
        return;
    }
    const bool continuous = form.cmdContOnOff->text() == QLatin1String("&Contineous OFF");
    if (continuous) form.iReadIdx = 0;

    if (form.iReadIdx <= kCount - 1) {
        const int row = form.iReadIdx + 1;
        if (form.cmdAUTOMAN->text() == QLatin1String("M&anual")) {
            // The foot switch freezes exactly one reading per press.
            if (form.bFootSwitch) {
                form.bFootSwitch = false;
                writeRow(form, row,
                         axialLengthOnly(detector.position(3), detector.pitch(), form.dCalibOffset),
                         traceCsv);
                ++form.iReadIdx;
            }
            form.bFootSwitch = false;
        } else {
            writeRow(form, row, distancesOf(form, detector), traceCsv);
            ++form.iReadIdx;
        }
        // Rows full: the scan stops, unless a chosen row is still empty; the next capture then
        // fills it below, as a re-measurement, and stops the scan itself.
        if (form.iReadIdx > kCount - 1 && !chosenRowAwaitsReading(form)) form.stopScan();
    } else {
        // Only a reading row can be re-measured: a choice of the AVG or SD row would be
        // overwritten by the next recalculation, losing the reading after its beep.
        if (isReadingRow(form.iSelRow)) {
            writeRow(form, form.iSelRow, distancesOf(form, detector), traceCsv);
            if (!continuous) form.iSelRow = 0;
        }
        for (int k = 0; k < 3; ++k)
            ui().beep();
        form.cmdFREEZEDE->setText(QStringLiteral("De-Freeze"));
        form.bComm_Poll = false;
        form.bComm_Loop = false;
        form.stopScan();
    }
    countSteadyFrame(form);
}

} // namespace orvi
