#pragma once
// Echo positions to the four texts of a reading (ACD, LT, VIT, AL), for the eye type in force.
// Pure: no widgets.
#include <QString>

namespace orvi {

struct ReadingTexts {
    QString acd, lt, vit, al;
};

// p1, p2, p3: sample positions of lens front, lens back and retina (0 when not found); pitch in
// mm per sample; calib the calibration offset in mm.
[[nodiscard]] ReadingTexts readingDistances(const QString& eyeType, int p1, int p2, int p3, double pitch,
                                            double calib);

// What manual freezing stores: the axial length only, the other three columns "0".
[[nodiscard]] ReadingTexts axialLengthOnly(int p3, double pitch, double calib);

} // namespace orvi
