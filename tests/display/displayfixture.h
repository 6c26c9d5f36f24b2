#pragma once
// The window model with the display installed, a recording UI and counting hooks; and the same
// with the real recalculation pass and scan control wired in, where the parts meet.
#include <QString>
#include <ostream>

// Readable QString values in failure messages (declared before GoogleTest's printers).
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

#include "calc/calcwiring.h"
#include "display/displaywiring.h"
#include "link/scancontrol.h"
#include "model/mainform.h"
#include "support/recordingui.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <ostream>
#include <utility>

namespace orvi::test {

class DisplayFixture : public ::testing::Test {
  protected:
    DisplayFixture() {
        installDisplay(form);
        form.hooks.calcAvgSD = [this] { ++passes; };
        form.hooks.stopScan = [this] { ++stops; };
        form.hooks.freezeClick = [this] { ++freezes; };
        form.cmbFld[2]->setCurrentText(QStringLiteral("Dense Cat"));
        form.lblStatus->setText(QStringLiteral("COMM Open"));
    }

    // A trace with quiet samples of the given level and peaks at the given positions.
    void setTrace(std::initializer_list<std::pair<int, int>> peaks, int base = 100) {
        form.bytTrace.fill(quint8(base));
        for (const auto& [pos, amp] : peaks)
            form.bytTrace[size_t(pos)] = quint8(amp);
    }
    void setPhakicTrace(int retina = 300) { setTrace({{40, 230}, {100, 220}, {retina, 250}}); }

    [[nodiscard]] QString cell(int r, int c) const { return form.fgBR->textMatrix(r, c); }
    [[nodiscard]] QImage screen() { return form.Picture1->image(); }

    RecordingUi ui;
    MainForm form{MainForm::GridKind::Memory};
    int passes = 0, stops = 0, freezes = 0;
};

// The real recalculation pass, the real stop and Freeze actions of scan control; only the
// exchange with the scanner is left out (its start is counted), since frames are fed directly.
class WiredFixture : public DisplayFixture {
  protected:
    WiredFixture() {
        installCalc(form);
        const auto pass = form.hooks.calcAvgSD;
        form.hooks.calcAvgSD = [this, pass] {
            ++passes;
            pass();
        };
        form.hooks.stopScan = [this] {
            ++stops;
            stopScan(form);
        };
        form.hooks.freezeClick = [this] {
            ++freezes;
            cmdFREEZEDE_Click(form);
        };
        form.hooks.startComm = [this] { ++starts; };
        // The pass works only once the port has been opened, as it is for any scan.
        form.bPortOpened = true;
    }
    int starts = 0;
};

} // namespace orvi::test
