#include "model/formulacomparison.h"

#include "model/chosenlens.h"
#include "model/mainform.h"

#include <array>
#include <cmath>

namespace orvi {
namespace {

// What the window keeps beside its controls for the comparison and the lens choice. It lives as
// a child of the window's client area, so it goes with the window.
class FormExtras final : public QObject {
  public:
    explicit FormExtras(QObject* parent) : QObject(parent) { setObjectName(name()); }
    static QString name() { return QStringLiteral("orviFormExtras"); }

    static FormExtras* find(const MainForm& form) {
        return form.root ? form.root->findChild<FormExtras*>(name(), Qt::FindDirectChildrenOnly) : nullptr;
    }
    static FormExtras& of(MainForm& form) {
        if (FormExtras* e = find(form)) return *e;
        // A form always has its root; the fallback only keeps a broken form from crashing.
        static FormExtras orphan(nullptr);
        return form.root ? *new FormExtras(form.root) : orphan;
    }

    FormulaComparison comparison;
    std::array<ChosenLens, 2> lenses{};
    std::array<double, 2> constantsA{std::nan(""), std::nan("")};
};

int sideIndex(int side) {
    return side == 1 ? 1 : 0;
}

} // namespace

FormulaComparison& formulaComparison(MainForm& form) {
    return FormExtras::of(form).comparison;
}

const FormulaComparison& formulaComparison(const MainForm& form) {
    static const FormulaComparison none;
    const FormExtras* e = FormExtras::find(form);
    return e ? e->comparison : none;
}

ChosenLens& chosenLens(MainForm& form, int side) {
    return FormExtras::of(form).lenses[size_t(sideIndex(side))];
}

ChosenLens chosenLens(const MainForm& form, int side) {
    const FormExtras* e = FormExtras::find(form);
    return e ? e->lenses[size_t(sideIndex(side))] : ChosenLens();
}

double& constantsSetForA(MainForm& form, int side) {
    return FormExtras::of(form).constantsA[size_t(sideIndex(side))];
}

} // namespace orvi
