#include "calc/checks.h"

#include "calc/biometry.h"
#include "common/numbers.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvi {

namespace {

constexpr double kNoLimit = std::numeric_limits<double>::infinity();

// The one table of limits, in the order their findings are listed within a severity, each with
// where it comes from. The look-again limits are those of the common biometry validation
// guideline the clinics follow before a lens is ordered; the implausible ones mark values that no
// eye, and no sound path through an eye, can have, so they point at a faulty measurement or entry.
// clang-format off
const std::vector<CheckLimit> kCheckLimits = {
    // rule                         severity                    low        high     low fails
    {CheckRule::AxialLength,       CheckSeverity::LookAgain,    21.30,     26.60,   false,
     "common biometry validation guideline: re-measure an axial length outside 21.30-26.60 mm"},
    {CheckRule::AxialLengthSd,     CheckSeverity::LookAgain,    -kNoLimit, 0.10,    false,
     "validation practice: the readings of one ultrasound series agree within about 0.1 mm"},
    {CheckRule::AxialLengthSpread, CheckSeverity::LookAgain,    -kNoLimit, 0.20,    false,
     "validation practice: the readings of one ultrasound series agree within about 0.1 mm"},
    {CheckRule::MeanK,             CheckSeverity::LookAgain,    41.00,     47.00,   false,
     "common biometry validation guideline: re-check keratometry outside 41.00-47.00 D"},
    {CheckRule::KDifference,       CheckSeverity::LookAgain,    -kNoLimit, 2.50,    false,
     "common biometry validation guideline: re-check more than 2.50 D of corneal astigmatism"},
    {CheckRule::FormulaSpread,     CheckSeverity::LookAgain,    -kNoLimit, 1.00,    false,
     "practice: on a well-measured eye of usual length the formulas agree within about 1 D"},
    {CheckRule::Distance,          CheckSeverity::Implausible,  0.0,       kNoLimit, true,
     "physical: a measured distance is longer than 0"},
    {CheckRule::PlausibleAl,       CheckSeverity::Implausible,  15.0,      40.0,    false,
     "plausibility: outside the axial lengths of human eyes"},
    {CheckRule::PhakicAcd,         CheckSeverity::Implausible,  1.5,       5.0,     false,
     "plausibility: outside the anterior chambers of eyes with their own lens"},
    {CheckRule::PhakicLt,          CheckSeverity::Implausible,  2.0,       7.0,     false,
     "plausibility: outside the thickness of a natural lens"},
    {CheckRule::AverageVelocity,   CheckSeverity::Implausible,  1000.0,    2000.0,  false,
     "plausibility: sound travels through the eye's media at 1000-2000 m/s"},
    {CheckRule::OtherEyeAl,        CheckSeverity::LookAgain,    -kNoLimit, 0.30,    false,
     "common biometry validation guideline: re-measure when the axial lengths of the two eyes differ by more than 0.30 mm"},
    {CheckRule::OtherEyeMeanK,     CheckSeverity::LookAgain,    -kNoLimit, 1.00,    false,
     "common biometry validation guideline: re-check keratometry when the mean K of the two eyes differs by more than 1.00 D"},
    {CheckRule::OtherEyePower,     CheckSeverity::LookAgain,    -kNoLimit, 1.00,    false,
     "common biometry validation guideline: re-check when the lens powers of the two eyes (same formula and constant) differ by more than 1.00 D"},
};
// clang-format on

const QString kGrid = QStringLiteral("fgBR");
constexpr int kFirstReadingRow = 1;
constexpr int kSdRow = 12;
constexpr int kAlIndex = 3; // AL among ACD, LT, VIT, AL
const char* const kColumnNames[4] = {"ACD", "LT", "VIT", "AL"};

bool outside(const CheckLimit& l, double v) {
    return (l.lowFails ? v <= l.low : v < l.low) || v > l.high;
}

enum class Unit { Mm, Dioptre, Velocity };

QString valueText(double v, Unit unit) {
    return unit == Unit::Velocity ? shortestText(v) : format2(v);
}

QString unitText(Unit unit) {
    switch (unit) {
    case Unit::Mm:
        return QStringLiteral("mm");
    case Unit::Dioptre:
        return QStringLiteral("D");
    case Unit::Velocity:
        return QStringLiteral("m/s");
    }
    return QString();
}

// "AL 26.84 mm > 26.60": the value and the limit it crossed, both as the window writes numbers.
QString crossingText(const QString& name, const CheckLimit& l, double v, Unit unit) {
    QString limit;
    if (l.lowFails && v <= l.low)
        limit = QStringLiteral("\u2264 ") + (l.low == 0 ? QStringLiteral("0") : valueText(l.low, unit));
    else if (v < l.low)
        limit = QStringLiteral("< ") + valueText(l.low, unit);
    else
        limit = QStringLiteral("> ") + valueText(l.high, unit);
    return QStringLiteral("%1 %2 %3 %4").arg(name, valueText(v, unit), unitText(unit), limit);
}

Finding finding(CheckRule rule, const QString& text, std::vector<CheckTarget> targets) {
    return {rule, checkLimit(rule).severity, text, std::move(targets), QString()};
}

// Cells of one column that fail one limit on the same side, reported as one finding with the
// value furthest out, so ten bad readings make one entry in the line and ten marked cells.
struct CellGroup {
    std::vector<int> rows; // reading index 0..9
    double extreme = 0.0;
};

void addCellGroup(std::vector<Finding>& out, CheckRule rule, int column, const CellGroup& g) {
    if (g.rows.empty()) return;
    const CheckLimit& l = checkLimit(rule);
    QString text = crossingText(QString::fromLatin1(kColumnNames[column]), l, g.extreme, Unit::Mm);
    text += g.rows.size() == 1 ? QStringLiteral(" (reading %1)").arg(g.rows.front() + 1)
                               : QStringLiteral(" (%1 readings)").arg(g.rows.size());
    std::vector<CheckTarget> targets;
    for (int r : g.rows)
        targets.push_back({kGrid, kFirstReadingRow + r, column + 1});
    out.push_back(finding(rule, text, std::move(targets)));
}

// Cells of one column against one limit: one group below the range, one above.
void checkColumn(std::vector<Finding>& out, CheckRule rule, int column, const std::vector<double>& values,
                 const std::vector<bool>& take) {
    const CheckLimit& l = checkLimit(rule);
    CellGroup below, above;
    for (size_t r = 0; r < values.size(); ++r) {
        if (!take[r] || !outside(l, values[r])) continue;
        const bool low = values[r] <= l.low;
        CellGroup& g = low ? below : above;
        g.extreme = g.rows.empty() ? values[r]
                                   : (low ? std::min(g.extreme, values[r]) : std::max(g.extreme, values[r]));
        g.rows.push_back(int(r));
    }
    addCellGroup(out, rule, column, below);
    addCellGroup(out, rule, column, above);
}

bool isPhakic(const QString& eyeType) {
    // The capture measures lens front and back for every type but these, so their ACD and LT
    // are those of an eye with its own lens.
    return eyeType != QLatin1String("Aphakic") && !eyeType.startsWith(QLatin1String("Pseudo("));
}

void checkReadings(std::vector<Finding>& out, const ReadingsView& view, const QString& eyeType) {
    // values[c][r], present[c][r]: the cell's number and whether it holds any text at all.
    std::array<std::vector<double>, 4> values;
    std::array<std::vector<bool>, 4> present;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 10; ++r) {
            const QString text = view.cells[size_t(r)][size_t(c)].trimmed();
            values[size_t(c)].push_back(mGet_Double(text));
            present[size_t(c)].push_back(!text.isEmpty());
        }

