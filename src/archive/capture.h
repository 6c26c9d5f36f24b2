#pragma once
// The examination the window shows, as a plain Examination value, and back: a stored examination
// put into the window's controls for a review. Texts are taken exactly as shown, so a review
// shows what the operator saw and a recomputation can be compared with it.
#include "archive/examination.h"

namespace orvi {

class MainForm;

// "OD" for "&Right(OD)", "OS" for "&Left(OS)"; the caption back from the code.
[[nodiscard]] QString eyeCode(const QString& eyeCaption);
[[nodiscard]] QString eyeCaption(const QString& code);

// A Data cell's trace as bytes: each comma-separated amplitude 0 to 255 one byte. Empty when the
// text is not exactly such a list (the caller then keeps the text itself).
[[nodiscard]] QByteArray traceBytes(const QString& text);
// The Data cell's text for stored trace bytes.
[[nodiscard]] QString traceText(const QByteArray& trace);

// The patient boxes, with the patient record class's map form of them.
[[nodiscard]] PatientData capturePatient(const MainForm& form);

// Everything the window shows of the examination; id, dates, workstation and the report are
// left to the caller.
[[nodiscard]] Examination captureExamination(const MainForm& form);

// Puts a stored examination into the window: patient, eye and modes, entries, readings with
// their traces, results and tables, the validation line. Nothing of it runs the recalculation
// pass or applies the eye type's velocities: the stored values stand as stored.
void showExamination(MainForm& form, const Examination& exam);

// The examination's results as the window shows them now, compared with what was stored: one
// line per difference ("PC-IOL power: stored 21.12, now 21.10"), empty when all agree.
[[nodiscard]] QStringList resultDifferences(const Examination& stored, const Examination& now);

} // namespace orvi
