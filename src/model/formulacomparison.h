#pragma once
// Every formula's answer for the lenses of the last recalculation pass, side by side, as the
// texts the window and the report show. The pass writes it; the Compare view and the report
// read it, so both show exactly what the pass worked out.
#include <QString>

#include <vector>

namespace orvi {

struct FormulaComparisonLine {
    QString formula;         // the formula list's text
    bool inUse = false;      // the formula chosen in the list
    QString error;           // why the formula gives no power for this eye; the numbers are then empty
    QString power;           // for the desired refraction, two decimals
    QString below, refBelow; // the nearest half-dioptre lens at or below the power, its refraction
    QString above, refAbove; // the nearest one above it, its refraction
};

struct FormulaComparisonLens {
    QString lens; // "PC-IOL" or "AC-IOL"
    std::vector<FormulaComparisonLine> lines;
    QString spread;         // highest minus lowest power, two decimals; empty with fewer than two
    bool disagrees = false; // the spread is above 1.00 D
};

using FormulaComparison = std::vector<FormulaComparisonLens>;

} // namespace orvi

namespace orvi {

class MainForm;

// The comparison the window holds, kept with the window itself: empty until a pass has worked
// out a power. The first call creates it.
[[nodiscard]] FormulaComparison& formulaComparison(MainForm& form);
[[nodiscard]] const FormulaComparison& formulaComparison(const MainForm& form);

} // namespace orvi
