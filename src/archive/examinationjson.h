#pragma once
// An examination as one JSON object: every field of the value, trace and chart bytes in base64,
// times in ISO 8601 UTC. The archive tool exports and imports examinations in this form (one
// object a line); reading it back gives the same value field by field.
#include "archive/examination.h"

#include <QJsonObject>

#include <optional>

namespace orvi {

[[nodiscard]] QJsonObject examinationToJson(const Examination& exam);
// The examination, or nothing with error naming what is wrong (a missing id, a bad time, bytes
// that are not base64).
[[nodiscard]] std::optional<Examination> examinationFromJson(const QJsonObject& json, QString* error);
[[nodiscard]] QJsonObject summaryToJson(const ExaminationSummary& summary);

} // namespace orvi
