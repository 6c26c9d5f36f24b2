/*
 * Shows, in a window of its own, how each formula's IOL power compares for up to two lenses of the
 * form. Each refresh asks formulaComparison for the current form and fills one bold header, one
 * table and one spread line per lens; a note replaces them when there is nothing to compare. Only
 * one view lives under the form's root, found again by its object name. installCompare wires the
 * Compare button to open it and hooks the form's pass so an open view follows every recalculation.
 */
#include "app/compareview.h"

#include "common/trap.h"
#include "model/formulacomparison.h"
#include "model/mainform.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <utility>

namespace orvi {
namespace {

// compareViewOf searches the root's children for this object name, so the constructor must set it
// for the one view to be found and reused.
const char* const kViewName = "frmCompare";
const QColor kDisagreeText(190, 0, 0);
const QStringList kColumns = {QStringLiteral("Formula"),    QStringLiteral("IOL (D)"),
                              QStringLiteral("Lens below"), QStringLiteral("REF (D)"),
                              QStringLiteral("Lens above"), QStringLiteral("REF (D)")};

QTableWidgetItem* cell(const QString& text, bool bold, Qt::Alignment align) {
    auto* item = new QTableWidgetItem(text);
    // Enabled only: cells can be neither selected nor edited.
    item->setFlags(Qt::ItemIsEnabled);
    item->setTextAlignment(align | Qt::AlignVCenter);
    if (bold) {
        QFont f = item->font();
        f.setBold(true);
        item->setFont(f);
    }
    return item;
}

void fillTable(QTableWidget* t, const FormulaComparisonLens& lens) {
    t->setRowCount(int(lens.lines.size()));
    for (int r = 0; r < int(lens.lines.size()); ++r) {
        const FormulaComparisonLine& l = lens.lines[size_t(r)];
        const QString name = l.inUse ? l.formula + QStringLiteral("  \u25C0 in use") : l.formula;
        t->setItem(r, 0, cell(name, l.inUse, Qt::AlignLeft));
        // An error row merges columns 1 to 5 (kColumns.size() - 1 = 5 columns) into one cell
        // holding the message.
        if (!l.error.isEmpty()) {
            // A formula that fails for this eye shows why, never a number.
            t->setSpan(r, 1, 1, kColumns.size() - 1);
            t->setItem(r, 1, cell(l.error, l.inUse, Qt::AlignLeft));
            continue;
        }
        // Spans stay on rows kept across refreshes, so a row that showed an error last time would
        // otherwise keep hiding its power and lens columns.
        if (t->columnSpan(r, 1) > 1) t->setSpan(r, 1, 1, 1);
        const QString values[] = {l.power, l.below, l.refBelow, l.above, l.refAbove};
        for (int c = 0; c < 5; ++c)
            t->setItem(r, c + 1, cell(values[c], l.inUse, Qt::AlignRight));
    }
    t->resizeColumnsToContents();
}

} // namespace

CompareView::CompareView(MainForm& form, QWidget* parent) : QWidget(parent, Qt::Window), m_form(form) {
    setObjectName(QString::fromLatin1(kViewName));
    setWindowTitle(QStringLiteral("Compare"));
    auto* layout = new QVBoxLayout(this);
    m_empty =
        new QLabel(QStringLiteral("No IOL power has been worked out yet: the comparison needs the axial "
                                  "length, K1, K2 and the PC-IOL A-constant."),
                   this);
    m_empty->setObjectName(QStringLiteral("lblCompareEmpty"));
    m_empty->setWordWrap(true);
    layout->addWidget(m_empty);
    for (int k = 0; k < 2; ++k) {
        m_headers[k] = new QLabel(this);
        m_headers[k]->setObjectName(QStringLiteral("lblCompareLens(%1)").arg(k));
        QFont bold = m_headers[k]->font();
        bold.setBold(true);
        m_headers[k]->setFont(bold);
        m_tables[k] = new QTableWidget(0, kColumns.size(), this);
        m_tables[k]->setObjectName(QStringLiteral("fgCompare(%1)").arg(k));
        m_tables[k]->setHorizontalHeaderLabels(kColumns);
        m_tables[k]->verticalHeader()->hide();
        m_tables[k]->setSelectionMode(QAbstractItemView::NoSelection);
        m_tables[k]->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_tables[k]->setFocusPolicy(Qt::NoFocus);
        m_spreads[k] = new QLabel(this);
        m_spreads[k]->setObjectName(QStringLiteral("lblCompareSpread(%1)").arg(k));
        layout->addWidget(m_headers[k]);
        layout->addWidget(m_tables[k]);
        layout->addWidget(m_spreads[k]);
    }
    resize(560, 520);
    // Filled at once, so the window has content on its first show.
    refresh();
}

void CompareView::refresh() {
    const FormulaComparison& comparison = formulaComparison(std::as_const(m_form));
    m_empty->setVisible(comparison.empty());
    for (int k = 0; k < 2; ++k) {
        // With a single lens in the comparison only group 0 is shown; with none, both groups hide
        // and only the note remains.
        const bool shown = k < int(comparison.size());
        m_headers[k]->setVisible(shown);
        m_tables[k]->setVisible(shown);
        m_spreads[k]->setVisible(shown);
        if (!shown) continue;
        const FormulaComparisonLens& lens = comparison[size_t(k)];
        m_headers[k]->setText(lens.lens);
        fillTable(m_tables[k], lens);
        QString spread = lens.spread.isEmpty()
                             ? QStringLiteral("Spread: fewer than two formulas give a power")
                             : QStringLiteral("Spread: %1 D").arg(lens.spread);
        // A disagreement keeps the spread value and adds the warning after it.
        if (lens.disagrees) spread += QStringLiteral("  (formulas disagree by %1 D)").arg(lens.spread);
        m_spreads[k]->setText(spread);
        // The widget's own palette is the starting point each time, so a lens that agrees again
        // loses the red text.
        QPalette p = palette();
        if (lens.disagrees) p.setColor(QPalette::WindowText, kDisagreeText);
        m_spreads[k]->setPalette(p);
    }
}

CompareView* compareViewOf(const MainForm& form) {
    // Null when the form has no root, and when no view has been made yet.
    return form.root ? form.root->findChild<CompareView*>(QString::fromLatin1(kViewName)) : nullptr;
}

void installCompare(MainForm& form) {
    MainForm* f = &form;
    // The view follows every pass while it is open; the checks run first, as before.
    auto before = form.hooks.afterCalcAvgSD;
    // The previous hook is captured and always runs first, so the view refreshes after the checks
    // it installed.
    form.hooks.afterCalcAvgSD = [f, before](double axialLengthEntered) {
        if (before) before(axialLengthEntered);
        if (CompareView* v = compareViewOf(*f); v && v->isVisible()) v->refresh();
    };
    auto* button =
        form.fraIOLCalc ? form.fraIOLCalc->findChild<QPushButton*>(QStringLiteral("cmdCompare")) : nullptr;
    // Without the button only the refresh hook is installed, and no view can be opened from this
    // form.
    if (!button) return;
    QObject::connect(button, &QPushButton::clicked, form.root, [f] {
        trapped("cmdCompare_Click", [f] {
            CompareView* v = compareViewOf(*f);
            // Parented to the root, so the next click and the pass hook find this same view.
            if (!v) v = new CompareView(*f, f->root);
            v->refresh();
            v->show();
            v->raise();
            v->activateWindow();
        });
    });
}

} // namespace orvi
