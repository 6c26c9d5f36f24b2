#pragma once
// The arithmetic of the IOL calculation, free of widgets: keratometry classes, the half-dioptre
// rounding of the result tables, the aphakic powers, the four IOL formulas with their result
// tables, and the statistics of the readings. Every constant is the one this instrument has
// always used; several differ in their last digits from the published formulas on purpose, so
// that the digits shown stay those the clinics know.
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace orvi {

// ---- keratometry ----

// One keratometry entry told apart by its range: a corneal radius 6.1..11.99 mm, a corneal power
// 28.99..55 D (bounds inclusive); anything else is invalid and counts as 0.
struct KeratometryClass {
    QString unit;          // "mm", "D" or "" for an invalid entry
    double value = 0.0;    // the entry as typed, 0 when invalid
    double dioptres = 0.0; // 337.5 / radius, the power itself, or 0
};
[[nodiscard]] KeratometryClass classifyK(double entered);

// The K average in dioptres, rounded to two decimals; 0 unless both entries are valid.
[[nodiscard]] double averageK(double k1Entered, double k2Entered);

// The mean corneal radius in millimetres for an average K in dioptres (0 for K <= 0).
[[nodiscard]] double cornealRadius(double averageK);

// ---- rounding of an IOL power to the table step ----

// Whole dioptres below a fraction of 0.25, the half dioptre from 0.25 to 0.50, the next whole
// dioptre from 0.51: the steps in which lenses are made, biased towards the stronger lens.
// The fraction is taken to two decimals (towards minus infinity for the whole part).
[[nodiscard]] double mGetRnd_Off(const double& value);

// ---- aphakic powers and the regression adjustment ----

struct AphakicPowers {
    double spectacle = 0.0; // rounded to two decimals
    double contact = 0.0;   // rounded to two decimals
};
[[nodiscard]] AphakicPowers aphakicPowers(double AL, double K);

// The A-constant adjustment of the regression formula by axial length band.
[[nodiscard]] double aConstantAdjustment(double AL);

// ---- the IOL formulas ----

// The list order: the four the window has always offered keep their places, the two current
// formulas follow them.
enum class Formula { Regression, SrkT, BinkhorstII, Holladay, HofferQ, Haigis };

// Every formula, in the order of the formula list.
[[nodiscard]] const std::vector<Formula>& allFormulas();
enum class LensKind { PC, AC };

// The formula list's texts; the comparison is exact, as the list itself offers them.
[[nodiscard]] std::optional<Formula> formulaFromName(const QString& trimmedName);
[[nodiscard]] QString formulaName(Formula formula);

struct EyeInputs {
    double AL = 0.0; // axial length with two decimals
    double L = 0.0;  // axial length as entered, before the two-decimal rewrite
    double K = 0.0;  // average K in dioptres, two decimals
    double DR = 0.0; // desired refraction in dioptres
    // The two meridians in dioptres (0 when unknown): Haigis takes the mean of their radii, and
    // falls back to the radius of K when either is missing.
    double K1 = 0.0;
    double K2 = 0.0;
    double ACD = 0.0; // measured anterior chamber depth in mm, 0 = not measured (Haigis needs it)
};

// Haigis's three lens constants: d = a0 + a1 x ACD + a2 x L.
struct HaigisConstants {
    double a0 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

// Without a lens's own a0, a1, a2: a1 0.4 and a2 0.1, and a0 from the A-constant through the
// SRK/T ACD constant less the mean ACD (3.37) and axial length (23.39) of the eyes the
// constants were fitted on. A 118.4 gives a0 1.52693.
[[nodiscard]] HaigisConstants haigisFromA(double A);

// The constants of one lens. A is the A-constant of the four older formulas; pACD the personal
// ACD constant of Hoffer Q (0 = none); haigis the lens's own a0, a1, a2, else they follow A.
struct LensConstants {
    double A = 0.0;
    double pACD = 0.0;
    std::optional<HaigisConstants> haigis;
};

using RefractionFn = std::function<double(double lensPower)>;

// One lens worked out by a formula: the power for the desired refraction and the expected
// refraction for any trial lens. Pemm and CR are the regression formula's own values (0 else).
// aimed is the power that REF takes to the desired refraction: P itself for every formula but
// Binkhorst II, whose P is the emmetropic power whatever refraction is desired.
struct LensPower {
    double P = 0.0;
    RefractionFn REF;
    double Pemm = 0.0;
    double CR = 0.0;
    double aimed = 0.0;
};

// Either a power or the description of the fault that stopped the formula (a square root of a
// negative number for a long eye with a steep cornea in SRK/T, a zero or negative denominator of
// Hoffer Q or Haigis, a missing constant or measured ACD, or a result that is not a finite
// number). The description is the one the common error report shows. REF of Hoffer Q and Haigis
// gives NaN for a trial lens where its equations fail, so a table never shows such a row.
struct LensOutcome {
    std::optional<LensPower> power;
    QString error;
    [[nodiscard]] bool ok() const { return power.has_value(); }
};

[[nodiscard]] LensOutcome computeLens(Formula formula, LensKind lens, const EyeInputs& eye,
                                      const LensConstants& constants);
// The four older formulas need the A-constant only.
[[nodiscard]] LensOutcome computeLens(Formula formula, LensKind lens, const EyeInputs& eye, double A);

// The failures of the two current formulas that are not arithmetic faults.
inline constexpr const char* kErrNoPacd = "Hoffer Q needs the lens's pACD (ACD-Const box)";
inline constexpr const char* kErrNoMeasuredAcd = "Haigis needs a measured anterior chamber depth (ACD)";

// Hoffer Q's effective lens position for an eye, before any check of the result.
[[nodiscard]] double hofferQElp(double L, double K, double pACD);

// SRK/T's corneal-width length: the axial length up to 24.2 mm, the long-eye correction above.
[[nodiscard]] double srkTCorrectedLength(double L);

// ---- result table ----

struct TableRow {
    double power = 0.0;      // IOL power
    double refraction = 0.0; // expected refraction with that lens
};

// rows lens powers in half-dioptre steps from mGetRnd_Off(P rounded to two decimals) - 2, each
// with its expected refraction. Empty with an error text when a refraction is not finite.
struct TableOutcome {
    std::vector<TableRow> rows;
    QString error;
    [[nodiscard]] bool ok() const { return error.isEmpty(); }
};
[[nodiscard]] TableOutcome buildIolTable(double P, const RefractionFn& REF, int rows = 9);

// ---- every formula side by side ----

// One formula's answer for one lens: its power for the desired refraction and what the two
// lenses that are made next to that power would leave. A formula that fails for the eye has an
// error and no numbers.
struct ComparisonRow {
    Formula formula = Formula::Regression;
    bool inUse = false;
    QString error;
    double power = 0.0;             // two decimals
    double below = 0.0;             // the nearest half-dioptre lens at or below the power
    double above = 0.0;             // the nearest half-dioptre lens above it
    std::optional<double> refBelow; // none where the formula's equations fail for that lens
    std::optional<double> refAbove;
    [[nodiscard]] bool ok() const { return error.isEmpty(); }
};

struct Comparison {
    std::vector<ComparisonRow> rows; // every formula, in the list's order
    std::optional<double> spread;    // highest minus lowest power; none with fewer than two powers
    [[nodiscard]] bool disagrees() const;
};

// Above this spread (dioptres) the formulas disagree enough to look at the eye again.
inline constexpr double kFormulaSpreadLimit = 1.00;

[[nodiscard]] Comparison compareFormulas(LensKind lens, const EyeInputs& eye, const LensConstants& constants,
                                         std::optional<Formula> inUse);

// ---- statistics of the readings ----

// Average and sample standard deviation of the valid (> 0) values of a column, taken over the
// values as displayed (the caller passes the two-decimal values it reads back from the grid).
// A single reading has deviation 0; no reading gives 0 and 0. Neither result is rounded.
struct ColumnStats {
    int n = 0;
    double avg = 0.0;
    double sd = 0.0;
};
[[nodiscard]] ColumnStats columnStats(const std::vector<double>& values);

// Index of the highest and the lowest valid (> 0) value, -1 when there is none. The first of
// equal values wins in both searches.
struct HighLow {
    int highest = -1;
    int lowest = -1;
};
[[nodiscard]] HighLow findHighLow(const std::vector<double>& values);

} // namespace orvi
