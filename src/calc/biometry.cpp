#include "calc/biometry.h"

#include "common/errorreport.h"
#include "common/numbers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvi {

// ---- keratometry ----

KeratometryClass classifyK(double entered) {
    if (entered >= 6.1 && entered <= 11.99) return {QStringLiteral("mm"), entered, 337.5 / entered};
    if (entered >= 28.99 && entered <= 55.0) return {QStringLiteral("D"), entered, entered};
    return {QString(), 0.0, 0.0};
}

double averageK(double k1Entered, double k2Entered) {
    const double k1 = classifyK(k1Entered).dioptres;
    const double k2 = classifyK(k2Entered).dioptres;
    if (k1 > 0 && k2 > 0) return roundHalfEven2((k1 + k2) / 2.0);
    return 0.0;
}

double cornealRadius(double averageK) {
    return averageK > 0 ? 337.5 / averageK : 0.0;
}

// ---- rounding to the table step ----

double mGetRnd_Off(const double& value) {
    if (!std::isfinite(value)) return value;
    const double whole = std::floor(value);
    const double fraction = roundHalfEven2(value - whole);
    // With two-decimal input the fraction is one of 0.00 .. 0.99; a fraction that rounds up to
    // 1.00 (more decimals than that) belongs to the next whole dioptre as well.
    if (fraction <= 0.24) return whole;
    if (fraction <= 0.50) return whole + 0.5;
    return whole + 1.0;
}

// ---- aphakic powers and adjustment ----

AphakicPowers aphakicPowers(double AL, double K) {
    return {roundHalfEven2(80.4 - 1.65 * AL - 0.7 * K), roundHalfEven2(85.8 - 1.87 * AL - 0.67 * K)};
}

double aConstantAdjustment(double AL) {
    if (AL < 20.0) return 3.0;
    if (AL >= 20.0 && AL <= 20.99) return 2.0;
    if (AL >= 21.0 && AL <= 21.99) return 1.0;
    if (AL > 24.5) return -0.5;
    return 0.0;
}

// ---- formulas ----

