/*
 * Holds the PatnMast record's fields by name. One static table, built from the
 * ORVI_PATNMAST_FIELDS macro, gives each field a getter that wraps the member in a QVariant and a
 * setter that converts a QVariant into the member's type. value, setValue, toVariantMap and
 * fromVariantMap all go through that table. Each of them clears m_error first and records a
 * failure there through raise.
 */
#include "support/patnmast.h"

#include "common/uiservices.h"
#include "common/values.h"

#include <atomic>
#include <cmath>
#include <limits>

namespace orvi {

namespace {

// A function-local static, so it is set up on first use; being atomic, constructors running at the
// same time still get distinct ids.
std::atomic<qint32>& instanceCounter() {
    static std::atomic<qint32> counter{0};
    return counter;
}

// Bool and char types are not listed, so they count as non-integral here and elsewhere in this
// file.
bool isIntegral(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// A whole number that fits 32 bits, from an integer, a whole double or decimal text.
bool wholeNumber(const QVariant& v, qint64& out) {
    if (isIntegral(v)) {
        // An unsigned 64-bit value above the qint64 maximum is refused rather than wrapped; the
        // 32-bit range itself is checked by the qint32 convert.
        if (v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::ULong) {
            const qulonglong u = v.toULongLong();
            if (u > qulonglong(std::numeric_limits<qint64>::max()))
                return false;
            out = qint64(u);
        } else {
            out = v.toLongLong();
        }
        return true;
    }
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        const double d = v.toDouble();
        // 9.0e15 stays below 2^53, so every whole double accepted converts exactly; 3.0 gives 3,
        // while 3.5, NaN and infinity are refused.
        if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9.0e15)
            return false;
        out = qint64(d);
        return true;
    }
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        // Text " 42 " trims to 42; "4.0" or "abc" make toLongLong fail, so the conversion fails.
        out = v.toString().trimmed().toLongLong(&ok);
        return ok;
    }
    return false;
}

// A null value becomes an empty string; byte arrays are read as UTF-8; doubles keep 15 significant
// digits, so 0.1 gives "0.1"; bools, dates and other types are refused.
bool convert(const QVariant& v, QString& out) {
    if (isNullValue(v)) {
        out.clear();
        return true;
    }
    switch (v.typeId()) {
    case QMetaType::QString:
        out = v.toString();
        return true;
    case QMetaType::QByteArray:
        out = QString::fromUtf8(v.toByteArray());
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        if (!std::isfinite(v.toDouble()))
            return false;
        out = QString::number(v.toDouble(), 'g', 15);
        return true;
    default:
        if (isIntegral(v)) {
            out = v.toString();
            return true;
        }
        return false;
    }
}

// For example 3000000000 passes wholeNumber but is above the qint32 maximum, so it is refused.
bool convert(const QVariant& v, qint32& out) {
    qint64 n = 0;
    if (!wholeNumber(v, n) || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
        return false;
    out = qint32(n);
    return true;
}

bool convert(const QVariant& v, bool& out) {
    if (v.typeId() == QMetaType::Bool) {
        out = v.toBool();
        return true;
    }
    if (v.typeId() == QMetaType::QString) {
        // Comparison is case-insensitive after trimming, so " TRUE " is true; "yes" or "2" as text
        // is refused.
        const QString s = v.toString().trimmed().toLower();
        if (s == QLatin1String("true") || s == QLatin1String("-1") || s == QLatin1String("1")) {
            out = true;
            return true;
        }
        if (s == QLatin1String("false") || s == QLatin1String("0")) {
            out = false;
            return true;
        }
        return false;
    }
    qint64 n = 0;
    if (!wholeNumber(v, n))
        return false;
    out = n != 0; // stored as -1 or 1 by databases; any other whole number is true as well
    return true;
}

// A date alone becomes the start of that day; text must be ISO form, optionally with milliseconds.
// Any other type leaves dt invalid, so the conversion fails.
bool convert(const QVariant& v, QDateTime& out) {
    QDateTime dt;
    if (v.typeId() == QMetaType::QDateTime)
        dt = v.toDateTime();
    else if (v.typeId() == QMetaType::QDate)
        dt = v.toDate().startOfDay();
    else if (v.typeId() == QMetaType::QString)
        dt = QDateTime::fromString(v.toString().trimmed(), Qt::ISODateWithMs);
    if (!dt.isValid())
        return false;
    out = dt;
    return true;
}

template <typename T> QVariant toVariant(const T& value) { return QVariant::fromValue(value); }
// A plain overload is preferred to the template for qint32, so such fields are stored as an int
// QVariant.
QVariant toVariant(const qint32& value) { return QVariant(int(value)); }

} // namespace

