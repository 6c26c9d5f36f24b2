#pragma once
// One examination as a plain value: what the window showed when the report was generated, kept as
// the texts the operator saw (so a review shows exactly those texts and a stored result can be
// compared with a recomputed one), plus the bytes of every stored trace and the report itself.
// It knows no widget and no database; capture.h fills it from the window model and puts it back,
// the archive stores and loads it.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <array>

namespace orvi {

// The patient as the window's patient boxes show them, plus the patient record class's map form.
// The ID (txtFld(1)) identifies a patient; an empty ID files the examination without a patient
// record (it is still found by name).
struct PatientData {
    QString patientId; // txtFld(1)
    QString name;      // txtFld(0)
    QString age;       // txtFld(17)
    QString sex;       // cmdSex caption without "&": "Male" or "Female"
    QString contact;   // txtFld(2)
    QString place;     // txtFld(19)
    QString reference; // txtFld(18)
    // The patient record class's fields by name (its toVariantMap form); empty when none was made.
    QVariantMap record;
};

// One row of the readings grid: the four distances as shown and the reading's trace. trace holds
// the 501 amplitudes as bytes when the grid's Data cell was such a trace; a Data cell that is not
// (typed by hand) is kept as its text in dataText instead, so nothing the grid held is lost.
struct ReadingRow {
    QString acd, lt, vit, al;
    QByteArray trace;
    QString dataText;

    [[nodiscard]] bool isEmpty() const {
        return acd.isEmpty() && lt.isEmpty() && vit.isEmpty() && al.isEmpty() && trace.isEmpty() &&
               dataText.isEmpty();
    }
};

struct ResultRow {
    QString power;      // "IOL (D)" column
    QString refraction; // "REF (D)" column
};

// One lens side (0 PC-IOL, 1 AC-IOL) with its constants as typed and its results as shown.
struct LensData {
    QString aConst;                 // txtFld(10) / txtFld(15)
    QString acdConst;               // txtFld(11) / txtFld(14)
    QString surgeonFactor;          // txtFld(12) / txtFld(13)
    QString power;                  // lbl(8) / lbl(10): the chosen formula's power for the desired refraction
    QString powerCaption;           // lblName(19) / lblName(24): "Emmetropia IOL :" or "Ammetropia IOL :"
    QString emmetropiaPower;        // lbl(0) / lbl(3): the regression formula's emmetropia power
    QString refractionFactor;       // lbl(7) / lbl(9)
    std::array<ResultRow, 9> table; // fgIOL1 rows 1 to 9
    QString lensModel;              // the catalogue lens chosen for the side, or "constants typed"
};

inline constexpr int kReadingRows = 10;

struct Examination {
    // ---- identity ----
    QString id;             // UUID of the examination, made by the workstation
    QString versionId;      // UUID of this stored version; a resend of the same version is harmless
    int version = 0;        // 1, 2, ... as the archive numbered it; 0 before it is stored
    QDateTime takenAt;      // when the examination began (its first report), UTC
    QDateTime storedAt;     // when this version was stored, UTC
    QString workstation;    // host name
    QString operatorName;   // the settings panel's doctor / operator box
    QString programVersion; // the program that stored it

    PatientData patient;

    // ---- the eye and the modes ----
    QString eye;       // "OD" or "OS"
    QString eyeType;   // cmbFld(2)
    QString modeAuto;  // cmdAUTOMAN caption without "&": "Auto" or "Manual"
    QString modeProbe; // cmdIMMCONTAC caption without "&": "Contact ON" or "Immersion ON"
    QString velocityVitreous, velocityLens, velocityAverage; // txtFld(7), (8), (9)
    QString calibrationFactor;                               // txtCF as set in the settings panel

    // ---- keratometry and the calculation's entries ----
    QString k1, k2;            // txtFld(3), (4) as typed (mm or D)
    QString k1Unit, k2Unit;    // lblUnit(0), (1): "mm", "D" or ""
    QString meanK;             // lbl(5): mean K in D
    QString iolAConst;         // txtFld(5), the A-constant of the patient's lens box
    QString desiredRefraction; // txtFld(6)
    QString formula;           // cmbFld(5)
    QString axialLength;       // txtALX: the AL the formulas used
    QString selectedAl;        // lbl(4): AL of the reading row last chosen

    // ---- results ----
    std::array<LensData, 2> lens; // 0 PC-IOL, 1 AC-IOL
    QString aphakicSpectacle;     // lbl(2)
    QString aphakicContact;       // lblFld(1)
    QString regressionAdjust;     // lbl(6)
    QString checksLine;           // the validation line under the results
    QString notes;                // txtFld(16)

    // ---- readings ----
    std::array<ReadingRow, kReadingRows> readings; // fgBR rows 1 to 10
    std::array<QString, 4> average;                // fgBR row 11 ("AVG"), ACD LT VIT AL
    std::array<QString, 4> deviation;              // fgBR row 12 ("SD")

    // ---- the report as generated (or as edited in the viewer) ----
    QString reportKind; // "generated" or "edited"
    QString reportHtml;
    QByteArray chart; // the chart picture the report shows, as its file's bytes
};

// A found examination as the archive window lists it (its latest version).
struct ExaminationSummary {
    QString id;
    int version = 0;
    QDateTime takenAt;
    QString patientId;
    QString patientName;
    QString eye;
    QString eyeType;
    QString alAverage; // fgBR AVG row, AL
    QString meanK;
    QString pcPower;
    QString formula;
    QString checksLine;
    // Numbers for comparisons with another examination; NaN when the text held none.
    double axialLengthValue = 0.0; // the AL the formulas used
    double meanKValue = 0.0;
    double pcPowerValue = 0.0;
    QString pcAConst;
    QString desiredRefraction;
    // Stored on this workstation and not yet sent to the clinic's server (its outbox).
    bool waiting = false;
};

// One stored version of an examination's report. Earlier versions stay readable; every version
// but the last is superseded.
struct ReportVersion {
    int version = 0;
    QString versionId;
    QDateTime storedAt;
    QString kind; // "generated" or "edited"
    bool superseded = false;
    QString html;
};

} // namespace orvi
