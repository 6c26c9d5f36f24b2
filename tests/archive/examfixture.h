#pragma once
// A fully filled examination whose every text differs from every other, so a field stored in the
// wrong column or read back from the wrong one shows as a mismatch.
#include "archive/examination.h"

#include <QUuid>
#include <gtest/gtest.h>

namespace orvi::test {

inline QByteArray sampleTrace(int seed) {
    QByteArray trace(501, '\0');
    for (int i = 0; i < trace.size(); ++i)
        trace[i] = char((i * 7 + seed * 13) % 256);
    return trace;
}

inline Examination sampleExamination(const QString& patientId = QStringLiteral("P-1001"),
                                     const QString& name = QStringLiteral("Zoë Ångström"),
                                     const QString& eye = QStringLiteral("OD"),
                                     const QDateTime& takenAt = QDateTime(QDate(2026, 12, 5),
                                                                          QTime(16, 31, 42), Qt::UTC)) {
    Examination e;
    e.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    e.takenAt = takenAt;
    e.workstation = QStringLiteral("room-2");
    e.operatorName = QStringLiteral("Dr. Ray");
    e.programVersion = QStringLiteral("1.0");
    e.patient = {patientId,
                 name,
                 QStringLiteral("67"),
                 QStringLiteral("Female"),
                 QStringLiteral("555 0101"),
                 QStringLiteral("Lyon"),
                 QStringLiteral("Ref 7"),
                 {}};
    e.patient.record = {{QStringLiteral("sPatn_Name"), name}, {QStringLiteral("nAge"), 67}};
    e.eye = eye;
    e.eyeType = QStringLiteral("Dense Cat");
    e.modeAuto = QStringLiteral("Auto");
    e.modeProbe = QStringLiteral("Contact ON");
    e.velocityVitreous = QStringLiteral("1532");
    e.velocityLens = QStringLiteral("1629");
    e.velocityAverage = QStringLiteral("1555");
    e.calibrationFactor = QStringLiteral("0.12");
    e.k1 = QStringLiteral("7.80");
    e.k2 = QStringLiteral("44.00");
    e.k1Unit = QStringLiteral("mm");
    e.k2Unit = QStringLiteral("D");
    e.meanK = QStringLiteral("43.63");
    e.iolAConst = QStringLiteral("118.0");
    e.desiredRefraction = QStringLiteral("-0.50");
    e.formula = QStringLiteral("SRK/T");
    e.axialLength = QStringLiteral("23.40");
    e.selectedAl = QStringLiteral("23.41");
    e.lens[0] = {QStringLiteral("118.4"),
                 QStringLiteral("5.2"),
                 QStringLiteral("1.45"),
                 QStringLiteral("21.12"),
                 QStringLiteral("Ammetropia IOL :"),
                 QStringLiteral("20.75"),
                 QStringLiteral("1.25"),
                 {}};
    e.lens[1] = {QStringLiteral("115.3"),
                 QStringLiteral("3.39"),
                 QStringLiteral("-0.31"),
                 QStringLiteral("18.02"),
                 QStringLiteral("Ammetropia IOL :"),
                 QStringLiteral("17.65"),
                 QStringLiteral("1"),
                 {}};
    for (int side = 0; side < 2; ++side)
        for (int r = 0; r < 9; ++r)
            e.lens[size_t(side)].table[size_t(r)] = {QString::number(19 + side * 10 + r * 0.5, 'f', 2),
                                                     QString::number(1.4 - r * 0.4 - side, 'f', 2)};
    e.aphakicSpectacle = QStringLiteral("11.34");
    e.aphakicContact = QStringLiteral("12.90");
    e.regressionAdjust = QStringLiteral("0");
    e.checksLine = QStringLiteral("Check: K1−K2 2.75 D > 2.50");
    e.notes = QStringLiteral("Both eyes <b>next</b> week, \"urgent\"; ok");
    for (int r = 0; r < 10; ++r) {
        ReadingRow& row = e.readings[size_t(r)];
        if (r == 9) break; // the tenth row was never measured
        row.acd = QString::number(3.1 + r * 0.01, 'f', 2);
        row.lt = QString::number(4.2 + r * 0.01, 'f', 2);
        row.vit = QString::number(16.1 + r * 0.01, 'f', 2);
        row.al = QString::number(23.4 + r * 0.01, 'f', 2);
        if (r == 8)
            row.dataText = QStringLiteral("typed, not a trace");
        else
            row.trace = sampleTrace(r);
    }
    e.average = {QStringLiteral("3.14"), QStringLiteral("4.24"), QStringLiteral("16.14"),
                 QStringLiteral("23.44")};
    e.deviation = {QStringLiteral("0.03"), QStringLiteral("0.03"), QStringLiteral("0.03"),
                   QStringLiteral("0.03")};
    e.reportKind = QStringLiteral("generated");
    e.reportHtml = QStringLiteral("<html><body>Zoë Ångström, 23.44 mm</body></html>");
    e.chart = QByteArray("BM\x00\x01\x02\xff", 6);
    return e;
}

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
    for (size_t r = 0; r < 10; ++r) {
        SCOPED_TRACE(r + 1);
        EXPECT_EQ(a.readings[r].acd, b.readings[r].acd);
        EXPECT_EQ(a.readings[r].lt, b.readings[r].lt);
        EXPECT_EQ(a.readings[r].vit, b.readings[r].vit);
        EXPECT_EQ(a.readings[r].al, b.readings[r].al);
        EXPECT_EQ(a.readings[r].trace, b.readings[r].trace);
        EXPECT_EQ(a.readings[r].dataText, b.readings[r].dataText);
    }
    EXPECT_EQ(a.average, b.average);
    EXPECT_EQ(a.deviation, b.deviation);
    EXPECT_EQ(a.reportKind, b.reportKind);
    EXPECT_EQ(a.reportHtml, b.reportHtml);
    EXPECT_EQ(a.chart, b.chart);
}

} // namespace orvi::test
