#pragma once
// The readings grid's events: reviewing and choosing a reading, clearing one for
// re-measurement, and the guards on typing into its cells.
#include <QString>

namespace orvi {

class MainForm;

void fgBR_AfterRowColChange(MainForm& form, int newRow);
// Esc (27) or space (32) clears the current row.
void fgBR_KeyPress(MainForm& form, int key);
// Only reading cells (rows 1 to 10, columns 1 to 5) may be edited.
void fgBR_BeforeEdit(int row, int col, bool& cancel);
// A distance cell takes only a distance, as the axial length box does; a refused key beeps.
void fgBR_KeyPressEdit(MainForm& form, int row, int col, int& key);
void fgBR_AfterEdit(MainForm& form, int row, int col);

} // namespace orvi
