#include "calc/calcpass.h"

#include "calc/biometry.h"
#include "common/errorreport.h"
#include "common/numbers.h"
#include "common/validate.h"
#include "model/chosenlens.h"
#include "model/formulacomparison.h"
#include "model/mainform.h"
#include "model/readingsgridlayout.h"

#include <QPalette>
#include <QSet>
#include <QStringList>
#include <map>
#include <tuple>
#include <vector>

namespace orvi {
namespace {

using readings::kAvgRow;
using readings::kSdRow;
constexpr int kFirstReadingRow = readings::kFirstRow;
constexpr int kLastReadingRow = readings::kLastRow;
constexpr int kAlColumn = readings::kAlCol;
constexpr int kCentreTableRow = 5;
const QColor kAverageRowColor(248, 98, 7);
constexpr quint32 kCentreBack = 0xFF0000; // blue, as the window stores colours
constexpr quint32 kCentreFore = 0xFFFFFF; // white

void setCaption(QLabel* label, const QString& text) {
    if (label) label->setText(text);
}

QString textOf(const QLabel* label) {
    return label ? label->text() : QString();
}
QString textOf(const QLineEdit* edit) {
    return edit ? edit->text() : QString();
}

// What the pass shows, gathered as it is worked out and written once: a caption or a result cell
// that comes out as it stood is never touched, and one that changes changes once, not first to
// its reset look and then back. Reads during the pass see what was gathered.
class ResultWrites {
  public:
    void caption(QLabel* label, const QString& text) {
        if (label) m_captions[label] = text;
    }
    [[nodiscard]] QString captionOf(QLabel* label) const {
        const auto it = m_captions.find(label);
        return it != m_captions.end() ? it->second : textOf(label);
    }
    void cell(Grid* grid, int row, int col, const QString& text) {
        if (grid) m_cells[{grid, row, col}] = text;
    }
    // Before anything that lets the window show itself (an error report) and at the end.
    void flush() {
        for (const auto& [label, text] : m_captions)
            if (label->text() != text) label->setText(text);
        for (const auto& [at, text] : m_cells) {
            const auto& [grid, row, col] = at;
            if (grid->textMatrix(row, col) != text) grid->setTextMatrix(row, col, text);
        }
        m_captions.clear();
        m_cells.clear();
    }

  private:
    std::map<QLabel*, QString> m_captions;
    std::map<std::tuple<Grid*, int, int>, QString> m_cells;
};

// A formula that fails for an eye fails again on every frame of a scan. Its report is shown
// once; it is shown again only when an input of the calculation changes (an entry field, the
// formula, an axial length the operator chose) or a new scan starts. The axial length that the
// frames of a scan carry into txtALX is the scan's own and does not count as a change.
class PassErrorMemory final : public QObject {
  public:
    explicit PassErrorMemory(QObject* parent) : QObject(parent) { setObjectName(name()); }
    static QString name() { return QStringLiteral("orviPassErrorMemory"); }

    static PassErrorMemory* of(MainForm& form) {
        if (!form.root) return nullptr;
        auto* m = form.root->findChild<PassErrorMemory*>(name(), Qt::FindDirectChildrenOnly);
        return m ? m : new PassErrorMemory(form.root);
    }

