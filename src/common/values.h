#pragma once
// What counts as "no value" in a database row or an array cell: a value that was never set, and
// a database NULL of any type. Both the report table and the patient record read values so.
#include <QVariant>

namespace orvi {

[[nodiscard]] inline bool isNullValue(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

} // namespace orvi
