#pragma once
// The latest examination of the patient's other eye, as far as the validation compares it with
// the eye on the screen. The archive fills it in the window (MainForm::otherEye); the calculator
// takes it from its options.
#include <QDate>
#include <QString>

namespace orvi {

struct OtherEye {
    QString eye;              // "OD" or "OS"; empty when unknown (the calculator)
    QDate date;               // when it was examined; invalid when unknown
    double axialLength = 0.0; // mm; 0 = not known
    double meanK = 0.0;       // D; 0 = not known
    double pcPower = 0.0;     // the PC-IOL power for its desired refraction; 0 = not known
    QString formula;          // the formula of that power
    double pcAConst = 0.0;    // the lens constant of that power
};

} // namespace orvi
