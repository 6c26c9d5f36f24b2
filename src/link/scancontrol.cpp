#include "link/scancontrol.h"

#include "model/mainform.h"
#include "model/readingsgridlayout.h"
#include "link/sampletraces.h"
#include "common/trap.h"
#include "platform/serialport.h"

namespace orvi {

namespace {

bool captionIs(const QPushButton* b, const char* caption) {
    return b->text() == QLatin1String(caption);
}
void setCaption(QPushButton* b, const char* caption) {
    b->setText(QString::fromLatin1(caption));
}

void clearRowCells(Grid* grid, int row, int firstCol, int lastCol) {
    for (int c = firstCol; c <= lastCol; ++c)
        grid->setTextMatrix(row, c, QString());
}

// A new series starts from an empty sheet: old readings, the manual AL and both IOL tables. It is
// a new examination, and the pass runs over the emptied sheet at once, so nothing computed from
// the old series (averages, findings, marks, powers) outlives it, even when the start then fails.
void clearPreviousResults(MainForm& form) {
    for (int r = readings::kFirstRow; r <= readings::kLastRow; ++r)
        clearRowCells(form.fgBR, r, readings::kFirstValueCol, readings::kDataCol);
    form.setALX(QString(), QString());
    form.lbl[4]->setText(QString());
    for (Grid* g : form.fgIOL1)
        for (int r = 1; r < g->rows(); ++r)
            clearRowCells(g, r, 0, 1);
    form.beginExamination();
    form.calcAvgSD();
}

} // namespace

void stopScan(MainForm& form) {
    setCaption(form.cmdStartComm, kCapStartScan);
    form.bComm_Poll = false;
    if (form.MSComm1 && form.MSComm1->isOpen()) form.MSComm1->close();
}

void cmdStartComm_Click(MainForm& form) {
    trapped("cmdStartComm_Click", [&] {
        if (!captionIs(form.cmdStartComm, kCapStartScan)) {
            stopScan(form);
            return;
        }
        setCaption(form.cmdStartComm, kCapStopScan);
        form.bFootSwitch = false;
        form.iReadIdx = 0;
        form.iSelRow = 0;
        if (!captionIs(form.cmdContOnOff, kCapContOff)) clearPreviousResults(form);
        form.iStableCnt = 0;
        setCaption(form.cmdFREEZEDE, kCapDeFreezeStart);
        form.startComm();
    });
}

void cmdFREEZEDE_Click(MainForm& form) {
    trapped("cmdFREEZEDE_Click", [&] {
        form.bComm_Poll = !form.bComm_Poll;
        // Where the toggle alone switches polling back on, a loop that rests while polling is
        // off is told so; the branches that start the loop need no telling.
        if (captionIs(form.cmdFREEZEDE, kCapFreeze)) {
            setCaption(form.cmdFREEZEDE, kCapDeFreezeUser);
            form.resumePolling();
            return;
        }
        setCaption(form.cmdFREEZEDE, kCapFreeze);
        if (captionIs(form.cmdContOnOff, kCapContOff)) {
            form.iSelRow = 0;
        } else {
            const int row = form.fgBR->row();
            form.iSelRow = qint16(row);
            if (!readings::isReadingRow(row)) {
                form.resumePolling();
                return;
            }
            clearRowCells(form.fgBR, row, readings::kFirstValueCol, readings::kDataCol);
            form.lbl[4]->setText(QString());
            // The cleared reading no longer counts: the axial length used becomes the average
            // of those that remain, and the results follow it before the scan resumes.
            form.bAverageToALX = true;
            form.calcAvgSD();
        }
        form.bComm_Poll = true;
        form.bComm_Loop = true;
        form.startComm();
    });
}

void cmdContOnOff_Click(MainForm& form) {
    trapped("cmdContOnOff_Click", [&] {
        if (captionIs(form.cmdContOnOff, kCapContOn)) {
            setCaption(form.cmdContOnOff, kCapContOff);
            form.iSelRow = 0;
        } else {
            setCaption(form.cmdContOnOff, kCapContOn);
        }
    });
}

void cmdAUTOMAN_Click(MainForm& form) {
    trapped("cmdAUTOMAN_Click", [&] {
        setCaption(form.cmdAUTOMAN, captionIs(form.cmdAUTOMAN, kCapAuto) ? kCapManual : kCapAuto);
    });
}

void cmdCommand1_Click(MainForm& form) {
    trapped("cmdCommand1_Click", [&] {
        form.fgBR->setTextMatrix(readings::kFirstRow, readings::kDataCol, sampleTraceText(0));
        form.fgBR->setTextMatrix(readings::kFirstRow + 1, readings::kDataCol, sampleTraceText(1));
    });
}

} // namespace orvi
