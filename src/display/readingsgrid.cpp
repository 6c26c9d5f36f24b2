#include "display/readingsgrid.h"

#include "model/mainform.h"
#include "model/readingsgridlayout.h"
#include "display/dispchart.h"
#include "common/trap.h"
#include "common/numbers.h"

namespace orvi {

namespace {
using namespace readings;
constexpr int kKeyBackspace = 8, kKeyEsc = 27, kKeySpace = 32, kKeyMinus = 45, kKeyPoint = 46;
// Accepted by the filter as it always has been (the keypad's decimal key code on some keyboards).
constexpr int kKeyN = 110;
// Longest distance text a cell accepts from the keyboard, e.g. "23.45".
constexpr int kMaxTyped = 5;
} // namespace

void fgBR_AfterRowColChange(MainForm& form, int newRow) {
    if (newRow == kSdRow) return;
    // The chosen row's axial length (the average for the AVG row) is what the formulas use
    // from now on, until the readings change or another is chosen or typed.
    trapped("fgBR_AfterRowColChange", [&] {
        form.lbl[4]->setText(form.fgBR->textMatrix(newRow, kAlCol));
        const QString al = form.lbl[4]->text();
        QString source;
        if (mGet_Double(al) > 0)
            source = newRow == kAvgRow ? averageALXSource(*form.fgBR) : readingALXSource(newRow);
        form.setALX(al, source);
    });
    trapped("fgBR_AfterRowColChange", [&] { form.calcAvgSD(); });
    trapped("fgBR_AfterRowColChange", [&] {
        if (isReadingRow(newRow) && !form.fgBR->textMatrix(newRow, kDataCol).trimmed().isEmpty())
            disp_chart1(form, newRow);
    });
}

void fgBR_KeyPress(MainForm& form, int key) {
    if (key != kKeyEsc && key != kKeySpace) return;
    bool cleared = false;
    trapped("fgBR_KeyPress", [&] {
        const int row = form.fgBR->row();
        if (row == 0) return;
        for (int c = kFirstValueCol; c <= kDataCol; ++c)
            form.fgBR->setTextMatrix(row, c, QString());
        form.lbl[4]->clear();
        // The axial length used becomes the average of the readings that remain.
        form.bAverageToALX = true;
        // The capture waits for a steady echo pattern again before it writes.
        form.iStableCnt = 0;
        cleared = true;
    });
    if (!cleared) return;
    trapped("fgBR_KeyPress", [&] { form.calcAvgSD(); });
    trapped("fgBR_KeyPress", [&] { form.freezeClick(); });
}

void fgBR_BeforeEdit(int row, int col, bool& cancel) {
    if (col < kFirstValueCol || row > kLastRow) cancel = true;
}

int filterDistanceKey(const QString& cellText, int key) {
    if (cellText.trimmed().size() == kMaxTyped) return 0;
    const bool hasPoint = cellText.contains(QLatin1Char('.'));
    const bool allowed = (key >= '0' && key <= '9') || key == kKeyBackspace || key == kKeyPoint ||
                         key == kKeyN || (key == kKeyMinus && !hasPoint);
    if (!allowed) return 0;
    if (key != kKeyBackspace && key != kKeyPoint && cellText.count(QLatin1Char('.')) == 1) {
        const int decimals = int(cellText.size() - cellText.indexOf(QLatin1Char('.')) - 1);
        if (decimals >= 2) return 0;
    }
    return key;
}

void fgBR_KeyPressEdit(MainForm& form, int row, int col, int& key) {
    if (col < 2 || row < 1) return;
    trapped("fgBR_KeyPressEdit", [&] { key = filterDistanceKey(form.fgBR->textMatrix(row, col), key); });
}

void fgBR_AfterEdit(MainForm& form, int) {
    // An edited reading changes the average, which becomes the axial length used.
    form.bAverageToALX = true;
    trapped("fgBR_AfterEdit", [&] { form.calcAvgSD(); });
}

} // namespace orvi
