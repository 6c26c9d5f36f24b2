#include "calc/checksview.h"

#include "common/numbers.h"
#include "model/formulacomparison.h"
#include "model/mainform.h"

#include <QPalette>
#include <algorithm>
#include <map>

namespace orvi {

namespace {

constexpr int kReadingRows = 10;
constexpr int kSdRow = 12;

// Tints of a text box and frames of a grid cell. Neither is a colour the window uses for a
// meaning of its own (highest, lowest, average row, centre lens).
const QColor kLookAgainTint(255, 226, 150);
const QColor kImplausibleTint(255, 185, 185);
const QColor kLookAgainFrame(230, 150, 0);
const QColor kImplausibleFrame(210, 0, 0);
const QColor kLookAgainText(160, 90, 0);
const QColor kImplausibleText(190, 0, 0);

// Dynamic properties of a tinted text box: what it looked like before, and what it shows now.
const char* const kSavedPalette = "orviChecksPalette";
const char* const kSavedToolTip = "orviChecksToolTip";
const char* const kShownMark = "orviChecksMark";

QString severityWord(CheckSeverity s) {
    return s == CheckSeverity::Implausible ? QStringLiteral("Implausible") : QStringLiteral("Look again");
}

// "Look again: AL OD−OS 0.45 mm > 0.30 (OS 23.10 mm on 05 Dec 2026)"
QString reasonText(const Finding& f) {
    QString text = severityWord(f.severity) + QStringLiteral(": ") + f.text;
    if (!f.detail.isEmpty()) text += QStringLiteral(" (") + f.detail + QLatin1Char(')');
    return text;
}

// All findings of one control or cell, worst severity first.
struct Mark {
    CheckSeverity severity = CheckSeverity::LookAgain;
    QStringList reasons;
    void add(const Finding& f) {
        if (f.severity == CheckSeverity::Implausible) severity = CheckSeverity::Implausible;
        reasons << reasonText(f);
    }
    [[nodiscard]] QString key() const {
        return QString::number(int(severity)) + QLatin1Char('|') + reasons.join(QLatin1Char('\n'));
    }
};

std::vector<QLineEdit*> textBoxes(const MainForm& form) {
    std::vector<QLineEdit*> boxes(form.txtFld.begin(), form.txtFld.end());
    boxes.push_back(form.txtALX);
    return boxes;
}

// Tints one text box, or gives it back its own look when mark is null. Only a change touches
// the widget, so a pass per scanner frame does not repaint what has not changed.
void tintTextBox(QLineEdit* box, const Mark* mark) {
    const QString shown = box->property(kShownMark).toString();
    const QString wanted = mark ? mark->key() : QString();
    if (shown == wanted) return;
    if (!box->property(kSavedPalette).isValid()) {
        box->setProperty(kSavedPalette, QVariant::fromValue(box->palette()));
        box->setProperty(kSavedToolTip, box->toolTip());
    }
    const QPalette own = box->property(kSavedPalette).value<QPalette>();
    const QString ownTip = box->property(kSavedToolTip).toString();
    if (!mark) {
        box->setPalette(own);
        box->setToolTip(ownTip);
        box->setProperty(kSavedPalette, QVariant());
        box->setProperty(kSavedToolTip, QVariant());
        box->setProperty(kShownMark, QVariant());
        return;
    }
    QPalette p = own;
    // Every colour group: the velocity boxes are disabled unless typed in by hand.
    p.setColor(QPalette::Base,
               mark->severity == CheckSeverity::Implausible ? kImplausibleTint : kLookAgainTint);
    box->setPalette(p);
    QString tip = mark->reasons.join(QLatin1Char('\n'));
    if (!ownTip.isEmpty()) tip += QStringLiteral("\n\n") + ownTip;
    box->setToolTip(tip);
    box->setProperty(kShownMark, wanted);
}

void markCell(Grid& grid, int row, int col, const Mark* mark) {
    CellMarker wanted;
    if (mark) {
        wanted.color = mark->severity == CheckSeverity::Implausible ? kImplausibleFrame : kLookAgainFrame;
        wanted.toolTip = mark->reasons.join(QLatin1Char('\n'));
    }
    const CellMarker shown = grid.cellMarker(row, col);
    if (shown.isSet() == wanted.isSet() && shown.color == wanted.color && shown.toolTip == wanted.toolTip)
        return;
    grid.setCellMarker(row, col, wanted);
}

void showLine(QLabel* line, const std::vector<Finding>& findings) {
    if (!line) return;
    QStringList tips;
    bool implausible = false;
    for (const Finding& f : findings) {
        tips << reasonText(f);
        implausible = implausible || f.severity == CheckSeverity::Implausible;
    }
    QPalette p = line->palette();
    p.setColor(QPalette::WindowText, implausible ? kImplausibleText : kLookAgainText);
    line->setPalette(p);
    line->setText(checksLine(findings));
    line->setToolTip(tips.join(QLatin1Char('\n')));
}

} // namespace

CheckInputs checkInputsFrom(const MainForm& form, double axialLengthEntered) {
    CheckInputs in;
    auto number = [](const QLineEdit* e) { return e ? mGet_Double(e->text()) : 0.0; };
    in.k1 = number(form.txtFld[3]);
    in.k2 = number(form.txtFld[4]);
    // The same two-decimal value the pass computed with.
    in.axialLength = mGet_Double(format2(axialLengthEntered));
    if (in.axialLength == 0) in.axialLength = number(form.txtALX);
    in.eyeType = form.cmbFld[2] ? form.cmbFld[2]->currentText() : QString();
    in.averageVelocity = number(form.txtFld[9]);
    if (form.cmdEye)
        in.eye =
            form.cmdEye->text().contains(QLatin1String("OS")) ? QStringLiteral("OS") : QStringLiteral("OD");
    in.pcPower = form.lbl[8] ? mGet_Double(form.lbl[8]->text()) : 0.0;
    in.formula = form.cmbFld[5] ? form.cmbFld[5]->currentText() : QString();
    in.pcAConst = number(form.txtFld[10]);
    in.otherEye = form.otherEye;
    if (form.fgBR) {
        ReadingsView view;
        for (int r = 0; r < kReadingRows; ++r)
            for (int c = 0; c < 4; ++c)
                view.cells[size_t(r)][size_t(c)] = form.fgBR->textMatrix(r + 1, c + 1);
        view.sdAl = form.fgBR->textMatrix(kSdRow, 4);
        in.readings = view;
    }
    // The comparison of the same pass; the lens whose formulas lie furthest apart counts.
    for (const FormulaComparisonLens& lens : formulaComparison(form))
        if (!lens.spread.isEmpty())
            in.formulaSpread = std::max(in.formulaSpread.value_or(0.0), mGet_Double(lens.spread));
    return in;
}

void showChecks(MainForm& form, const std::vector<Finding>& findings) {
    // The pass runs on every scanner frame, and the findings seldom change between two frames:
    // when they are those already shown, every mark is already right.
    QString signature;
    for (const Finding& f : findings) {
        signature += QString::number(int(f.severity)) + QLatin1Char('|') + f.text;
        signature += QLatin1Char('|') + f.detail;
        for (const CheckTarget& t : f.targets)
            signature += QStringLiteral("|%1,%2,%3").arg(t.control).arg(t.row).arg(t.col);
        signature += QLatin1Char('\n');
    }
    if (form.lblChecks) {
        const QVariant shown = form.lblChecks->property(kShownMark);
        if (shown.isValid() && shown.toString() == signature) return;
        form.lblChecks->setProperty(kShownMark, signature);
    }
    std::map<QString, Mark> boxes;
    std::map<std::pair<int, int>, Mark> cells;
    for (const Finding& f : findings)
        for (const CheckTarget& t : f.targets) {
            if (t.row >= 0)
                cells[{t.row, t.col}].add(f);
            else
                boxes[t.control].add(f);
        }
    for (QLineEdit* box : textBoxes(form)) {
        if (!box) continue;
        const auto it = boxes.find(box->objectName());
        tintTextBox(box, it == boxes.end() ? nullptr : &it->second);
    }
    if (Grid* g = form.fgBR) {
        for (int r = 1; r < g->rows(); ++r)
            for (int c = 0; c < g->cols(); ++c) {
                const auto it = cells.find({r, c});
                markCell(*g, r, c, it == cells.end() ? nullptr : &it->second);
            }
    }
    showLine(form.lblChecks, findings);
}

void refreshChecks(MainForm& form, double axialLengthEntered) {
    showChecks(form, runChecks(checkInputsFrom(form, axialLengthEntered)));
}

void installChecks(MainForm& form) {
    MainForm* f = &form;
    form.hooks.afterCalcAvgSD = [f](double axialLengthEntered) { refreshChecks(*f, axialLengthEntered); };
    // The eye switch empties the readings and entries but runs no pass; findings about values
    // that are gone must go with them.
    if (form.cmdEye)
        QObject::connect(form.cmdEye, &QPushButton::clicked, form.root,
                         [f] { refreshChecks(*f, f->txtALX ? mGet_Double(f->txtALX->text()) : 0.0); });
}

} // namespace orvi
