#pragma once
// Validation of a biometry before a lens is ordered: the values a clinic measures again, or has a
// second person look at, because they fall outside the usual ranges or cannot be right at all.
// Pure: it takes the values the window shows and returns findings; it changes no number and
// knows no widget. The limits live in one table (kCheckLimits) with their source beside them.
#include "model/othereye.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace orvi {

enum class CheckSeverity {
    LookAgain,  // outside the usual range: measure again or have it checked
    Implausible // cannot be a correct measurement of an eye
};

// "look-again" or "implausible", as the calculator prints it.
[[nodiscard]] QString severityName(CheckSeverity severity);

enum class CheckRule {
    MeanK,             // average keratometry, dioptres
    KDifference,       // |K1 - K2| in dioptres (corneal astigmatism)
    AxialLength,       // the axial length of the calculation, mm
    AxialLengthSd,     // standard deviation of the AL readings, mm
    AxialLengthSpread, // highest minus lowest AL reading, mm
    Distance,          // any measured distance, mm: must be above 0
    PhakicAcd,         // anterior chamber depth of an eye with its own lens, mm
    PhakicLt,          // thickness of the eye's own lens, mm
    PlausibleAl,       // any axial length, mm
    AverageVelocity,   // average sound velocity, m/s
    OtherEyeAl,        // |AL of this eye - AL of the other eye|, mm
    OtherEyeMeanK,     // |mean K of this eye - mean K of the other eye|, D
    OtherEyePower,     // |PC-IOL power difference| for the same formula and lens constant, D
    FormulaSpread,     // highest minus lowest IOL power of the formulas for one lens, D
};

// One limit: a value below low or above high is a finding; both bounds themselves pass, except
// low where lowFails is set (a distance of exactly 0). A side without a limit holds -infinity or
// +infinity.
struct CheckLimit {
    CheckRule rule;
    CheckSeverity severity;
    double low;
    double high;
    bool lowFails;
    const char* source;
};

// The limits, in the order their findings are listed.
[[nodiscard]] const std::vector<CheckLimit>& checkLimits();
[[nodiscard]] const CheckLimit& checkLimit(CheckRule rule);

// A control a finding concerns: a control's objectName ("txtFld(3)", "txtALX"), and for a cell
// of a grid the grid's name with the row and column.
struct CheckTarget {
    QString control;
    int row = -1;
    int col = -1;
    friend bool operator==(const CheckTarget& a, const CheckTarget& b) {
        return a.control == b.control && a.row == b.row && a.col == b.col;
    }
};

struct Finding {
    CheckRule rule;
    CheckSeverity severity;
    QString text; // "AL 26.84 mm > 26.60"
    std::vector<CheckTarget> targets;
    // Shown in the tooltip after the text: what the finding was compared with ("OS 23.10 mm on
    // 05 Dec 2026"); empty for most findings.
    QString detail;
    // The controls concerned, each named once, joined by a blank: "txtFld(3) txtFld(4)".
    [[nodiscard]] QString field() const;
};

// The readings grid as shown: rows 1 to 10, columns ACD, LT, VIT, AL, as text (empty = no
// value), and the SD row's AL as text.
struct ReadingsView {
    std::array<std::array<QString, 4>, 10> cells;
    QString sdAl;
};

struct CheckInputs {
    double k1 = 0.0;                       // K1 as entered: radius in mm or power in D; 0 or invalid = none
    double k2 = 0.0;                       // K2 likewise
    double axialLength = 0.0;              // the axial length of the calculation, two decimals; 0 = none
    QString eyeType;                       // the eye-type list's text ("Dense Cat", "Aphakic", ...)
    std::optional<double> averageVelocity; // m/s; not checked when absent
    std::optional<ReadingsView> readings;  // not checked when absent
    // The two eyes compared: this eye's code ("OD", "OS"), its PC-IOL power with the formula
    // and lens constant it came from (0 = none), and the other eye when there is one.
    QString eye;
    double pcPower = 0.0;
    QString formula;
    double pcAConst = 0.0;
    std::optional<OtherEye> otherEye;
    std::optional<double> formulaSpread;   // the wider spread of the two lenses, D; not checked when absent
};

// Every finding for the inputs, implausible ones first, each group in table order.
[[nodiscard]] std::vector<Finding> runChecks(const CheckInputs& in);

// The line under the IOL results: "Check: AL 26.84 mm > 26.60; K1−K2 2.75 D > 2.50", or "" when
// there is nothing to check.
[[nodiscard]] QString checksLine(const std::vector<Finding>& findings);

} // namespace orvi
