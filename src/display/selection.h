#pragma once
// Eye, lens and mode selection: the eye-type list with its velocity table, the formula list, the
// eye switch and the caption toggles.
#include <QString>
#include <optional>

namespace orvi {

class MainForm;

// Sound velocities (m/s, as text) of an eye type; "Manual" has none and lets the operator type
// them; an unknown type gives nothing.
struct EyeVelocities {
    QString vitreous, lens, average;
    bool manual = false;
};
[[nodiscard]] std::optional<EyeVelocities> velocitiesFor(const QString& eyeType);

// Selection of the list array member index (2: eye type, 5: formula, others: nothing).
void cmbFld_Click(MainForm& form, int index);
void cmdEye_Click(MainForm& form);
void cmdSex_Click(MainForm& form);
void cmdIMMCONTAC_Click(MainForm& form);

inline constexpr const char* kEyeSwitchQuestion =
    "Please Generate Report Before Going to Next Eye or  Else Ignore,Data will be lost";

} // namespace orvi