    // A reading of the axial length alone (an eye without its own lens, or a reading taken on
    // the foot switch) stores 0 for the other three distances: those zeros say "not measured".
    std::array<std::vector<bool>, 4> distanceTaken = present;
    for (int r = 0; r < 10; ++r) {
        const bool alOnly = values[kAlIndex][size_t(r)] > 0 && values[0][size_t(r)] <= 0 &&
                            values[1][size_t(r)] <= 0 && values[2][size_t(r)] <= 0;
        if (alOnly)
            for (int c = 0; c < 3; ++c)
                distanceTaken[size_t(c)][size_t(r)] = false;
    }
    for (int c = 0; c < 4; ++c)
        checkColumn(out, CheckRule::Distance, c, values[size_t(c)], distanceTaken[size_t(c)]);

    auto positive = [&](int c) {
        std::vector<bool> take(10);
        for (int r = 0; r < 10; ++r)
            take[size_t(r)] = values[size_t(c)][size_t(r)] > 0;
        return take;
    };
    const std::vector<bool> alTaken = positive(kAlIndex);
    checkColumn(out, CheckRule::PlausibleAl, kAlIndex, values[kAlIndex], alTaken);
    if (isPhakic(eyeType)) {
        checkColumn(out, CheckRule::PhakicAcd, 0, values[0], positive(0));
        checkColumn(out, CheckRule::PhakicLt, 1, values[1], positive(1));
    }

