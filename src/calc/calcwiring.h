#pragma once
// Connects the recalculation pass and the entry-field handlers to the window's controls.
namespace orvi {

class MainForm;

// Sets form.hooks.calcAvgSD and watches every txtFld element (key press filter, whole-text
// selection on focus, validation when focus moves on to another control) and txtALX
// (validation), and shows the validation findings after every pass. Call once after the form
// is created.
void installCalc(MainForm& form);

} // namespace orvi
