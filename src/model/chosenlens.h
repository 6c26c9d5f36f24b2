#pragma once
// The catalogue lens chosen for one side (PC-IOL or AC-IOL) of the window. Choosing a lens
// fills that side's constant boxes from the catalogue and names the model with the examination;
// typing a constant by hand afterwards forgets the model, and the examination then says
// "constants typed".
#include <QString>

namespace orvi {

inline constexpr const char* kConstantsTyped = "constants typed";
// The id of a lens an archived examination names that the catalogue no longer holds under that
// name: it is still shown and recorded, but has no constants of its own to give.
inline constexpr qint64 kLensNotInCatalogue = -2;

struct ChosenLens {
    qint64 id = 0;          // the catalogue row, 0 when no lens is chosen (or kLensNotInCatalogue)
    QString model;          // "Manufacturer Model" as the choice shows it; empty when none
    bool hasHaigis = false; // the lens carries its own a0, a1, a2 (a catalogue row, or given by hand)
    double a0 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    [[nodiscard]] bool isChosen() const { return id != 0; }
    // What the examination records for the side: the model, or "constants typed".
    [[nodiscard]] QString recorded() const {
        return isChosen() ? model : QString::fromLatin1(kConstantsTyped);
    }
};

} // namespace orvi

namespace orvi {

class MainForm;

// The lens chosen for a side of the window (0 PC-IOL, 1 AC-IOL), kept with the window itself;
// no lens is chosen until the Lens choice sets one.
[[nodiscard]] ChosenLens& chosenLens(MainForm& form, int side);
[[nodiscard]] ChosenLens chosenLens(const MainForm& form, int side);

// The A-constant a side's surgeon factor and ACD-constant were last set for: derived from it,
// filled with it from the catalogue, or shown with it from the archive; NaN before the first.
// The two are derived again only when the A-constant changes, so a constant the operator typed
// (Hoffer Q's pACD above all) stays what was typed when a box is merely left.
[[nodiscard]] double& constantsSetForA(MainForm& form, int side);

} // namespace orvi
