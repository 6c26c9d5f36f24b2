#include "display/readingsgrid.h"

#include "model/mainform.h"
#include "model/readingsgridlayout.h"
#include "display/dispchart.h"
#include "common/trap.h"

namespace orvi {

namespace {
using namespace readings;
constexpr int kKeyBackspace = 8, kKeyEsc = 27, kKeySpace = 32, kKeyMinus = 45, kKeyPoint = 46;
// Accepted by the filter as it always has been (the keypad's decimal key code on some keyboards).
constexpr int kKeyN = 110;
// Longest distance text a cell accepts from the keyboard, e.g. "23.45".
constexpr int kMaxTyped = 5;
} // namespace

namespace {
// The chosen row's axial length is what the formulas use: the pass computes with it and leaves
// it in txtALX rather than carrying the average in, so the results belong to the AL shown.
void runPassKeepingAl(MainForm& form, const char* procedure) {
    form.bKeepALX = true;
    trapped(procedure, [&] { form.calcAvgSD(); });
    form.bKeepALX = false;
}
} // namespace

void fgBR_AfterRowColChange(MainForm& form, int newRow) {
    if (newRow == kSdRow) return;
    trapped("fgBR_AfterRowColChange", [&] {
        form.lbl[4]->setText(form.fgBR->textMatrix(newRow, kAlCol));
        form.txtALX->setText(form.lbl[4]->text());
    });
    runPassKeepingAl(form, "fgBR_AfterRowColChange");
    trapped("fgBR_AfterRowColChange", [&] {
        form.txtALX->setText(form.fgBR->textMatrix(newRow, kAlCol));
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
        form.txtALX->clear();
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
    trapped("fgBR_KeyPressEdit",
                    [&] { key = filterDistanceKey(form.fgBR->textMatrix(row, col), key); });
}

void fgBR_AfterEdit(MainForm& form, int row) {
    // The edited row's axial length ends up in txtALX, so the pass computes with it.
    trapped("fgBR_AfterEdit", [&] { form.txtALX->setText(form.fgBR->textMatrix(row, kAlCol)); });
    runPassKeepingAl(form, "fgBR_AfterEdit");
    trapped("fgBR_AfterEdit", [&] { form.txtALX->setText(form.fgBR->textMatrix(row, kAlCol)); });
}

} // namespace orvi