namespace {

struct NamedFormula {
    Formula formula;
    const char* name;
};
constexpr NamedFormula kFormulas[] = {{Formula::Regression, "REGRESSION EMM/AMMETROPIA"},
                                      {Formula::SrkT, "SRK/T"},
                                      {Formula::BinkhorstII, "Binkhorst II"},
                                      {Formula::Holladay, "Holladay"},
                                      {Formula::HofferQ, "Hoffer Q"},
                                      {Formula::Haigis, "Haigis"}};

LensOutcome failed(const char* description) {
    return {std::nullopt, QString::fromLatin1(description)};
}

// aimed is the power for the desired refraction; only Binkhorst II passes one apart from P.
LensOutcome succeeded(LensPower power, std::optional<double> aimed = std::nullopt) {
    // A division by zero or an overflow must never reach a label as "inf" or "nan".
    if (!std::isfinite(power.P)) return failed(kErrDivByZero);
    power.aimed = aimed.value_or(power.P);
    if (!std::isfinite(power.aimed)) return failed(kErrDivByZero);
    return {std::move(power), QString()};
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// x / y where y must be above 0 for the optics to mean anything: NaN otherwise, so a trial
// lens beyond what the eye model can hold shows no refraction rather than a wrong one.
double positiveDivide(double x, double y) {
    return y > 0.0 && std::isfinite(y) ? x / y : kNaN;
}

// Spectacle refraction at 12 mm from a refraction at the cornea, and back.
double spectacleFromCorneal(double r) {
    return positiveDivide(r, 1.0 + 0.012 * r);
}

LensOutcome regression(const EyeInputs& eye, double A) {
    LensPower out;
    out.Pemm = A - 0.9 * eye.K - 2.5 * eye.AL + aConstantAdjustment(eye.AL);
    // Inputs carry at most a few decimals; the tolerance keeps a Pemm of exactly 14 (which binary
    // arithmetic may land a hair above) on the side the decimal value belongs to.
    out.CR = out.Pemm > 14.0 + 1e-9 ? 1.25 : 1.0;
    out.P = out.Pemm - eye.DR * out.CR;
    const double Pemm = out.Pemm, CR = out.CR;
    out.REF = [Pemm, CR](double p) { return (Pemm - p) / CR; };
    return succeeded(std::move(out));
}

LensOutcome srkT(const EyeInputs& eye, double A) {
    const double L = eye.L, K = eye.K, DR = eye.DR;
    const double r = cornealRadius(K);
    const double LC = srkTCorrectedLength(L);
    const double LOPT = 0.97971 * L + 0.6569;
    const double Cw = -5.41 + 0.58412 * LC + 0.098 * K;
    const double underRoot = r * r - Cw * Cw / 4.0;
    // Long eyes with steep corneas have no corneal height in this model.
    if (!(underRoot >= 0.0)) return failed(kErrInvalidCall);
    const double H = r - std::sqrt(underRoot);
    const double ACDconst = 0.62467 * A - 68.747;
    const double offset = ACDconst - 3.336;
    const double ACDest = H + offset;
    const double T1 = 1.336 * r - 0.3333 * LOPT;
    const double T2 = 1.336 * r - 0.3333 * ACDest;
    const double D1 = LOPT - ACDest;
    // The retinal thickness terms are taken to two decimals, as they always were.
    const double U1 = roundHalfEven2(12.0 * T1 + LOPT * r);
    const double U2 = roundHalfEven2(12.0 * T2 + ACDest * r);
    LensPower out;
    out.P = 1336.0 * (T1 - 0.001 * DR * U1) / (D1 * (T2 - 0.001 * DR * U2));
    out.REF = [T1, T2, D1, U1, U2](double p) {
        return (1336.0 * T1 - p * D1 * T2) / (1.336 * U1 - 0.001 * p * D1 * U2);
    };
    return succeeded(std::move(out));
}

// Refraction of a thin lens in the vergence form shared by Binkhorst II and Holladay, with the
// effective lens position d and the optical axial length Lp.
double vergenceRefraction(double r, double Lp, double d, double p) {
    return (1336.0 * (1.336 * r - 0.3333 * Lp) - (Lp - d) * p * (1.336 * r - 0.3333 * d)) /
           (1.336 * (16.032 * r - 4.0 * Lp + r * Lp) - 0.001 * p * (Lp - d) * (16.032 * r - 4.0 * d + r * d));
}

LensOutcome binkhorstII(LensKind lens, const EyeInputs& eye, double A) {
    const double r = cornealRadius(eye.K);
    // The retinal thickness added to the axial length differs in its last digit between the
    // two lens types; both figures are the instrument's own.
    const double Lp = eye.L + (lens == LensKind::PC ? 0.1984 : 0.19847);
    const double ACD0 = 0.58357 * A - 63.896;
    const double ACDp = Lp >= 26.0 ? ACD0 * 1.1087 : ACD0 * Lp / 23.45;
    LensPower out;
    // The emmetropic power whatever the desired refraction is.
    out.P = 1336.0 * (1.336 * r - 0.3333 * Lp) / ((Lp - ACDp) * (1.336 * r - 0.3333 * ACDp));
    out.REF = [r, Lp, ACDp](double p) { return vergenceRefraction(r, Lp, ACDp, p); };
    // The general form with the desired refraction, for comparing the formulas on equal terms;
    // the window keeps showing the emmetropic power above.
    const double DR = eye.DR;
    const double aimed =
        1336.0 * (1.336 * r - 0.3333 * Lp - 0.001 * DR * (16.032 * r - 4.0 * Lp + Lp * r)) /
        ((Lp - ACDp) * (1.336 * r - 0.3333 * ACDp - 0.001 * DR * (16.032 * r - 4.0 * ACDp + ACDp * r)));
    return succeeded(std::move(out), aimed);
}

LensOutcome holladay(const EyeInputs& eye, double A) {
    const double L = eye.L, DR = eye.DR;
    const double r = cornealRadius(eye.K);
    const double SF = 0.5663 * A - 65.6;
    const double Rag = r < 7.0 ? 7.0 : r;
    double AG = 0.533 * L;
    if (AG > 13.5) AG = 13.5;
    // Rag >= 7 and AG <= 13.5 keep the root's argument positive.
    const double ACD = 0.56 + Rag - std::sqrt(Rag * Rag - AG * AG / 4.0);
    const double E = ACD + SF;
    const double Lp = L + 0.1984;
    LensPower out;
    out.P = 1336.0 * (1.336 * r - 0.3333 * Lp - 0.001 * DR * (16.032 * r - 4.0 * Lp + Lp * r)) /
            ((Lp - E) * (1.336 * r - 0.3333 * E - 0.001 * DR * (16.032 * r - 4.0 * E + E * r)));
    out.REF = [r, Lp, E](double p) { return vergenceRefraction(r, Lp, E, p); };
    return succeeded(std::move(out));
}

constexpr double kDegree = 3.14159265358979323846 / 180.0;

double tanDegrees(double degrees) {
    return std::tan(degrees * kDegree);
}

LensOutcome hofferQ(const EyeInputs& eye, double pACD) {
    if (!(pACD > 0.0)) return failed(kErrNoPacd);
    const double L = eye.L, K = eye.K, R = eye.DR;
    const double ELP = hofferQElp(L, K, pACD);
    const double vitreous = L - ELP - 0.05;
    if (!std::isfinite(ELP) || !(vitreous > 0.0)) return failed(kErrInvalidCall);
    // The desired spectacle refraction at the corneal plane.
    const double Rc = R == 0.0 ? 0.0 : 1000.0 / (1000.0 / R - 12.0);
    const double cornealVergence = 1.336 / (Rc + K) - (ELP + 0.05) / 1000.0;
    if (!(Rc + K > 0.0) || !(cornealVergence > 0.0)) return failed(kErrInvalidCall);
    LensPower out;
    out.P = 1336.0 / vitreous - 1.336 / cornealVergence;
    const double eyePower = 1336.0 / vitreous;
    out.REF = [eyePower, ELP, K](double p) {
        const double atLens = positiveDivide(1.336, eyePower - p);
        const double r = positiveDivide(1.336, atLens + (ELP + 0.05) / 1000.0) - K;
        return spectacleFromCorneal(r);
    };
    return succeeded(std::move(out));
}

double haigisRadius(const EyeInputs& eye) {
    if (eye.K1 > 0.0 && eye.K2 > 0.0) return (337.5 / eye.K1 + 337.5 / eye.K2) / 2.0;
    return cornealRadius(eye.K);
}

LensOutcome haigis(const EyeInputs& eye, const LensConstants& c) {
    if (!(eye.ACD > 0.0)) return failed(kErrNoMeasuredAcd);
    const HaigisConstants h = c.haigis.value_or(haigisFromA(c.A));
    const double L = eye.L, R = eye.DR;
    const double d = h.a0 + h.a1 * eye.ACD + h.a2 * L;
    const double r = haigisRadius(eye);
    if (!(r > 0.0) || !(L - d > 0.0) || !(1.0 - 0.012 * R > 0.0)) return failed(kErrInvalidCall);
    const double DC = 1000.0 * (1.3315 - 1.0) / r;
    const double z = DC + R / (1.0 - 0.012 * R);
    if (!(z > 0.0) || !(1336.0 / z - d > 0.0)) return failed(kErrInvalidCall);
    LensPower out;
    out.P = 1336.0 / (L - d) - 1336.0 / (1336.0 / z - d);
    const double eyePower = 1336.0 / (L - d);
    out.REF = [eyePower, d, DC](double p) {
        const double z = positiveDivide(1336.0, d + positiveDivide(1336.0, eyePower - p));
        return spectacleFromCorneal(z - DC);
    };
    return succeeded(std::move(out));
}

} // namespace

const std::vector<Formula>& allFormulas() {
    static const std::vector<Formula> formulas = [] {
        std::vector<Formula> v;
        for (const auto& f : kFormulas)
            v.push_back(f.formula);
        return v;
    }();
    return formulas;
}

HaigisConstants haigisFromA(double A) {
    return {(0.62467 * A - 68.747) - 0.4 * 3.37 - 0.1 * 23.39, 0.4, 0.1};
}

double hofferQElp(double L, double K, double pACD) {
    const bool shortEye = L <= 23.0;
    const double M = shortEye ? 1.0 : -1.0;
    const double G = shortEye ? 28.0 : 23.5;
    // The length is held within the eyes the regression was fitted on, for the ELP only.
    const double Lc = std::clamp(L, 18.5, 31.0);
    const double tanK = tanDegrees(K);
    return pACD + 0.3 * (Lc - 23.5) + tanK * tanK +
           0.1 * M * (23.5 - Lc) * (23.5 - Lc) * tanDegrees(0.1 * (G - Lc) * (G - Lc)) - 0.99166;
}

std::optional<Formula> formulaFromName(const QString& trimmedName) {
    for (const auto& f : kFormulas)
        if (trimmedName == QLatin1String(f.name)) return f.formula;
    return std::nullopt;
}

QString formulaName(Formula formula) {
    for (const auto& f : kFormulas)
        if (f.formula == formula) return QString::fromLatin1(f.name);
    return QString();
}

double srkTCorrectedLength(double L) {
    return L <= 24.2 ? L : -3.446 + 1.716 * L - 0.0237 * (L * L);
}

LensOutcome computeLens(Formula formula, LensKind lens, const EyeInputs& eye, const LensConstants& c) {
    switch (formula) {
    case Formula::Regression:
        return regression(eye, c.A);
    case Formula::SrkT:
        return srkT(eye, c.A);
    case Formula::BinkhorstII:
        return binkhorstII(lens, eye, c.A);
    case Formula::Holladay:
        return holladay(eye, c.A);
    case Formula::HofferQ:
        return hofferQ(eye, c.pACD);
    case Formula::Haigis:
        return haigis(eye, c);
    }
    return failed(kErrInvalidCall);
}

LensOutcome computeLens(Formula formula, LensKind lens, const EyeInputs& eye, double A) {
    LensConstants c;
    c.A = A;
    return computeLens(formula, lens, eye, c);
}

// ---- table ----

TableOutcome buildIolTable(double P, const RefractionFn& REF, int rows) {
    TableOutcome out;
    if (!REF || !std::isfinite(P)) {
        out.error = QString::fromLatin1(kErrInvalidCall);
        return out;
    }
    const double centre = mGetRnd_Off(roundHalfEven2(P));
    double p = centre - 2.0;
    for (int i = 0; i < rows; ++i) {
        const double ref = REF(p);
        if (!std::isfinite(ref)) {
            out.rows.clear();
            out.error = QString::fromLatin1(kErrDivByZero);
            return out;
        }
        out.rows.push_back({p, ref});
        p += 0.5;
    }
    return out;
}

// ---- comparison ----

bool Comparison::disagrees() const {
    return spread && *spread > kFormulaSpreadLimit;
}

Comparison compareFormulas(LensKind lens, const EyeInputs& eye, const LensConstants& constants,
                           std::optional<Formula> inUse) {
    Comparison out;
    std::optional<double> lowest, highest;
    for (Formula f : allFormulas()) {
        ComparisonRow row;
        row.formula = f;
        row.inUse = inUse == f;
        const LensOutcome o = computeLens(f, lens, eye, constants);
        if (!o.ok()) {
            row.error = o.error;
            out.rows.push_back(row);
            continue;
        }
        row.power = roundHalfEven2(o.power->aimed);
        // Half-dioptre steps are exact in binary, so the floor is exact too.
        row.below = std::floor(row.power * 2.0) / 2.0;
        row.above = row.below + 0.5;
        const auto refraction = [&o](double p) -> std::optional<double> {
            const double r = o.power->REF(p);
            if (!std::isfinite(r)) return std::nullopt;
            return r;
        };
        row.refBelow = refraction(row.below);
        row.refAbove = refraction(row.above);
        lowest = lowest ? std::min(*lowest, row.power) : row.power;
        highest = highest ? std::max(*highest, row.power) : row.power;
        out.rows.push_back(row);
    }
    int computed = 0;
    for (const ComparisonRow& r : out.rows)
        computed += r.ok() ? 1 : 0;
    if (computed >= 2) out.spread = roundHalfEven2(*highest - *lowest);
    return out;
}

// ---- statistics ----

ColumnStats columnStats(const std::vector<double>& values) {
    ColumnStats s;
    double sum = 0.0;
    for (double v : values) {
        if (v > 0) {
            ++s.n;
            sum += v;
        }
    }
    s.avg = sum > 0 ? sum / s.n : 0.0;
    double sumsq = 0.0;
    for (double v : values)
        if (v > 0) sumsq += (v - s.avg) * (v - s.avg);
    // Sample variance; a single reading leaves sumsq at 0, so n - 1 is never 0 here.
    const double variance = sumsq > 0 ? sumsq / (s.n - 1) : 0.0;
    s.sd = std::sqrt(variance);
    return s;
}

HighLow findHighLow(const std::vector<double>& values) {
    HighLow hl;
    double highest = 0.0;
    double lowest = std::numeric_limits<double>::infinity();
    for (int i = 0; i < int(values.size()); ++i) {
        const double v = values[size_t(i)];
        if (!(v > 0)) continue;
        if (v > highest) {
            highest = v;
            hl.highest = i;
        }
        if (v < lowest) {
            lowest = v;
            hl.lowest = i;
        }
    }
    return hl;
}

} // namespace orvi