    // Repeatability of the AL series, on the values as displayed.
    std::vector<int> alRows;
    for (int r = 0; r < 10; ++r)
        if (alTaken[size_t(r)]) alRows.push_back(r);
    if (alRows.size() < 2) return;
    const double sd = mGet_Double(view.sdAl);
    if (outside(checkLimit(CheckRule::AxialLengthSd), sd))
        out.push_back(
            finding(CheckRule::AxialLengthSd,
                    crossingText(QStringLiteral("AL SD"), checkLimit(CheckRule::AxialLengthSd), sd, Unit::Mm),
                    {{kGrid, kSdRow, kAlIndex + 1}}));
    // The first of equal values counts, as in the highest/lowest marking of the grid.
    int hi = alRows.front(), lo = alRows.front();
    for (int r : alRows) {
        if (values[kAlIndex][size_t(r)] > values[kAlIndex][size_t(hi)]) hi = r;
        if (values[kAlIndex][size_t(r)] < values[kAlIndex][size_t(lo)]) lo = r;
    }
    const double spread = roundHalfEven2(values[kAlIndex][size_t(hi)] - values[kAlIndex][size_t(lo)]);
    if (outside(checkLimit(CheckRule::AxialLengthSpread), spread))
        out.push_back(finding(
            CheckRule::AxialLengthSpread,
            crossingText(QStringLiteral("AL max\u2212min"), checkLimit(CheckRule::AxialLengthSpread), spread,
                         Unit::Mm),
            {{kGrid, kFirstReadingRow + hi, kAlIndex + 1}, {kGrid, kFirstReadingRow + lo, kAlIndex + 1}}));
}

void checkAxialLength(std::vector<Finding>& out, double al) {
    const std::vector<CheckTarget> box = {{QStringLiteral("txtALX")}};
    const QString name = QStringLiteral("AL");
    // 0 is the empty box; a negative length was typed in.
    if (al < 0) {
        out.push_back(finding(CheckRule::Distance,
                              crossingText(name, checkLimit(CheckRule::Distance), al, Unit::Mm), box));
        return;
    }
    if (!(al > 0)) return;
    // A length no eye has is reported as such, not also as unusual.
    for (CheckRule rule : {CheckRule::PlausibleAl, CheckRule::AxialLength}) {
        if (!outside(checkLimit(rule), al)) continue;
        out.push_back(finding(rule, crossingText(name, checkLimit(rule), al, Unit::Mm), box));
        return;
    }
}

void checkKeratometry(std::vector<Finding>& out, double k1, double k2) {
    const double d1 = classifyK(k1).dioptres;
    const double d2 = classifyK(k2).dioptres;
    // Both readings are needed for either finding; a missing or invalid one shows 0.00 already.
    if (!(d1 > 0 && d2 > 0)) return;
    const std::vector<CheckTarget> fields = {{QStringLiteral("txtFld(3)")}, {QStringLiteral("txtFld(4)")}};
    const double mean = averageK(k1, k2);
    if (outside(checkLimit(CheckRule::MeanK), mean))
        out.push_back(finding(
            CheckRule::MeanK,
            crossingText(QStringLiteral("K"), checkLimit(CheckRule::MeanK), mean, Unit::Dioptre), fields));
    // The difference as it would be written with two decimals, so a shown 2.50 never fails.
    const double diff = roundHalfEven2(std::fabs(d1 - d2));
    if (outside(checkLimit(CheckRule::KDifference), diff))
        out.push_back(finding(CheckRule::KDifference,
                              crossingText(QStringLiteral("K1\u2212K2"), checkLimit(CheckRule::KDifference),
                                           diff, Unit::Dioptre),
                              fields));
}

