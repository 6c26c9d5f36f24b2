#pragma once
// The "Lens" choice of each lens side and the lens catalogue window. Choosing a lens fills that
// side's constant boxes from the catalogue and names the model for the examination; typing a
// constant by hand afterwards forgets the model ("constants typed"). The last item of each
// choice opens the catalogue window.
#include "archive/lenscatalogue.h"

#include <QWidget>

#include <functional>

class QTableWidget;
class QPushButton;
class QFileDialog;

namespace orvi {

class MainForm;

// The catalogue the window works with, or null while no archive is open.
using CatalogueSource = std::function<LensCatalogue*()>;

// Wires the two Lens choices and the catalogue window. Call once after the calculation's wiring.
void installLensChoice(MainForm& form, CatalogueSource source);

// Reloads both choices from the catalogue (after the catalogue changed or an archive opened).
void refreshLensChoice(MainForm& form);

// Chooses a catalogue lens for a side (0 PC-IOL, 1 AC-IOL): its constants go into the side's
// boxes, its model is recorded and the recalculation pass runs.
void chooseLens(MainForm& form, int side, const CatalogueLens& lens);

// Shows the lens an archived examination recorded for a side ("constants typed", or the label of
// a catalogue lens, retired or not) without touching the side's boxes, which hold the stored
// constants. Haigis then computes with that lens's own a0, a1, a2 as the catalogue has them.
void showRecordedLens(MainForm& form, int side, const QString& recorded);

// The item of each choice that opens the catalogue window.
inline constexpr const char* kEditCatalogueItem = "Lens catalogue\u2026";
inline constexpr const char* kNoLensItem = "(constants typed)";

class LensCatalogueView final : public QWidget {
  public:
    LensCatalogueView(MainForm& form, CatalogueSource source, QWidget* parent);

    // Reads the catalogue again into the table, retired lenses included.
    void reload();
    // Stores every row of the table that differs from the catalogue; refused rows are named
    // and stay as typed. Returns whether everything was stored.
    bool save();
    void addRow();
    // Retires the lens of the current row, or brings a retired one back.
    void toggleRetired();
    // Imports or exports the file at path (what the file dialogs hand over).
    bool importFrom(const QString& path);
    bool exportTo(const QString& path);

    [[nodiscard]] QTableWidget* table() const { return m_table; }
    // The file dialog the Import or Export button opened last (never modal, never a nested loop).
    [[nodiscard]] QFileDialog* fileDialog() const { return m_dialog; }

  private:
    void openFileDialog(bool import);
    void tell(const QString& text, bool problem);

    MainForm& m_form;
    CatalogueSource m_source;
    QTableWidget* m_table = nullptr;
    QFileDialog* m_dialog = nullptr;
    std::vector<CatalogueLens> m_shown; // the catalogue as last read, row by row
};

// The catalogue window of the form, or null when it was never opened.
[[nodiscard]] LensCatalogueView* catalogueViewOf(const MainForm& form);

} // namespace orvi