struct PatnMast::Field {
    const char* name;
    QVariant (*get)(const PatnMast&);
    // Checks the value; stores it only when target is not null.
    bool (*set)(PatnMast* target, const QVariant&);
};

// The table is built once, on first call; each entry's setter converts into a value-initialised T,
// so the member is assigned only after the conversion succeeds.
const PatnMast::Field* PatnMast::fieldTable(int& count) {
#define ORVI_PATNMAST_ENTRY(T, name)                                                                          \
    Field{#name, [](const PatnMast& p) { return toVariant(p.m_##name); },                                     \
          [](PatnMast* p, const QVariant& v) {                                                                \
              T t{};                                                                                          \
              if (!convert(v, t))                                                                             \
                  return false;                                                                               \
              if (p)                                                                                          \
                  p->m_##name = t;                                                                            \
              return true;                                                                                    \
          }},
    static const Field table[] = {ORVI_PATNMAST_FIELDS(ORVI_PATNMAST_ENTRY)};
#undef ORVI_PATNMAST_ENTRY
    count = int(sizeof table / sizeof table[0]);
    return table;
}

PatnMast::PatnMast() {
    // fetch_add returns the previous count, so the first instance gets id 1.
    m_classDebugId = instanceCounter().fetch_add(1, std::memory_order_relaxed) + 1;
    const QDateTime now = ui().now();
    // Texts empty, numbers 0 and nIs_Active false come from the members' initialisers.
    m_dtRegn_Dt = now;
    m_dtAdd_On = now;
}

QStringList PatnMast::fieldNames() {
    int count = 0;
    const Field* table = fieldTable(count);
    QStringList names;
    names.reserve(count);
    for (int i = 0; i < count; ++i)
        names << QString::fromLatin1(table[i].name);
    return names;
}

int PatnMast::fieldCount() {
    int count = 0;
    fieldTable(count);
    return count;
}

// Matching is exact and case-sensitive, and the search is linear; an unknown name gives nullptr.
const PatnMast::Field* PatnMast::findField(const QString& name) {
    int count = 0;
    const Field* table = fieldTable(count);
    for (int i = 0; i < count; ++i)
        if (name == QLatin1String(table[i].name))
            return &table[i];
    return nullptr;
}

// Always returns false, so callers can return its result directly; for field X the source reads
// "PatnMast:X Property Let" or "... Property Get".
bool PatnMast::raise(const QString& field, const char* kind) const {
    m_error.number = kErrorNumber;
    m_error.source = QStringLiteral("PatnMast:") + field + QLatin1String(kind);
    m_error.description = QString::fromLatin1(kErrorDescription);
    return false;
}

QVariant PatnMast::value(const QString& field) const {
    m_error.clear();
    const Field* f = findField(field);
    if (!f) {
        raise(field, " Property Get");
        return QVariant();
    }
    // An unknown field yields an invalid QVariant with the error set.
    return f->get(*this);
}

bool PatnMast::setValue(const QString& field, const QVariant& value) {
    m_error.clear();
    const Field* f = findField(field);
    // A failed conversion leaves the member as it was, since the setter stores only after convert
    // succeeds.
    if (!f || !f->set(this, value))
        return raise(field, " Property Let");
    return true;
}

QVariantMap PatnMast::toVariantMap() const {
    m_error.clear();
    int count = 0;
    const Field* table = fieldTable(count);
    QVariantMap map;
    for (int i = 0; i < count; ++i)
        map.insert(QString::fromLatin1(table[i].name), table[i].get(*this));
    return map;
}

bool PatnMast::fromVariantMap(const QVariantMap& map) {
    m_error.clear();
    // The first pass checks every entry with a null target, so nothing is stored; one unknown key
    // or bad value leaves the whole object unchanged.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const Field* f = findField(it.key());
        if (!f || !f->set(nullptr, it.value()))
            return raise(it.key(), " Property Let");
    }
    // Every key passed the first pass, so findField cannot return null here and each set succeeds;
    // an empty map changes nothing and returns true.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        (void)findField(it.key())->set(this, it.value());
    return true;
}

} // namespace orvi
