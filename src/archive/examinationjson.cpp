/*
 * Converts an Examination to one JSON object and back, and turns a summary into a smaller object.
 * Plain text fields go through the key/member tables below, which put and take walk, so one table
 * entry serves both directions. The nested parts are built by hand in the same shape on both
 * sides: the patient, two lens sides with nine-row tables, ten readings, and the average and
 * deviation rows. Bytes travel as base64 and times as ISO 8601 with milliseconds in UTC. Reading
 * fills absent text fields with empty strings and fails only on a bad id, versionId, takenAt or
 * base64.
 */
#include "archive/examinationjson.h"

#include <QJsonArray>
#include <QUuid>

namespace orvi {

namespace {

// A JSON key paired with a pointer to one QString member of T, so a table of these drives both
// writing and reading; only QString members fit, which is why version, the times and the nested
// parts are handled separately.
template <typename T> struct Field {
    const char* key;
    QString T::*member;
};

// Keys are the stored names and differ from some member names (operatorName is written as
// "operator"); renaming a key makes files written with the old key read that field as empty.
const Field<Examination> kExamFields[] = {
    {"id", &Examination::id},
    {"versionId", &Examination::versionId},
    {"workstation", &Examination::workstation},
    {"operator", &Examination::operatorName},
    {"programVersion", &Examination::programVersion},
    {"eye", &Examination::eye},
    {"eyeType", &Examination::eyeType},
    {"modeAuto", &Examination::modeAuto},
    {"modeProbe", &Examination::modeProbe},
    {"velocityVitreous", &Examination::velocityVitreous},
    {"velocityLens", &Examination::velocityLens},
    {"velocityAverage", &Examination::velocityAverage},
    {"calibrationFactor", &Examination::calibrationFactor},
    {"k1", &Examination::k1},
    {"k2", &Examination::k2},
    {"k1Unit", &Examination::k1Unit},
    {"k2Unit", &Examination::k2Unit},
    {"meanK", &Examination::meanK},
    {"iolAConst", &Examination::iolAConst},
    {"desiredRefraction", &Examination::desiredRefraction},
    {"formula", &Examination::formula},
    {"axialLength", &Examination::axialLength},
    {"selectedAl", &Examination::selectedAl},
    {"aphakicSpectacle", &Examination::aphakicSpectacle},
    {"aphakicContact", &Examination::aphakicContact},
    {"regressionAdjust", &Examination::regressionAdjust},
    {"checksLine", &Examination::checksLine},
    {"notes", &Examination::notes},
    {"reportKind", &Examination::reportKind},
    {"reportHtml", &Examination::reportHtml},
};
// These keys sit inside the "patient" object, so "id" here is the patient ID and does not clash
// with the examination's own "id".
const Field<PatientData> kPatientFields[] = {
    {"id", &PatientData::patientId},
    {"name", &PatientData::name},
    {"age", &PatientData::age},
    {"sex", &PatientData::sex},
    {"contact", &PatientData::contact},
    {"place", &PatientData::place},
    {"reference", &PatientData::reference},
};
const Field<LensData> kLensFields[] = {
    {"aConst", &LensData::aConst},
    {"acdConst", &LensData::acdConst},
    {"surgeonFactor", &LensData::surgeonFactor},
    {"power", &LensData::power},
    {"powerCaption", &LensData::powerCaption},
    {"emmetropiaPower", &LensData::emmetropiaPower},
    {"refractionFactor", &LensData::refractionFactor},
};
const Field<ReadingRow> kReadingFields[] = {
    {"acd", &ReadingRow::acd},           {"lt", &ReadingRow::lt},
    {"vit", &ReadingRow::vit},           {"al", &ReadingRow::al},
    {"dataText", &ReadingRow::dataText},
};

template <typename T, size_t N> void put(QJsonObject& json, const T& value, const Field<T> (&fields)[N]) {
    for (const auto& f : fields)
        json.insert(QLatin1String(f.key), value.*(f.member));
}
// A key that is absent or not a string reads as an empty string, so a thinner object still loads.
template <typename T, size_t N> void take(const QJsonObject& json, T& value, const Field<T> (&fields)[N]) {
    for (const auto& f : fields)
        value.*(f.member) = json.value(QLatin1String(f.key)).toString();
}

// An invalid time is written as an empty string; examinationFromJson refuses that for takenAt but
// leaves storedAt invalid.
QString timeText(const QDateTime& t) {
    return t.isValid() ? t.toUTC().toString(Qt::ISODateWithMs) : QString();
}
QJsonArray texts(const std::array<QString, 4>& values) {
    QJsonArray a;
    for (const QString& v : values)
        a.append(v);
    return a;
}
// A missing or short array leaves the remaining entries empty, since at() past the end gives an
// undefined value; extra entries are ignored.
void textsFrom(const QJsonValue& v, std::array<QString, 4>& values) {
    const QJsonArray a = v.toArray();
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = a.at(qsizetype(i)).toString();
}

// Base64 that must read back exactly: anything else is reported, never taken as empty bytes.
bool bytesFrom(const QJsonValue& v, QByteArray* out) {
    // With AbortOnBase64DecodingErrors a stray character makes the whole decode fail instead of
    // being skipped.
    const auto decoded =
        QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return false;
    *out = *decoded;
    return true;
}

} // namespace

QJsonObject examinationToJson(const Examination& exam) {
    QJsonObject json;
    put(json, exam, kExamFields);
    json.insert(QStringLiteral("version"), exam.version);
    json.insert(QStringLiteral("takenAt"), timeText(exam.takenAt));
    json.insert(QStringLiteral("storedAt"), timeText(exam.storedAt));
    QJsonObject patient;
    put(patient, exam.patient, kPatientFields);
    // The record map goes through QJsonObject::fromVariantMap, so its values come back as the JSON
    // types they map to, not necessarily the QVariant types they were.
    patient.insert(QStringLiteral("record"), QJsonObject::fromVariantMap(exam.patient.record));
    json.insert(QStringLiteral("patient"), patient);
    QJsonArray lenses;
    for (const LensData& lens : exam.lens) {
        QJsonObject l;
        put(l, lens, kLensFields);
        QJsonArray table;
        for (const ResultRow& r : lens.table)
            table.append(QJsonArray{r.power, r.refraction});
        l.insert(QStringLiteral("table"), table);
        lenses.append(l);
    }
    json.insert(QStringLiteral("lenses"), lenses);
    QJsonArray readings;
    // Every row is written, empty or not, so the array always holds kReadingRows entries.
    for (const ReadingRow& r : exam.readings) {
        QJsonObject row;
        put(row, r, kReadingFields);
        row.insert(QStringLiteral("trace"), QString::fromLatin1(r.trace.toBase64()));
        readings.append(row);
    }
    json.insert(QStringLiteral("readings"), readings);
    json.insert(QStringLiteral("average"), texts(exam.average));
    json.insert(QStringLiteral("deviation"), texts(exam.deviation));
    json.insert(QStringLiteral("chart"), QString::fromLatin1(exam.chart.toBase64()));
    return json;
}

std::optional<Examination> examinationFromJson(const QJsonObject& json, QString* error) {
    // Stores the message when error is given and yields an empty optional; the partly filled exam
    // is discarded.
    auto fail = [&](const QString& what) {
        if (error) *error = what;
        return std::nullopt;
    };
    Examination exam;
    take(json, exam, kExamFields);
    // QUuid of an empty or malformed text is null, so a missing id fails here.
    if (QUuid(exam.id).isNull()) return fail(QStringLiteral("\"id\" is not a UUID"));
    // An empty versionId is accepted; a non-empty one must parse as a UUID.
    if (!exam.versionId.isEmpty() && QUuid(exam.versionId).isNull())
        return fail(QStringLiteral("\"versionId\" is not a UUID"));
    exam.version = json.value(QStringLiteral("version")).toInt();
    exam.takenAt = QDateTime::fromString(json.value(QStringLiteral("takenAt")).toString(), Qt::ISODateWithMs);
    // takenAt is required; an unparseable storedAt below stays invalid without failing.
    if (!exam.takenAt.isValid()) return fail(QStringLiteral("\"takenAt\" is not a time"));
    exam.takenAt = exam.takenAt.toUTC();
    const QString stored = json.value(QStringLiteral("storedAt")).toString();
    if (!stored.isEmpty()) exam.storedAt = QDateTime::fromString(stored, Qt::ISODateWithMs).toUTC();
    const QJsonObject patient = json.value(QStringLiteral("patient")).toObject();
    take(patient, exam.patient, kPatientFields);
    exam.patient.record = patient.value(QStringLiteral("record")).toObject().toVariantMap();
    const QJsonArray lenses = json.value(QStringLiteral("lenses")).toArray();
    // Exactly two sides and nine rows a side are read whatever the arrays hold; missing ones come
    // back empty.
    for (size_t side = 0; side < exam.lens.size(); ++side) {
        const QJsonObject l = lenses.at(qsizetype(side)).toObject();
        take(l, exam.lens[side], kLensFields);
        const QJsonArray table = l.value(QStringLiteral("table")).toArray();
        for (size_t r = 0; r < exam.lens[side].table.size(); ++r) {
            const QJsonArray row = table.at(qsizetype(r)).toArray();
            exam.lens[side].table[r] = {row.at(0).toString(), row.at(1).toString()};
        }
    }
    const QJsonArray readings = json.value(QStringLiteral("readings")).toArray();
    for (size_t r = 0; r < exam.readings.size(); ++r) {
        const QJsonObject row = readings.at(qsizetype(r)).toObject();
        take(row, exam.readings[r], kReadingFields);
        // The message counts readings from 1, as the grid rows are numbered.
        if (!bytesFrom(row.value(QStringLiteral("trace")), &exam.readings[r].trace))
            return fail(QStringLiteral("the trace of reading %1 is not base64").arg(r + 1));
    }
    textsFrom(json.value(QStringLiteral("average")), exam.average);
    textsFrom(json.value(QStringLiteral("deviation")), exam.deviation);
    if (!bytesFrom(json.value(QStringLiteral("chart")), &exam.chart))
        return fail(QStringLiteral("\"chart\" is not base64"));
    return exam;
}

// Only the listed texts, version, time and waiting flag are written; the numeric comparison
// values, pcAConst and desiredRefraction are not, and checksLine goes under "checks".
QJsonObject summaryToJson(const ExaminationSummary& s) {
    return QJsonObject{
        {QStringLiteral("id"), s.id},
        {QStringLiteral("version"), s.version},
        {QStringLiteral("takenAt"), timeText(s.takenAt)},
        {QStringLiteral("patientId"), s.patientId},
        {QStringLiteral("patientName"), s.patientName},
        {QStringLiteral("eye"), s.eye},
        {QStringLiteral("eyeType"), s.eyeType},
        {QStringLiteral("alAverage"), s.alAverage},
        {QStringLiteral("meanK"), s.meanK},
        {QStringLiteral("pcPower"), s.pcPower},
        {QStringLiteral("formula"), s.formula},
        {QStringLiteral("checks"), s.checksLine},
        {QStringLiteral("waiting"), s.waiting},
    };
}

} // namespace orvi
