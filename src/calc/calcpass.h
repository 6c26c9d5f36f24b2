#pragma once
// The main window's recalculation pass and the handlers of its entry fields. Everything here
// reads the window's controls and writes the results back into them; the arithmetic itself
// lives in biometry.h.
#include "common/validate.h"

#include <QString>

class QLineEdit;

namespace orvi {

class MainForm;

// The recalculation pass: averages and deviations of the readings, keratometry, aphakic and IOL
// powers with the chosen formula, the two result tables and the highest/lowest marking. Runs
// from start-up; no power is shown until K1, K2 and an axial length are entered.
void CalcAvgSD(MainForm& form);

// Keratometry: each unit label follows its own K (empty without one); both fields are rewritten
// with two decimals once both are above 0.
void Calc_K(MainForm& form);

// Derives the surgeon factors and ACD-constants of both lenses from their A-constants, or
// empties the three constant fields of a lens whose A-constant is out of its range; a lens whose
// A-constant is the one its constants were last set for is left as it is.
void Calc_IOLConst(MainForm& form);

// Caption of the IOL power rows for a desired refraction.
inline constexpr const char* kEmmetropiaCaption = "Emmetropia IOL :";
inline constexpr const char* kAmmetropiaCaption = "Ammetropia IOL :";

// The desired-refraction field's rule, run when the field is left: a value outside +-9.99
// becomes 0, the field shows two decimals, and the IOL power captions follow the value.
void applyRefractionRule(MainForm& form);

// Key press in txtFld(index) with the typed key code (Backspace 8, else the character's code):
// returns the key to deliver, 0 to swallow it.
[[nodiscard]] int txtFld_KeyPress(MainForm& form, int index, int keyAscii);

// Key press in the axial length box: only a number with one point and at most two decimals, judged
// on the text the key leaves; returns the key to deliver, 0 to swallow it.
[[nodiscard]] int txtALX_KeyPress(MainForm& form, int keyAscii);

// What the key filter needs to know of a text box: text, Tag, limit, selection and caret.
[[nodiscard]] TextBoxState textBoxState(const QLineEdit& box);

// The key filter of a box that takes a number (K1, K2 and the axial length box) for the box in the
// given state; every other box takes every key. Returns the key to deliver, 0 to swallow it.
[[nodiscard]] int numberBoxKey(const MainForm& form, const QLineEdit& box, const TextBoxState& state,
                               int keyAscii);

// Focus gained by txtFld(index): its whole text is selected.
void txtFld_GotFocus(MainForm& form, int index);

// Leaving txtFld(index): the field's own rule, then the recalculation pass.
void txtFld_Validate(MainForm& form, int index);

// Leaving the axial length box: what the operator typed there becomes the axial length used
// ("entered"), then the recalculation pass.
void txtALX_Validate(MainForm& form);

} // namespace orvi
