#include "display/selection.h"

#include "common/trap.h"
#include "common/uiservices.h"
#include "display/dispchart.h"
#include "model/mainform.h"
#include "model/readingsgridlayout.h"

#include <QSignalBlocker>

namespace orvi {

namespace {

struct VelocityRow {
    const char* eyeType;
    const char* vitreous;
    const char* lens;
    const char* average;
};

// Vitreous, lens and whole-eye average velocities by lens state; only the average turns echo
// times into distances.
constexpr VelocityRow kVelocities[] = {
    {"Normal", "1532", "1641", "1548"},
    {"Mid Cataract", "1532", "1639", "1547"},
    {"Moderate Cat", "1532", "1629", "1546"},
    {"Dense Cat", "1532", "1619", "1544"},
    {"Aphakic", "1532", "0", "1532"},
    {"Pseudo(PMMA)", "1532", "2718", "1689"},
    {"Pseudo(Silicon)", "1532", "1486", "1527"},
    {"Pseudo(Acrylic)", "1532", "2200", "1621"},
};

void applyEyeType(MainForm& form) {
    trapped("cmbFld_Click", [&] {
        for (int i = 7; i <= 9; ++i)
            form.txtFld[size_t(i)]->setEnabled(false);
        const std::optional<EyeVelocities> v = velocitiesFor(form.cmbFld[2]->currentText());
        const EyeVelocities values = v.value_or(EyeVelocities{});
        form.txtFld[7]->setText(values.vitreous);
        form.txtFld[8]->setText(values.lens);
        form.txtFld[9]->setText(values.average);
        if (values.manual)
            for (int i = 7; i <= 9; ++i)
                form.txtFld[size_t(i)]->setEnabled(true);
    });
}

// Selects text in a list; a selection that does not change the index still applies, as a
// selection by the user would.
bool selectText(QComboBox* box, const QString& text) {
    const int before = box->currentIndex();
    box->setCurrentText(text);
    return box->currentIndex() != before;
}

// The grid's current cell goes back to the first reading, as on a fresh sheet, so no row of the
// first eye stays highlighted. Moving it is no choice of the operator's: it chooses no axial length.
// The middle rows of the two result tables lose their highlight: the tables are empty now.
void unmarkResultTables(MainForm& form) {
    const CellStyle plain;
    constexpr int kMiddleRow = 5;
    for (Grid* g : form.fgIOL1) {
        g->setCellBackColor(kMiddleRow, 0, kMiddleRow, 1, plain.back);
        g->setCellForeColor(kMiddleRow, 0, kMiddleRow, 1, plain.fore);
    }
}

void returnToFirstReading(Grid& grid) {
    auto chosen = std::move(grid.afterRowColChange);
    grid.afterRowColChange = nullptr;
    grid.setCurrent(readings::kFirstRow, readings::kFirstValueCol);
    grid.afterRowColChange = std::move(chosen);
}

} // namespace

std::optional<EyeVelocities> velocitiesFor(const QString& eyeType) {
    for (const VelocityRow& r : kVelocities)
        if (eyeType == QLatin1String(r.eyeType))
            return EyeVelocities{QString::fromLatin1(r.vitreous), QString::fromLatin1(r.lens),
                                 QString::fromLatin1(r.average), false};
    if (eyeType == QLatin1String("Manual")) return EyeVelocities{QString(), QString(), QString(), true};
    return std::nullopt;
}

void cmbFld_Click(MainForm& form, int index) {
    if (index == 2)
        applyEyeType(form);
    else if (index == 5)
        trapped("cmbFld_Click", [&] { form.calcAvgSD(); });
}

void cmdEye_Click(MainForm& form) {
    bool switched = false;
    trapped("cmdEye_Click", [&] {
        if (ui().messageBox(QString::fromLatin1(kEyeSwitchQuestion), QString(), MsgButtons::OkCancel) !=
            MsgResult::Ok)
            return;
        switched = true;
        form.cmdEye->setText(form.cmdEye->text() == QLatin1String("&Right(OD)")
                                 ? QStringLiteral("&Left(OS)")
                                 : QStringLiteral("&Right(OD)"));
        for (int i : {3, 4, 6, 10, 11, 12, 13, 14, 15})
            form.txtFld[size_t(i)]->clear();
        // The emptied desired refraction computes as 0, so the power rows are emmetropic; an
        // "Ammetropia IOL :" left over from the first eye would mislabel the second eye's power.
        for (int i : {19, 24})
            form.lblName[size_t(i)]->setText(QStringLiteral("Emmetropia IOL :"));
        // The second eye has no axial length yet: the box is empty, as at the start of a series.
        form.setALX(QString(), QString());
        // The first eye's readings go before anything can run the pass: a pass over them would
        // carry their average axial length back into txtALX. Their stored traces go with them, and
        // so does the label of the reading last reviewed: nothing of the first eye stays visible
        // or can be reviewed under the second eye's name.
        for (int r = readings::kFirstRow; r <= readings::kLastRow; ++r)
            for (int c = readings::kFirstValueCol; c <= readings::kDataCol; ++c)
                form.fgBR->setTextMatrix(r, c, QString());
        form.lbl[4]->setText(QString());
        returnToFirstReading(*form.fgBR);
        unmarkResultTables(form);
        form.beginExamination();
        if (!selectText(form.cmbFld[2], QStringLiteral("Dense Cat"))) applyEyeType(form);
        {
            // The pass runs once below, whichever formula was shown before.
            const QSignalBlocker quiet(form.cmbFld[5]);
            selectText(form.cmbFld[5], QStringLiteral("REGRESSION EMM/AMMETROPIA"));
        }
        form.fgIOL1[0]->setText(QString());
        form.fgIOL1[1]->setText(QString());
    });
    // Nothing of the first eye may remain: the averages, powers and tables are recomputed from
    // the emptied sheet, which leaves txtALX empty and every result at its reset text.
    if (switched) trapped("cmdEye_Click", [&] { form.calcAvgSD(); });
    // The chart last: it is drawn empty, with the axial length caption the pass left.
    if (switched) clearChart(form);
}

void cmdSex_Click(MainForm& form) {
    trapped("cmdSex_Click", [&] {
        form.cmdSex->setText(form.cmdSex->text() == QLatin1String("Ma&le") ? QStringLiteral("Fema&le")
                                                                           : QStringLiteral("Ma&le"));
    });
}

void cmdIMMCONTAC_Click(MainForm& form) {
    trapped("cmdIMMCONTAC_Click", [&] {
        form.cmdIMMCONTAC->setText(form.cmdIMMCONTAC->text() == QLatin1String("Immersion &ON")
                                       ? QStringLiteral("Contact &ON")
                                       : QStringLiteral("Immersion &ON"));
    });
}

} // namespace orvi
