#include "display/readingsgrid.h"

#include "common/numbers.h"
#include "common/trap.h"
#include "common/uiservices.h"
#include "common/validate.h"
#include "display/dispchart.h"
#include "model/mainform.h"
#include "model/readingsgridlayout.h"

#include <QRegularExpression>

namespace orvi {

namespace {
using namespace readings;
constexpr int kKeyEsc = 27, kKeySpace = 32;

bool isValueCell(int row, int col) {
    return isReadingRow(row) && col >= kFirstValueCol && col <= kLastValueCol;
}
} // namespace

void fgBR_AfterRowColChange(MainForm& form, int newRow) {
    if (newRow == kSdRow) return;
    // The chosen row's axial length (the average for the AVG row) is what the formulas use
    // from now on, until the readings change or another is chosen or typed.
    trapped("fgBR_AfterRowColChange", [&] {
        form.lbl[4]->setText(form.fgBR->textMatrix(newRow, kAlCol));
        const QString al = form.lbl[4]->text();
        // A row without an axial length (an empty reading, the AVG row of an empty sheet) has
        // none to give: the box keeps the one it holds, typed or measured, and never turns into
        // an axial length of "0.00" that nobody measured.
        if (mGet_Double(al) > 0)
            form.setALX(al, newRow == kAvgRow ? averageALXSource(*form.fgBR) : readingALXSource(newRow));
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

void fgBR_KeyPressEdit(MainForm& form, int row, int col, int& key) {
    // Every distance cell is a reading the pass averages (the ACD one feeds the formulas that
    // take the chamber depth), so each takes only a distance, as the axial length box does.
    if (!isValueCell(row, col)) return;
    trapped("fgBR_KeyPressEdit", [&] {
        key = distanceKey(form.fgBR->editState(row, col), key);
        if (key == 0) ui().beep(); // a refused key is never refused silently
    });
}

void fgBR_AfterEdit(MainForm& form, int row, int col) {
    // What reached a distance cell past the key filter (an input method, say) and is no plain
    // decimal number never reaches the averages or a formula.
    trapped("fgBR_AfterEdit", [&] {
        static const QRegularExpression plainDecimal(QStringLiteral("^-?[0-9]*\\.?[0-9]*$"));
        const QString text = form.fgBR->textMatrix(row, col).trimmed();
        if (isValueCell(row, col) && !plainDecimal.match(text).hasMatch())
            form.fgBR->setTextMatrix(row, col, QString());
    });
    // An edited reading changes the average, which becomes the axial length used.
    form.bAverageToALX = true;
    trapped("fgBR_AfterEdit", [&] { form.calcAvgSD(); });
}

} // namespace orvi
