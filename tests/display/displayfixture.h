#pragma once
// The window model with the display installed, a recording UI and counting hooks.
#include "model/mainform.h"
#include "display/displaywiring.h"
#include "support/recordingui.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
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

} // namespace orvi::test
