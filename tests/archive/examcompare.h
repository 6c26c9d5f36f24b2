/*
 * Compares two examinations with one gtest expectation per field, so a failure names the field
 * that differs. The same applies to both lens sides, with their nine table rows, and to the ten
 * reading rows. SCOPED_TRACE adds the lens side or the 1-based reading row to each failure inside
 * the loops, so equal-named fields from different rows can be told apart.
 */
#pragma once
// Two examinations compared field by field.
#include "archive/examination.h"

#include <gtest/gtest.h>

namespace orvi::test {

// Every field of two examinations, one expectation each so a mismatch names its field.
inline void expectSameExamination(const Examination& a, const Examination& b) {
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.takenAt, b.takenAt);
    EXPECT_EQ(a.workstation, b.workstation);
    EXPECT_EQ(a.operatorName, b.operatorName);
    EXPECT_EQ(a.programVersion, b.programVersion);
    EXPECT_EQ(a.patient.patientId, b.patient.patientId);
    EXPECT_EQ(a.patient.name, b.patient.name);
    EXPECT_EQ(a.patient.age, b.patient.age);
    EXPECT_EQ(a.patient.sex, b.patient.sex);
    EXPECT_EQ(a.patient.contact, b.patient.contact);
    EXPECT_EQ(a.patient.place, b.patient.place);
    EXPECT_EQ(a.patient.reference, b.patient.reference);
    EXPECT_EQ(a.patient.record, b.patient.record);
    EXPECT_EQ(a.eye, b.eye);
    EXPECT_EQ(a.eyeType, b.eyeType);
    EXPECT_EQ(a.modeAuto, b.modeAuto);
    EXPECT_EQ(a.modeProbe, b.modeProbe);
    EXPECT_EQ(a.velocityVitreous, b.velocityVitreous);
    EXPECT_EQ(a.velocityLens, b.velocityLens);
    EXPECT_EQ(a.velocityAverage, b.velocityAverage);
    EXPECT_EQ(a.calibrationFactor, b.calibrationFactor);
    EXPECT_EQ(a.k1, b.k1);
    EXPECT_EQ(a.k2, b.k2);
    EXPECT_EQ(a.k1Unit, b.k1Unit);
    EXPECT_EQ(a.k2Unit, b.k2Unit);
    EXPECT_EQ(a.meanK, b.meanK);
    EXPECT_EQ(a.iolAConst, b.iolAConst);
    EXPECT_EQ(a.desiredRefraction, b.desiredRefraction);
    EXPECT_EQ(a.formula, b.formula);
    EXPECT_EQ(a.axialLength, b.axialLength);
    EXPECT_EQ(a.selectedAl, b.selectedAl);
    // Side 0 is labelled PC-IOL and side 1 AC-IOL, and the trace applies to every expectation in
    // that iteration.
    for (size_t side = 0; side < 2; ++side) {
        SCOPED_TRACE(side == 0 ? "PC-IOL" : "AC-IOL");
        const LensData& x = a.lens[side];
        const LensData& y = b.lens[side];
        EXPECT_EQ(x.aConst, y.aConst);
        EXPECT_EQ(x.acdConst, y.acdConst);
        EXPECT_EQ(x.surgeonFactor, y.surgeonFactor);
        EXPECT_EQ(x.power, y.power);
        EXPECT_EQ(x.powerCaption, y.powerCaption);
        EXPECT_EQ(x.emmetropiaPower, y.emmetropiaPower);
        EXPECT_EQ(x.refractionFactor, y.refractionFactor);
        // Nine table rows per side, reported 1-based.
        for (size_t r = 0; r < 9; ++r) {
            EXPECT_EQ(x.table[r].power, y.table[r].power) << "row " << r + 1;
            EXPECT_EQ(x.table[r].refraction, y.table[r].refraction) << "row " << r + 1;
        }
    }
    EXPECT_EQ(a.aphakicSpectacle, b.aphakicSpectacle);
    EXPECT_EQ(a.aphakicContact, b.aphakicContact);
    EXPECT_EQ(a.regressionAdjust, b.regressionAdjust);
    EXPECT_EQ(a.checksLine, b.checksLine);
    EXPECT_EQ(a.notes, b.notes);
    // All ten reading rows are compared, including ones left empty, so an unmeasured row must also
    // come back empty.
    for (size_t r = 0; r < 10; ++r) {
        SCOPED_TRACE(r + 1);
        EXPECT_EQ(a.readings[r].acd, b.readings[r].acd);
        EXPECT_EQ(a.readings[r].lt, b.readings[r].lt);
        EXPECT_EQ(a.readings[r].vit, b.readings[r].vit);
        EXPECT_EQ(a.readings[r].al, b.readings[r].al);
        // The trace bytes and the typed text are compared separately, since a row fills one or the
        // other.
        EXPECT_EQ(a.readings[r].trace, b.readings[r].trace);
        EXPECT_EQ(a.readings[r].dataText, b.readings[r].dataText);
    }
    // Average and deviation are compared whole rather than element by element.
    EXPECT_EQ(a.average, b.average);
    EXPECT_EQ(a.deviation, b.deviation);
    EXPECT_EQ(a.reportKind, b.reportKind);
    EXPECT_EQ(a.reportHtml, b.reportHtml);
    EXPECT_EQ(a.chart, b.chart);
}

} // namespace orvi::test
