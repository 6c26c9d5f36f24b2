#pragma once
// The validation findings on the main window: after every recalculation pass the values the
// checks concern are tinted (amber: look again, red: implausible) with the reason in their
// tooltip, cells of the readings grid get a coloured frame over their own colours, and lblChecks
// lists the findings in one line. Nothing here changes a number or opens a dialog.
#include "calc/checks.h"

namespace orvi {

class MainForm;

// The values the checks look at, as the window shows them. axialLengthEntered is the axial
// length as the pass read it; the calculation used it with two decimals. When it was empty, the
// box's value after the pass (the average carried in for the next pass) is checked instead.
[[nodiscard]] CheckInputs checkInputsFrom(const MainForm& form, double axialLengthEntered);

// Shows the findings and removes the marks of earlier findings that are gone.
void showChecks(MainForm& form, const std::vector<Finding>& findings);

// Gathers, checks and shows.
void refreshChecks(MainForm& form, double axialLengthEntered);

// Sets form.hooks.afterCalcAvgSD, and looks again after the eye switch, which empties the
// readings without a pass. Call once after the form is created.
void installChecks(MainForm& form);

} // namespace orvi
