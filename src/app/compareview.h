#pragma once
// The "Compare" view: for each lens of the last recalculation pass, every formula's power for the
// desired refraction, the two half-dioptre lenses beside it with the refraction each leaves, the
// formula in use marked, and how far the formulas lie apart. It opens beside the main window,
// never modal, and follows every pass while it is open.
#include <QWidget>

class QLabel;
class QTableWidget;

namespace orvi {

class MainForm;

class CompareView final : public QWidget {
  public:
    explicit CompareView(MainForm& form, QWidget* parent = nullptr);

    // Shows the comparison the form holds now.
    void refresh();

    [[nodiscard]] QTableWidget* table(int lens) const { return m_tables[lens]; }
    [[nodiscard]] QLabel* spreadLabel(int lens) const { return m_spreads[lens]; }
    [[nodiscard]] QLabel* headerLabel(int lens) const { return m_headers[lens]; }

  private:
    MainForm& m_form;
    QLabel* m_empty = nullptr;
    QLabel* m_headers[2] = {};
    QTableWidget* m_tables[2] = {};
    QLabel* m_spreads[2] = {};
};

// Wires the Compare button: it opens (or raises) the view, and the view follows every pass.
// Call once, after the calculation's own wiring.
void installCompare(MainForm& form);

// The view of the form's window, or null when it was never opened.
[[nodiscard]] CompareView* compareViewOf(const MainForm& form);

} // namespace orvi
