#pragma once
// The settings panel: serial-port parameters, calibration factor and hospital fields, kept in
// "CommSett.Dat" in the program folder.
#include "model/commsett.h"

namespace orvi {

class MainForm;

// The record exists once in the program: the spare fields are written back as last loaded.
CommSettRecord& commSettRecord();

// Fills the port, data-bit and stop-bit lists and sets the defaults (port 1, 115200, 8, 1, NONE).
void fillCommDefaults(MainForm& form);
// Loads the settings file over the defaults when it exists; a damaged or unreadable file loads
// what it can and is reported by the common error report under procName.
void loadCommSettings(MainForm& form, const QString& procName = QStringLiteral("Form_Load"));

void cmdSettings_Click(MainForm& form);
void cmdSave_Click(MainForm& form);
void cmdCancel_Click(MainForm& form);

} // namespace orvi