    QString inputs;       // the entries of the calculation and the scan, as last seen
    double shownAl = 0.0; // the axial length txtALX held when the last pass ended
    QSet<QString> shown;  // reports shown since, by lens and text
};

QString number(double v) {
    return QString::number(v, 'g', 17);
}

// Called once the entries have their two-decimal form (steps 4 and 5), so a field that the pass
// merely reformats does not count as changed.
void armErrorReports(MainForm& form) {
    PassErrorMemory* m = PassErrorMemory::of(form);
    if (!m) return;
    const QStringList entries = {number(mGet_Double(textOf(form.txtFld[3]))),
                                 number(mGet_Double(textOf(form.txtFld[4]))),
                                 number(mGet_Double(textOf(form.txtFld[6]))),
                                 number(mGet_Double(textOf(form.txtFld[10]))),
                                 number(mGet_Double(textOf(form.txtFld[11]))),
                                 number(mGet_Double(textOf(form.txtFld[14]))),
                                 number(mGet_Double(textOf(form.txtFld[15]))),
                                 chosenLens(form, 0).model,
                                 chosenLens(form, 1).model,
                                 form.cmbFld[5] ? form.cmbFld[5]->currentText().trimmed() : QString(),
                                 QString::number(form.iScanStarts)};
    const QString inputs = entries.join(QLatin1Char('|'));
    const bool alChosen = !form.bFramePass && mGet_Double(textOf(form.txtALX)) != m->shownAl;
    if (inputs != m->inputs || alChosen) m->shown.clear();
    m->inputs = inputs;
}

void rememberShownAl(MainForm& form) {
    if (PassErrorMemory* m = PassErrorMemory::of(form)) m->shownAl = mGet_Double(textOf(form.txtALX));
}

void reportPassError(MainForm& form, ResultWrites& out, LensKind lens, const QString& description) {
    PassErrorMemory* m = PassErrorMemory::of(form);
    const QString key = QString::number(int(lens)) + QLatin1Char('|') + description;
    if (m && m->shown.contains(key)) return;
    if (m) m->shown.insert(key);
    out.flush(); // the window behind the report shows the results as far as they go
    reportError(description, QStringLiteral("frmPatn"), QStringLiteral("CalcAvgSD"), 0);
}

// Steps 2 and 3: every result back to its designed empty look before anything is computed, so a
// result that cannot be computed this time never shows a stale value.
void resetResults(MainForm& form, ResultWrites& out) {
    for (size_t i = 0; i < form.lbl.size(); ++i)
        // lbl(4) is the selected reading's AL, owned by the readings grid; lbl(11) is the clock,
        // which refreshes once a second and must not blink "00.00" on every frame of a scan.
        if (i != 4 && i != 11) out.caption(form.lbl[i], QStringLiteral("00.00"));
    for (QLabel* l : form.lblFld)
        out.caption(l, QStringLiteral("00.00"));
    for (Grid* g : form.fgIOL1) {
        if (!g) continue;
        for (int r = 1; r < g->rows(); ++r) {
            out.cell(g, r, 0, QString());
            out.cell(g, r, 1, QString());
        }
    }
    formulaComparison(form).clear();
}

// Step 6: the K average in dioptres, kept as the text of the hidden lbl(5).
void showAverageK(MainForm& form, ResultWrites& out) {
    const double k = averageK(mGet_Double(textOf(form.txtFld[3])), mGet_Double(textOf(form.txtFld[4])));
    out.caption(form.lbl[5], format2(k));
}

// Step 7: readings are rewritten with two decimals first, so the average and deviation are
// those of the values the operator sees.
void fillStatistics(Grid& grid) {
    for (int col = readings::kFirstValueCol; col <= readings::kLastValueCol; ++col) {
        std::vector<double> displayed;
        for (int row = kFirstReadingRow; row <= kLastReadingRow; ++row) {
            const double v = mGet_Double(grid.textMatrix(row, col));
            if (!(v > 0)) continue;
            grid.setTextMatrix(row, col, format2(v));
            displayed.push_back(mGet_Double(grid.textMatrix(row, col)));
        }
        const ColumnStats s = columnStats(displayed);
        grid.setTextMatrix(kAvgRow, col, format2(roundHalfEven2(s.avg)));
        grid.setTextMatrix(kSdRow, col, format2(roundHalfEven2(s.sd)));
    }
}

struct LensControls {
    LensKind kind;
    QLabel* emmetropia; // regression: Pemm
    QLabel* factor;     // regression: CR
    QLabel* power;
    Grid* table;
};

void fillTable(Grid& grid, ResultWrites& out, const std::vector<TableRow>& rows) {
    for (size_t i = 0; i < rows.size(); ++i) {
        out.cell(&grid, int(i) + 1, 0, format2(rows[i].power));
        out.cell(&grid, int(i) + 1, 1, format2(rows[i].refraction));
    }
    grid.setCellBackColor(kCentreTableRow, 0, kCentreTableRow, 1, colorFromBgr(kCentreBack));
    grid.setCellForeColor(kCentreTableRow, 0, kCentreTableRow, 1, colorFromBgr(kCentreFore));
}

// One lens: nothing is written unless the formula and its whole table could be worked out, so a
// failed lens keeps the reset texts rather than half a result.
void computeLensInto(MainForm& form, ResultWrites& out, Formula formula, const LensControls& c,
                     const EyeInputs& eye, const LensConstants& constants) {
    const LensOutcome outcome = computeLens(formula, c.kind, eye, constants);
    if (!outcome.ok()) {
        reportPassError(form, out, c.kind, outcome.error);
        return;
    }
    const LensPower& lp = *outcome.power;
    const int tableRows = c.table ? c.table->rows() - 1 : 0;
    const TableOutcome table = buildIolTable(lp.P, lp.REF, tableRows);
    if (!table.ok()) {
        reportPassError(form, out, c.kind, table.error);
        return;
    }
    if (formula == Formula::Regression) {
        out.caption(c.emmetropia, format2(lp.Pemm));
        out.caption(c.factor, shortestText(lp.CR));
    }
    out.caption(c.power, format2(lp.P));
    if (c.table) fillTable(*c.table, out, table.rows);
}

// The constants of one lens as its frame holds them: the A-constant box for the four older
// formulas, the ACD-constant box as Hoffer Q's pACD, and a0, a1, a2 of the catalogue lens chosen
// for that side (else Haigis derives them from the A-constant).
LensConstants lensConstantsOf(MainForm& form, LensKind kind) {
    const bool pc = kind == LensKind::PC;
    const ChosenLens chosen = chosenLens(form, pc ? 0 : 1);
    LensConstants c;
    c.A = mGet_Double(textOf(form.txtFld[pc ? 10 : 15]));
    c.pACD = mGet_Double(textOf(form.txtFld[pc ? 11 : 14]));
    if (chosen.hasHaigis) c.haigis = HaigisConstants{chosen.a0, chosen.a1, chosen.a2};
    return c;
}

// The measured anterior chamber depth: the chosen reading's while the axial length is that
// reading's, else the average of the ACD readings.
double measuredAcd(const MainForm& form) {
    const Grid* g = form.fgBR;
    if (!g) return 0.0;
    for (int row = kFirstReadingRow; row <= kLastReadingRow; ++row) {
        if (form.sALXSource != readingALXSource(row)) continue;
        const double chosen = mGet_Double(g->textMatrix(row, readings::kAcdCol));
        if (chosen > 0) return chosen;
    }
    return mGet_Double(g->textMatrix(kAvgRow, readings::kAcdCol));
}

FormulaComparisonLens comparisonTexts(const char* lens, const Comparison& c) {
    FormulaComparisonLens out;
    out.lens = QString::fromLatin1(lens);
    for (const ComparisonRow& r : c.rows) {
        FormulaComparisonLine l;
        l.formula = formulaName(r.formula);
        l.inUse = r.inUse;
        l.error = r.error;
        if (r.ok()) {
            l.power = format2(r.power);
            l.below = format2(r.below);
            l.above = format2(r.above);
            // A trial lens where the formula's equations fail shows no refraction.
            l.refBelow = r.refBelow ? format2(*r.refBelow) : QString();
            l.refAbove = r.refAbove ? format2(*r.refAbove) : QString();
        }
        out.lines.push_back(l);
    }
    if (c.spread) out.spread = format2(*c.spread);
    out.disagrees = c.disagrees();
    return out;
}

// Step 8: aphakic powers, adjustment and the IOL powers of the chosen formula, with the axial
// length of txtALX as read (for the formulas that take it as entered) and with two decimals.
void computeIol(MainForm& form, ResultWrites& out, double rawAxialLength) {
    const double AL = mGet_Double(format2(rawAxialLength));
    const double K = mGet_Double(out.captionOf(form.lbl[5]));
    if (!(AL > 0 && K > 0)) return;

    const AphakicPowers aphakic = aphakicPowers(AL, K);
    out.caption(form.lbl[1], format2(aphakic.spectacle));
    out.caption(form.lbl[2], format2(aphakic.spectacle));
    out.caption(form.lblFld[0], format2(aphakic.contact));
    out.caption(form.lblFld[1], format2(aphakic.contact));
    out.caption(form.lbl[6], format2(aConstantAdjustment(AL)));

    // Without a PC-IOL constant neither lens is computed, the AC-IOL included.
    const double aPc = mGet_Double(textOf(form.txtFld[10]));
    if (!(aPc > 0)) return;
    const QString name = form.cmbFld[5] ? form.cmbFld[5]->currentText().trimmed() : QString();
    const std::optional<Formula> formula = formulaFromName(name);

    EyeInputs eye;
    eye.AL = AL;
    eye.L = rawAxialLength;
    eye.K = K;
    eye.DR = mGet_Double(textOf(form.txtFld[6]));
    eye.K1 = classifyK(mGet_Double(textOf(form.txtFld[3]))).dioptres;
    eye.K2 = classifyK(mGet_Double(textOf(form.txtFld[4]))).dioptres;
    eye.ACD = measuredAcd(form);

    const double aAc = mGet_Double(textOf(form.txtFld[15]));
    const LensConstants pc = lensConstantsOf(form, LensKind::PC);
    const LensConstants ac = lensConstantsOf(form, LensKind::AC);
    // Every formula side by side for the lenses the window computes, whichever is chosen.
    formulaComparison(form).push_back(
        comparisonTexts("PC-IOL", compareFormulas(LensKind::PC, eye, pc, formula)));
    if (aAc > 0)
        formulaComparison(form).push_back(
            comparisonTexts("AC-IOL", compareFormulas(LensKind::AC, eye, ac, formula)));
    if (!formula) return;

    computeLensInto(form, out, *formula,
                    {LensKind::PC, form.lbl[0], form.lbl[7], form.lbl[8], form.fgIOL1[0]}, eye, pc);
    if (aAc > 0)
        computeLensInto(form, out, *formula,
                        {LensKind::AC, form.lbl[3], form.lbl[9], form.lbl[10], form.fgIOL1[1]}, eye, ac);
}

QColor foreColorOf(const QLabel* label, const QColor& fallback) {
    return label ? label->palette().color(QPalette::WindowText) : fallback;
}

// Step 9: the colours are those of the legend labels beside the grid, read each time.
// Each row gets its final look in one go: a marked row is never first set back to black.
void markHighLow(MainForm& form, Grid& grid) {
    const int lastCol = grid.cols() - 1;
    std::vector<double> al;
    for (int row = kFirstReadingRow; row <= kLastReadingRow; ++row)
        al.push_back(mGet_Double(grid.textMatrix(row, kAlColumn)));
    const HighLow hl = findHighLow(al);
    for (int row = kFirstReadingRow; row <= kLastReadingRow; ++row) {
        const int index = row - kFirstReadingRow;
        // The lowest marking wins, so a single reading (or equal readings) shows as lowest.
        QColor color = Qt::black;
        if (index == hl.lowest)
            color = foreColorOf(form.lblL, QColor(21, 106, 15));
        else if (index == hl.highest)
            color = foreColorOf(form.lblH, QColor(171, 16, 44));
        grid.setCellForeColor(row, 0, row, lastCol, color);
        grid.setCellFontBold(row, 0, row, lastCol, index == hl.lowest || index == hl.highest);
    }
}

// Step 10.
void markAverageRow(Grid& grid) {
    const int avgRow = grid.rows() - 2;
    grid.setCellForeColor(avgRow, 0, avgRow, grid.cols() - 1, kAverageRowColor);
    grid.setCellFontBold(avgRow, 0, avgRow, grid.cols() - 1, true);
}

// A reading was captured, edited or cleared: the box takes the readings' new average. With no
// axial length left among the readings the box is emptied, unless it holds one the operator
// entered, which the readings never gave.
void takeAverageAl(MainForm& form, Grid& grid) {
    const QString source = averageALXSource(grid);
    if (!source.isEmpty())
        form.setALX(formatPattern00(mGet_Double(grid.textMatrix(kAvgRow, kAlColumn))), source);
    else if (form.sALXSource != QLatin1String(kALXEntered))
        form.setALX(QString(), QString());
}

// The power rows say what the power was computed for. Binkhorst II computes for emmetropia
// whatever the desired refraction; the other formulas for the desired refraction.
void showPowerCaptions(MainForm& form, ResultWrites& out) {
    const QString name = form.cmbFld[5] ? form.cmbFld[5]->currentText().trimmed() : QString();
    const bool forEmmetropia = formulaFromName(name) == Formula::BinkhorstII;
    const bool ammetropia = !forEmmetropia && mGet_Double(textOf(form.txtFld[6])) != 0;
    const QString caption = QString::fromLatin1(ammetropia ? kAmmetropiaCaption : kEmmetropiaCaption);
    out.caption(form.lblName[19], caption);
    out.caption(form.lblName[24], caption);
}

bool inRange(int index, int first, int last) {
    return index >= first && index <= last;
}

} // namespace

void CalcAvgSD(MainForm& form) {
    // The pass runs from start-up: an axial length measured elsewhere and typed in computes at
    // once, without a scan. Nothing is computed until K1, K2 and an axial length are there.
    ResultWrites out;
    resetResults(form, out);
    Calc_K(form);

    // The axial length is the one the box holds, shown with two decimals; the formulas that
    // work with it as entered take it from here. An empty box stays empty: "0.00" there would
    // read as an axial length that nobody measured or typed.
    double axialLength = mGet_Double(textOf(form.txtALX));
    if (!textOf(form.txtALX).trimmed().isEmpty()) form.setALX(format2(axialLength), form.sALXSource);
    armErrorReports(form);

    showAverageK(form, out);
    if (form.fgBR) fillStatistics(*form.fgBR);
    // Only changed readings put their new average in the box, before the formulas use it. A
    // change of any other entry computes with the axial length the box holds and leaves it.
    if (form.bAverageToALX && form.fgBR) {
        takeAverageAl(form, *form.fgBR);
        axialLength = mGet_Double(textOf(form.txtALX));
    }
    form.bAverageToALX = false;
    computeIol(form, out, axialLength);
    showPowerCaptions(form, out);
    out.flush();
    if (form.fgBR) {
        markHighLow(form, *form.fgBR);
        markAverageRow(*form.fgBR);
    }
    rememberShownAl(form);
    form.afterCalcAvgSD(axialLength);
}

void Calc_K(MainForm& form) {
    QLineEdit* f1 = form.txtFld[3];
    QLineEdit* f2 = form.txtFld[4];
    if (!f1 || !f2) return;
    const double k1 = mGet_Double(f1->text());
    const double k2 = mGet_Double(f2->text());
    const KeratometryClass c1 = classifyK(k1);
    const KeratometryClass c2 = classifyK(k2);
    // Each unit label says what its own entry was read as, so a K typed in dioptres never
    // stands beside "mm" while the other K is still missing; an empty entry has no unit.
    setCaption(form.lblUnit[0], k1 > 0 ? c1.unit : QString());
    setCaption(form.lblUnit[1], k2 > 0 ? c2.unit : QString());
    if (!(k1 > 0 && k2 > 0)) return;
    setEditText(f1, format2(c1.value));
    setEditText(f2, format2(c2.value));
}

void Calc_IOLConst(MainForm& form) {
    struct LensFields {
        int a, acd, sf;
        double low, high;
    };
    // The accepted A-constants differ between posterior- and anterior-chamber lenses.
    const LensFields lenses[] = {{10, 11, 12, 100.0, 130.0}, {15, 14, 13, 110.0, 120.0}};
    for (int side = 0; side < 2; ++side) {
        const LensFields& l = lenses[side];
        QLineEdit* a = form.txtFld[size_t(l.a)];
        QLineEdit* acd = form.txtFld[size_t(l.acd)];
        QLineEdit* sf = form.txtFld[size_t(l.sf)];
        if (!a || !acd || !sf) continue;
        const double A = mGet_Double(a->text());
        // Leaving a box without a new A-constant keeps the constants beside it as they are: a
        // pACD or surgeon factor typed by hand, or filled in from the catalogue, is never
        // replaced by one derived from an A-constant that did not change. Boxes emptied since
        // (the eye switch empties them) hold nothing to keep.
        double& setFor = constantsSetForA(form, side);
        const bool nothingBeside = acd->text().trimmed().isEmpty() && sf->text().trimmed().isEmpty();
        if (A == setFor && !nothingBeside) continue;
        if (A >= l.low && A <= l.high) {
            sf->setText(shortestText(roundHalfEven2(0.5663 * A - 65.6)));
            acd->setText(shortestText(roundHalfEven2(0.58357 * A - 63.896)));
        } else {
            a->clear();
            acd->clear();
            sf->clear();
        }
        setFor = mGet_Double(a->text());
    }
}

void applyRefractionRule(MainForm& form) {
    QLineEdit* field = form.txtFld[6];
    if (!field) return;
    const double v = mGet_Double(field->text());
    bool ammetropia = v != 0 && v >= -9.99 && v <= 9.99;
    if (!(v >= -9.99 && v <= 9.99)) field->setText(QStringLiteral("0"));
    field->setText(format2(mGet_Double(field->text())));
    // A refraction too small to show (-0.001) is computed as 0, so its caption must say so.
    if (mGet_Double(field->text()) == 0) ammetropia = false;
    const QString caption = QString::fromLatin1(ammetropia ? kAmmetropiaCaption : kEmmetropiaCaption);
    setCaption(form.lblName[19], caption);
    setCaption(form.lblName[24], caption);
}

int txtFld_KeyPress(MainForm& form, int index, int keyAscii) {
    if (!inRange(index, 0, int(form.txtFld.size()) - 1) || !form.txtFld[size_t(index)]) return keyAscii;
    QLineEdit* field = form.txtFld[size_t(index)];
    if (index == 3 || index == 4) return numberBoxKey(form, *field, textBoxState(*field), keyAscii);
    // The "E" marker stands beside the constant of each lens that was typed in last.
    if (inRange(index, 10, 15)) {
        const int first = index <= 12 ? 0 : 3;
        QLabel* mine = form.Label10[size_t(index - 10)];
        if (mine && mine->isHidden()) {
            for (int i = first; i < first + 3; ++i)
                if (form.Label10[size_t(i)]) form.Label10[size_t(i)]->hide();
            mine->show();
        }
    }
    return keyAscii;
}

TextBoxState textBoxState(const QLineEdit& box) {
    TextBoxState s;
    s.text = box.text();
    s.tag = box.property("Tag").toString();
    s.maxLength = box.maxLength();
    s.selLength = int(box.selectedText().size());
    s.selStart = box.hasSelectedText() ? box.selectionStart() : box.cursorPosition();
    return s;
}

int numberBoxKey(const MainForm& form, const QLineEdit& box, const TextBoxState& state, int keyAscii) {
    if (&box == form.txtALX) return distanceKey(state, keyAscii);
    if (&box == form.txtFld[3] || &box == form.txtFld[4]) {
        bool allowDecimal = true;
        int decimals = 2;
        return mValidateNo(state, keyAscii, allowDecimal, decimals);
    }
    return keyAscii;
}

int txtALX_KeyPress(MainForm& form, int keyAscii) {
    return form.txtALX ? numberBoxKey(form, *form.txtALX, textBoxState(*form.txtALX), keyAscii) : keyAscii;
}

void txtFld_GotFocus(MainForm& form, int index) {
    if (inRange(index, 0, int(form.txtFld.size()) - 1) && form.txtFld[size_t(index)])
        form.txtFld[size_t(index)]->selectAll();
}

void txtFld_Validate(MainForm& form, int index) {
    if (index == 6)
        applyRefractionRule(form);
    else if (index == 10 || index == 11 || index == 14 || index == 15)
        Calc_IOLConst(form);
    CalcAvgSD(form);
}

void txtALX_Validate(MainForm& form) {
    // What the operator typed becomes the axial length used; leaving the box untouched keeps the
    // one it holds, and where it came from.
    if (form.txtALX && form.txtALX->isModified()) {
        const double v = mGet_Double(form.txtALX->text());
        const bool given = !form.txtALX->text().trimmed().isEmpty();
        form.setALX(given ? format2(v) : QString(), v > 0 ? QString::fromLatin1(kALXEntered) : QString());
        form.txtALX->setModified(false);
    }
    CalcAvgSD(form);
}

} // namespace orvi
