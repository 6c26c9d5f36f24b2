#pragma once
// The lens catalogue: the clinic's lenses with their constants, kept in the archive's database so
// every workstation chooses from the same list. A lens is chosen by its model rather than by
// typing its constants, which is where typing errors come from. The program ships no
// manufacturer's constants (they change, and a wrong one is a wrong lens): a new catalogue holds
// one example row, "Example lens, replace me", without constants.
//
// Rows are never deleted: an examination names the model it was computed with, and a lens that
// is no longer used is retired, which hides it from the choice and keeps it for the record.
#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace orvi {

class SqlArchive;

inline constexpr const char* kExampleLensModel = "Example lens, replace me";

struct CatalogueLens {
    qint64 id = 0; // 0 until stored
    QString manufacturer;
    QString model;
    QString position = QStringLiteral("PC"); // "PC" or "AC"
    std::optional<double> aConst;            // SRK II, SRK/T
    std::optional<double> acdConst;          // Binkhorst II
    std::optional<double> surgeonFactor;     // Holladay 1
    std::optional<double> pacd;              // Hoffer Q
    std::optional<double> a0, a1, a2;        // Haigis
    QString note;
    bool active = true;

    // What the Lens choice shows and the examination records: "Manufacturer Model".
    [[nodiscard]] QString label() const;
    [[nodiscard]] bool hasHaigis() const { return a0 && a1 && a2; }
    friend bool operator==(const CatalogueLens& a, const CatalogueLens& b);
};

// Why a lens cannot be stored, or "" when it can. The constants go through the checks of the
// window's boxes: at most 5 characters as the box would show them, and the A-constant within the
// range the window accepts for the lens's position (PC 100-130, AC 110-120).
[[nodiscard]] QString lensRefusal(const CatalogueLens& lens);

// ---- CSV ----

// One header row, then one lens a line: manufacturer, model, position, a_const, acd_const,
// surgeon_factor, pacd, a0, a1, a2, note, active ("1"/"0"; empty = 1). Fields with a comma, a
// quote or a line break are quoted, quotes doubled.
[[nodiscard]] QByteArray catalogueCsv(const std::vector<CatalogueLens>& lenses);

// The lenses of a CSV file, or the first bad line by its number (the header is line 1) and why;
// a file with a bad line gives no lens at all.
struct CatalogueCsv {
    std::vector<CatalogueLens> lenses;
    int badLine = 0;
    QString error; // "line 4: the A-constant 99 is outside 100-130 for a PC lens"
    [[nodiscard]] bool ok() const { return error.isEmpty(); }
};
[[nodiscard]] CatalogueCsv parseCatalogueCsv(const QByteArray& bytes);

// ---- the catalogue in the archive ----

class LensCatalogue {
  public:
    // Works on the archive's own connection; the archive must outlive the catalogue.
    explicit LensCatalogue(SqlArchive& archive);

    // Active lenses only unless includeRetired, ordered by manufacturer and model.
    [[nodiscard]] std::optional<std::vector<CatalogueLens>> list(bool includeRetired = false);
    [[nodiscard]] std::optional<CatalogueLens> lens(qint64 id);
    // Stores a new lens and returns its id; a lens of the same manufacturer, model and position
    // already in the catalogue is refused.
    [[nodiscard]] std::optional<qint64> add(const CatalogueLens& lens);
    // Rewrites the lens of lens.id.
    [[nodiscard]] bool update(const CatalogueLens& lens);
    // Retires (hides from the choice) or brings back a lens.
    [[nodiscard]] bool setActive(qint64 id, bool active);
    // All of the file or nothing: a lens of the same manufacturer, model and position is
    // rewritten, any other added. Returns how many lenses the file held.
    [[nodiscard]] std::optional<int> importCsv(const QByteArray& bytes);
    [[nodiscard]] std::optional<QByteArray> exportCsv();

    [[nodiscard]] const QString& lastError() const { return m_error; }

  private:
    bool fail(const QString& message);
    bool writeLens(const CatalogueLens& lens, qint64 id, bool insert);
    std::optional<qint64> findSame(const CatalogueLens& lens);
    std::optional<qint64> nextId();

    SqlArchive& m_archive;
    QString m_error;
};

} // namespace orvi
