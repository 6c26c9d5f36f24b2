/*
 * Moves an examination between the main window's controls and an Examination value, in both
 * directions, and compares two examinations' results. captureExamination reads each box, label and
 * grid cell as the text shown. A reading's Data cell becomes trace bytes where the text
 * round-trips exactly. showExamination writes the same controls back, holding off change signals
 * on text boxes and combos, and then sets the axial length through setALX with a source worked out
 * from the readings. Both directions take their control indexes from kLens and the readings
 * constants, so moving a control on the form means changing it there once.
 */
#include "archive/capture.h"

#include "common/numbers.h"
#include "model/chosenlens.h"
#include "model/mainform.h"
#include "model/readingsgridlayout.h"
#include "support/patnmast.h"

#include <QSignalBlocker>

namespace orvi {

namespace {

// Strips every '&', so "Ma&le" and "Male" compare equal with a stored caption.
QString withoutAmpersand(const QString& caption) {
    QString s = caption;
    s.remove(QLatin1Char('&'));
    return s;
}

// A stored caption (without "&") back to the button's caption among those it can hold.
void setCaptionFrom(QPushButton* button, const QString& stored, std::initializer_list<const char*> captions) {
    // A stored caption matching none of the listed ones leaves the button's text as it is.
    for (const char* c : captions) {
        const QString caption = QString::fromUtf8(c);
        if (withoutAmpersand(caption) == stored) {
            button->setText(caption);
            return;
        }
    }
}

// Selects the entry with that text; a text the list does not hold is shown as typed when the
// list is editable, otherwise the selection stays.
void setComboText(QComboBox* combo, const QString& text) {
    // Blocks the combo's signals while the stored value is put back, so handlers connected to it
    // do not run during a review.
    const QSignalBlocker quiet(combo);
    const int i = combo->findText(text);
    if (i >= 0)
        combo->setCurrentIndex(i);
    else if (combo->isEditable())
        combo->setEditText(text);
}

struct LensControls {
    int aConst, acdConst, surgeonFactor; // txtFld indexes
    int power, emmetropia, factor;       // lbl indexes
    int caption;                         // lblName index
};
// Entry 0 is the side that resultDifferences labels PC-IOL, and entry 1 the side it labels AC-IOL.
// Each field is an index into the form array named in the struct's comments.
const LensControls kLens[2] = {{10, 11, 12, 8, 0, 7, 19}, {15, 14, 13, 10, 3, 9, 24}};

// Where the stored axial length came from, which the examination does not hold: the readings'
// average when it is that, else the reading it was chosen from, else typed. Haigis takes the
// chosen reading's ACD rather than the average's, and the report names the source.
QString storedALXSource(const MainForm& form, const Examination& e) {
    const double al = mGet_Double(e.axialLength);
    // The negated test also turns away zero, negative and NaN, giving an empty source.
    if (!(al > 0)) return QString();
    const QString average = averageALXSource(*form.fgBR);
    // The average array starts at the ACD column, so kAlCol - kAcdCol is the AL slot. A matching
    // average wins over a matching single reading.
    if (!average.isEmpty() && mGet_Double(e.average[size_t(readings::kAlCol - readings::kAcdCol)]) == al)
        return average;
    // Rows are searched only when the chosen-reading label equals the axial length. The first row
    // whose AL matches names the source.
    if (mGet_Double(e.selectedAl) == al)
        for (int r = readings::kFirstRow; r <= readings::kLastRow; ++r)
            if (mGet_Double(e.readings[size_t(r - readings::kFirstRow)].al) == al) return readingALXSource(r);
    // Neither the average nor a chosen reading matched, so the value is taken as typed.
    return QString::fromLatin1(kALXEntered);
}

} // namespace

QString eyeCode(const QString& caption) {
    // Any caption other than Left(OS), including an empty one, counts as OD.
    return withoutAmpersand(caption) == QLatin1String("Left(OS)") ? QStringLiteral("OS")
                                                                  : QStringLiteral("OD");
}

QString eyeCaption(const QString& code) {
    // The reverse mapping: any code other than "OS" gives the right-eye caption.
    return code == QLatin1String("OS") ? QStringLiteral("&Left(OS)") : QStringLiteral("&Right(OD)");
}

QByteArray traceBytes(const QString& text) {
    // Empty text gives empty bytes, the same result as a rejected list; the caller then keeps the
    // text itself.
    if (text.isEmpty()) return {};
    const QStringList parts = text.split(QLatin1Char(','));
    QByteArray bytes;
    bytes.reserve(parts.size());
    for (const QString& p : parts) {
        bool ok = false;
        const uint v = p.toUInt(&ok);
        // Only the exact text the chart writes round-trips: no blanks, signs or leading zeros.
        if (!ok || v > 255 || p != QString::number(v)) return {};
        bytes.append(char(v));
    }
    return bytes;
}

QString traceText(const QByteArray& trace) {
    QString text;
    // At most three digits and one comma per byte.
    text.reserve(trace.size() * 4);
    for (int i = 0; i < trace.size(); ++i) {
        if (i) text += QLatin1Char(',');
        // The cast to quint8 keeps bytes above 127 positive: byte 200 is written "200", which
        // traceBytes reads back as the same byte.
        text += QString::number(quint8(trace[i]));
    }
    return text;
}

PatientData capturePatient(const MainForm& form) {
    PatientData p;
    // Only the patient ID is trimmed, because patientKey compares it. The other boxes are kept
    // exactly as shown.
    p.patientId = form.txtFld[1]->text().trimmed();
    p.name = form.txtFld[0]->text();
    p.age = form.txtFld[17]->text();
    p.sex = withoutAmpersand(form.cmdSex->text());
    p.contact = form.txtFld[2]->text();
    p.place = form.txtFld[19]->text();
    p.reference = form.txtFld[18]->text();
    PatnMast record;
    record.sPatn_Name(p.name);
    // An age box that does not parse as a number gives 0 in the record; p.age keeps the text.
    record.nAge(p.age.trimmed().toInt());
    record.sSex(p.sex);
    record.sMRF_No(p.patientId);
    p.record = record.toVariantMap();
    return p;
}

Examination captureExamination(const MainForm& form) {
    Examination e;
    e.patient = capturePatient(form);
    e.operatorName = form.txtDrName->text();
    e.calibrationFactor = form.txtCF->text();
    e.eye = eyeCode(form.cmdEye->text());
    e.eyeType = form.cmbFld[2]->currentText();
    e.modeAuto = withoutAmpersand(form.cmdAUTOMAN->text());
    e.modeProbe = withoutAmpersand(form.cmdIMMCONTAC->text());
    e.velocityVitreous = form.txtFld[7]->text();
    e.velocityLens = form.txtFld[8]->text();
    e.velocityAverage = form.txtFld[9]->text();
    e.k1 = form.txtFld[3]->text();
    e.k2 = form.txtFld[4]->text();
    e.k1Unit = form.lblUnit[0]->text();
    e.k2Unit = form.lblUnit[1]->text();
    e.meanK = form.lbl[5]->text();
    e.iolAConst = form.txtFld[5]->text();
    e.desiredRefraction = form.txtFld[6]->text();
    e.formula = form.cmbFld[5]->currentText();
    e.axialLength = form.txtALX->text();
    e.selectedAl = form.lbl[4]->text();
    for (int side = 0; side < 2; ++side) {
        const LensControls& c = kLens[side];
        LensData& l = e.lens[size_t(side)];
        l.aConst = form.txtFld[size_t(c.aConst)]->text();
        l.acdConst = form.txtFld[size_t(c.acdConst)]->text();
        l.surgeonFactor = form.txtFld[size_t(c.surgeonFactor)]->text();
        l.power = form.lbl[size_t(c.power)]->text();
        l.emmetropiaPower = form.lbl[size_t(c.emmetropia)]->text();
        l.refractionFactor = form.lbl[size_t(c.factor)]->text();
        l.powerCaption = form.lblName[size_t(c.caption)]->text();
        l.lensModel = chosenLens(form, side).recorded();
        const Grid* grid = form.fgIOL1[size_t(side)];
        // Grid rows 1 to 9 fill table slots 0 to 8, and row 0 is not stored. A grid with fewer
        // rows leaves the later slots at their defaults.
        for (int r = 1; r <= 9 && r < grid->rows(); ++r)
            l.table[size_t(r - 1)] = {grid->textMatrix(r, 0), grid->textMatrix(r, 1)};
    }
    e.aphakicSpectacle = form.lbl[2]->text();
    e.aphakicContact = form.lblFld[1]->text();
    e.regressionAdjust = form.lbl[6]->text();
    // lblChecks may be null, and then the line is stored empty.
    e.checksLine = form.lblChecks ? form.lblChecks->text() : QString();
    e.notes = form.txtFld[16]->text();

    const Grid* g = form.fgBR;
    for (int r = readings::kFirstRow; r <= readings::kLastRow; ++r) {
        ReadingRow& row = e.readings[size_t(r - readings::kFirstRow)];
        row.acd = g->textMatrix(r, readings::kAcdCol);
        row.lt = g->textMatrix(r, readings::kLtCol);
        row.vit = g->textMatrix(r, readings::kVitCol);
        row.al = g->textMatrix(r, readings::kAlCol);
        const QString data = g->textMatrix(r, readings::kDataCol);
        // A Data cell is stored either as trace bytes or, when they cannot round-trip, as
        // dataText, never as both.
        row.trace = traceBytes(data);
        if (row.trace.isEmpty()) row.dataText = data;
    }
    for (int c = readings::kAcdCol; c <= readings::kAlCol; ++c) {
        // The average and deviation arrays are indexed from 0 at the ACD column, the same slots
        // storedALXSource and resultDifferences read.
        e.average[size_t(c - readings::kAcdCol)] = g->textMatrix(readings::kAvgRow, c);
        e.deviation[size_t(c - readings::kAcdCol)] = g->textMatrix(readings::kSdRow, c);
    }
    return e;
}

void showExamination(MainForm& form, const Examination& e) {
    const std::pair<int, QString> boxes[] = {
        {0, e.patient.name},
        {1, e.patient.patientId},
        {2, e.patient.contact},
        {17, e.patient.age},
        {18, e.patient.reference},
        {19, e.patient.place},
        {3, e.k1},
        {4, e.k2},
        {5, e.iolAConst},
        {6, e.desiredRefraction},
        {7, e.velocityVitreous},
        {8, e.velocityLens},
        {9, e.velocityAverage},
        {16, e.notes},
    };
    for (const auto& [index, text] : boxes) {
        // One blocker per box, released at the end of each pass, so setting a box does not start
        // recalculation from its change signal.
        const QSignalBlocker quiet(form.txtFld[size_t(index)]);
        form.txtFld[size_t(index)]->setText(text);
    }
    form.cmdEye->setText(eyeCaption(e.eye));
    setCaptionFrom(form.cmdSex, e.patient.sex, {"Ma&le", "Fema&le"});
    setCaptionFrom(form.cmdAUTOMAN, e.modeAuto, {"&Auto", "M&anual"});
    setCaptionFrom(form.cmdIMMCONTAC, e.modeProbe, {"Contact &ON", "Immersion &ON"});
    setComboText(form.cmbFld[2], e.eyeType);
    setComboText(form.cmbFld[5], e.formula);
    form.lblUnit[0]->setText(e.k1Unit);
    form.lblUnit[1]->setText(e.k2Unit);
    form.lbl[5]->setText(e.meanK);
    form.lbl[4]->setText(e.selectedAl);
    for (int side = 0; side < 2; ++side) {
        const LensControls& c = kLens[side];
        const LensData& l = e.lens[size_t(side)];
        for (const auto& [index, text] : {std::pair<int, QString>{c.aConst, l.aConst},
                                          {c.acdConst, l.acdConst},
                                          {c.surgeonFactor, l.surgeonFactor}}) {
            const QSignalBlocker quiet(form.txtFld[size_t(index)]);
            form.txtFld[size_t(index)]->setText(text);
        }
        // The stored constants stand until the operator changes the A-constant.
        constantsSetForA(form, side) = mGet_Double(l.aConst);
        form.lbl[size_t(c.power)]->setText(l.power);
        form.lbl[size_t(c.emmetropia)]->setText(l.emmetropiaPower);
        form.lbl[size_t(c.factor)]->setText(l.refractionFactor);
        form.lblName[size_t(c.caption)]->setText(l.powerCaption);
        Grid* grid = form.fgIOL1[size_t(side)];
        for (int r = 1; r <= 9 && r < grid->rows(); ++r) {
            grid->setTextMatrix(r, 0, l.table[size_t(r - 1)].power);
            grid->setTextMatrix(r, 1, l.table[size_t(r - 1)].refraction);
        }
    }
    form.lbl[2]->setText(e.aphakicSpectacle);
    form.lbl[1]->setText(e.aphakicSpectacle); // the PC side's hidden copy of the same value
    form.lblFld[1]->setText(e.aphakicContact);
    // Both contact labels receive the value that captureExamination read from lblFld[1].
    form.lblFld[0]->setText(e.aphakicContact);
    form.lbl[6]->setText(e.regressionAdjust);
    if (form.lblChecks) form.lblChecks->setText(e.checksLine);

    Grid* g = form.fgBR;
    for (int r = readings::kFirstRow; r <= readings::kLastRow; ++r) {
        const ReadingRow& row = e.readings[size_t(r - readings::kFirstRow)];
        g->setTextMatrix(r, readings::kAcdCol, row.acd);
        g->setTextMatrix(r, readings::kLtCol, row.lt);
        g->setTextMatrix(r, readings::kVitCol, row.vit);
        g->setTextMatrix(r, readings::kAlCol, row.al);
        // Trace bytes are turned back into the comma list; a cell that was stored as text gets its
        // text again.
        g->setTextMatrix(r, readings::kDataCol, row.trace.isEmpty() ? row.dataText : traceText(row.trace));
    }
    for (int c = readings::kAcdCol; c <= readings::kAlCol; ++c) {
        g->setTextMatrix(readings::kAvgRow, c, e.average[size_t(c - readings::kAcdCol)]);
        g->setTextMatrix(readings::kSdRow, c, e.deviation[size_t(c - readings::kAcdCol)]);
    }
    // Through setALX, so the chart's "ALX :" caption shows the axial length of the examination.
    form.setALX(e.axialLength, storedALXSource(form, e));
}

// Compares only results (mean K, averages, deviations, aphakic powers, lens powers and tables),
// not entries or patient data. The lines come in a fixed order and are compared as exact text.
QStringList resultDifferences(const Examination& stored, const Examination& now) {
    QStringList out;
    auto compare = [&](const QString& what, const QString& a, const QString& b) {
        if (a != b)
            out << QStringLiteral("%1: stored %2, now %3")
                       .arg(what, a.isEmpty() ? QStringLiteral("(empty)") : a,
                            b.isEmpty() ? QStringLiteral("(empty)") : b);
    };
    compare(QStringLiteral("Mean K"), stored.meanK, now.meanK);
    static const char* const kColumns[4] = {"ACD", "LT", "VIT", "AL"};
    for (int c = 0; c < 4; ++c) {
        compare(QStringLiteral("AVG %1").arg(QLatin1String(kColumns[c])), stored.average[size_t(c)],
                now.average[size_t(c)]);
        compare(QStringLiteral("SD %1").arg(QLatin1String(kColumns[c])), stored.deviation[size_t(c)],
                now.deviation[size_t(c)]);
    }
    compare(QStringLiteral("Aphakic spectacle"), stored.aphakicSpectacle, now.aphakicSpectacle);
    compare(QStringLiteral("Aphakic contact lens"), stored.aphakicContact, now.aphakicContact);
    static const char* const kSide[2] = {"PC-IOL", "AC-IOL"};
    for (int side = 0; side < 2; ++side) {
        const LensData& a = stored.lens[size_t(side)];
        const LensData& b = now.lens[size_t(side)];
        const QString name = QLatin1String(kSide[side]);
        compare(name + QStringLiteral(" power"), a.power, b.power);
        // The same nine table slots that captureExamination fills, labelled 1 to 9.
        for (int r = 0; r < 9; ++r) {
            compare(QStringLiteral("%1 table row %2 IOL").arg(name).arg(r + 1), a.table[size_t(r)].power,
                    b.table[size_t(r)].power);
            compare(QStringLiteral("%1 table row %2 REF").arg(name).arg(r + 1), a.table[size_t(r)].refraction,
                    b.table[size_t(r)].refraction);
        }
    }
    return out;
}

} // namespace orvi
