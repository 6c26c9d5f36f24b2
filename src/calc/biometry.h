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

enum class Formula { Regression, SrkT, BinkhorstII, Holladay };
enum class LensKind { PC, AC };

// The formula list's texts; the comparison is exact, as the list itself offers them.
[[nodiscard]] std::optional<Formula> formulaFromName(const QString& trimmedName);
[[nodiscard]] QString formulaName(Formula formula);

struct EyeInputs {
    double AL = 0.0; // axial length with two decimals
    double L = 0.0;  // axial length as entered, before the two-decimal rewrite
    double K = 0.0;  // average K in dioptres, two decimals
    double DR = 0.0; // desired refraction in dioptres
};

using RefractionFn = std::function<double(double lensPower)>;

// One lens worked out by a formula: the power for the desired refraction and the expected
// refraction for any trial lens. Pemm and CR are the regression formula's own values (0 else).
struct LensPower {
    double P = 0.0;
    RefractionFn REF;
    double Pemm = 0.0;
    double CR = 0.0;
};

// Either a power or the description of the fault that stopped the formula (a square root of a
// negative number for a long eye with a steep cornea in SRK/T, or a result that is not a
// finite number). The description is the one the common error report shows.
struct LensOutcome {
    std::optional<LensPower> power;
    QString error;
    [[nodiscard]] bool ok() const { return power.has_value(); }
};

[[nodiscard]] LensOutcome computeLens(Formula formula, LensKind lens, const EyeInputs& eye, double A);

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
