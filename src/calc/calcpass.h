#pragma once
// The main window's recalculation pass and the handlers of its entry fields. Everything here
// reads the window's controls and writes the results back into them; the arithmetic itself
// lives in biometry.h.
#include <QString>

namespace orvi {

class MainForm;

// The recalculation pass: averages and deviations of the readings, keratometry, aphakic and IOL
// powers with the chosen formula, the two result tables and the highest/lowest marking. Does
// nothing at all until the serial port has been opened once.
void CalcAvgSD(MainForm& form);

// Keratometry: classifies K1 and K2 (unit labels) and rewrites both fields with two decimals;
// leaves everything alone unless both are above 0.
void Calc_K(MainForm& form);

// Derives the surgeon factors and ACD-constants of both lenses from their A-constants, or
// empties the three constant fields of a lens whose A-constant is out of its range.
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

// Focus gained by txtFld(index): its whole text is selected.
void txtFld_GotFocus(MainForm& form, int index);

// Leaving txtFld(index): the field's own rule, then the recalculation pass.
void txtFld_Validate(MainForm& form, int index);

// Leaving the axial length box: what the operator typed there becomes the axial length used
// ("entered"), then the recalculation pass.
void txtALX_Validate(MainForm& form);

} // namespace orvi