// The two eyes of one patient: their axial lengths, mean K and, for the same formula and lens
// constant, their lens powers differ by little; a larger difference is a reason to measure again.
void checkOtherEye(std::vector<Finding>& out, const CheckInputs& in) {
    if (!in.otherEye) return;
    const OtherEye& other = *in.otherEye;
    const QString pair = in.eye.isEmpty() || other.eye.isEmpty()
                             ? QStringLiteral("both eyes")
                             : in.eye + QStringLiteral("\u2212") + other.eye;
    const QString when =
        other.date.isValid()
            ? QStringLiteral(" on ") + QLocale().toString(other.date, QStringLiteral("dd MMM yyyy"))
            : QString();
    const QString whose = other.eye.isEmpty() ? QStringLiteral("other eye") : other.eye;
    auto compare = [&](CheckRule rule, const QString& name, double mine, double theirs, Unit unit,
                       std::vector<CheckTarget> targets) {
        if (!(mine > 0 && theirs > 0)) return;
        // The difference as it would be written with two decimals, so a shown 0.30 never fails.
        const double diff = roundHalfEven2(std::fabs(mine - theirs));
        const CheckLimit& l = checkLimit(rule);
        if (!outside(l, diff)) return;
        Finding f =
            finding(rule, crossingText(name + QLatin1Char(' ') + pair, l, diff, unit), std::move(targets));
        f.detail = QStringLiteral("%1 %2 %3%4").arg(whose, format2(theirs), unitText(unit), when);
        out.push_back(std::move(f));
    };
    compare(CheckRule::OtherEyeAl, QStringLiteral("AL"), in.axialLength, other.axialLength, Unit::Mm,
            {{QStringLiteral("txtALX")}});
    double meanK = 0.0;
    if (classifyK(in.k1).dioptres > 0 && classifyK(in.k2).dioptres > 0) meanK = averageK(in.k1, in.k2);
    compare(CheckRule::OtherEyeMeanK, QStringLiteral("K"), meanK, other.meanK, Unit::Dioptre,
            {{QStringLiteral("txtFld(3)")}, {QStringLiteral("txtFld(4)")}});
    if (!in.formula.isEmpty() && in.formula == other.formula && in.pcAConst > 0 &&
        roundHalfEven2(in.pcAConst) == roundHalfEven2(other.pcAConst))
        compare(CheckRule::OtherEyePower, QStringLiteral("IOL"), in.pcPower, other.pcPower, Unit::Dioptre,
                {{QStringLiteral("txtFld(10)")}});
}

int tableIndex(CheckRule rule) {
    const std::vector<CheckLimit>& limits = checkLimits();
    for (size_t i = 0; i < limits.size(); ++i)
        if (limits[i].rule == rule) return int(i);
    return int(limits.size());
}

} // namespace

QString severityName(CheckSeverity severity) {
    return severity == CheckSeverity::Implausible ? QStringLiteral("implausible")
                                                  : QStringLiteral("look-again");
}

const std::vector<CheckLimit>& checkLimits() {
    return kCheckLimits;
}

const CheckLimit& checkLimit(CheckRule rule) {
    for (const CheckLimit& l : kCheckLimits)
        if (l.rule == rule) return l;
    // Every rule has its row; the first row stands in should one ever be missing.
    return kCheckLimits.front();
}

QString Finding::field() const {
    QStringList names;
    for (const CheckTarget& t : targets)
        if (!names.contains(t.control)) names << t.control;
    return names.join(QLatin1Char(' '));
}

std::vector<Finding> runChecks(const CheckInputs& in) {
    std::vector<Finding> out;
    checkAxialLength(out, in.axialLength);
    checkKeratometry(out, in.k1, in.k2);
    if (in.readings) checkReadings(out, *in.readings, in.eyeType);
    if (in.averageVelocity) {
        const CheckLimit& l = checkLimit(CheckRule::AverageVelocity);
        if (outside(l, *in.averageVelocity))
            out.push_back(
                finding(CheckRule::AverageVelocity,
                        crossingText(QStringLiteral("Avg velocity"), l, *in.averageVelocity, Unit::Velocity),
                        {{QStringLiteral("txtFld(9)")}}));
    }
    checkOtherEye(out, in);
    if (in.formulaSpread && outside(checkLimit(CheckRule::FormulaSpread), *in.formulaSpread))
        out.push_back(finding(CheckRule::FormulaSpread,
                              QStringLiteral("formulas disagree by %1 D").arg(format2(*in.formulaSpread)),
                              {{QStringLiteral("cmdCompare")}}));
    // What cannot be right first, then what to look at again; each in the table's order.
    std::stable_sort(out.begin(), out.end(), [](const Finding& a, const Finding& b) {
        if (a.severity != b.severity) return a.severity == CheckSeverity::Implausible;
        return tableIndex(a.rule) < tableIndex(b.rule);
    });
    return out;
}

QString checksLine(const std::vector<Finding>& findings) {
    if (findings.empty()) return QString();
    QStringList texts;
    for (const Finding& f : findings)
        texts << f.text;
    return QStringLiteral("Check: ") + texts.join(QStringLiteral("; "));
}

} // namespace orvi
