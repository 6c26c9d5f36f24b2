/*
 * Builds one fully filled examination for archive round-trip tests. Every text differs from every
 * other, and the sample includes non-ASCII characters, markup, quotes, binary data with zero bytes
 * and an unmeasured row. sampleTrace gives each reading its own byte pattern, and
 * sampleExamination takes patient, name, eye and time as parameters so a test can make several
 * distinct ones.
 */
#pragma once
// A fully filled examination whose every text differs from every other, so a field stored in the
// wrong column or read back from the wrong one shows as a mismatch.
#include "archive/examination.h"

#include <QUuid>

namespace orvi::test {

// Byte i is (7i + 13·seed) mod 256. With seed 1 this gives 13 and then 20, and seed 0 starts with
// a zero byte, so storage must keep embedded NULs.
inline QByteArray sampleTrace(int seed) {
    QByteArray trace(501, '\0');
    for (int i = 0; i < trace.size(); ++i)
        trace[i] = char((i * 7 + seed * 13) % 256);
    return trace;
}

// Each call makes a new UUID, so two samples differ at least in id. The default time is UTC.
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
    // record holds both a text value and a number, so both kinds must survive storage.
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
    // Power is 19 + 10·side + 0.5·r and refraction is 1.4 − 0.4·r − side, each to two decimals.
    // Side 0 row 0 is "19.00"/"1.40", and side 1 row 0 is "29.00"/"0.40".
    for (int side = 0; side < 2; ++side)
        for (int r = 0; r < 9; ++r)
            e.lens[size_t(side)].table[size_t(r)] = {QString::number(19 + side * 10 + r * 0.5, 'f', 2),
                                                     QString::number(1.4 - r * 0.4 - side, 'f', 2)};
    e.aphakicSpectacle = QStringLiteral("11.34");
    e.aphakicContact = QStringLiteral("12.90");
    e.regressionAdjust = QStringLiteral("0");
    // The minus sign is non-ASCII, to test non-ASCII text in the checks line.
    e.checksLine = QStringLiteral("Check: K1−K2 2.75 D > 2.50");
    // Notes carry markup, double quotes and a semicolon, which must come back unchanged.
    e.notes = QStringLiteral("Both eyes <b>next</b> week, \"urgent\"; ok");
    for (int r = 0; r < 10; ++r) {
        ReadingRow& row = e.readings[size_t(r)];
        // The reference is taken before the break, so the tenth row stays default-built and empty.
        if (r == 9) break; // the tenth row was never measured
        // Each row adds 0.01·r, so row 3 has acd "3.13" and al "23.43".
        row.acd = QString::number(3.1 + r * 0.01, 'f', 2);
        row.lt = QString::number(4.2 + r * 0.01, 'f', 2);
        row.vit = QString::number(16.1 + r * 0.01, 'f', 2);
        row.al = QString::number(23.4 + r * 0.01, 'f', 2);
        // Rows 0 to 7 carry a trace and row 8 carries typed text instead, so both kinds of row are
        // exercised.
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
    // The length is given explicitly so the embedded zero byte does not end the array early.
    e.chart = QByteArray("BM\x00\x01\x02\xff", 6);
    return e;
}

} // namespace orvi::test
