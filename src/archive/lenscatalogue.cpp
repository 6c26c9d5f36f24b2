/*
 * Keeps a catalogue of lens models and their constants: it checks a lens against the limits of the
 * window's constant boxes, moves the catalogue to and from CSV text, and reads and writes the
 * lens_model table. Every write path runs lensRefusal first and then works inside one Transaction.
 * add, update and setActive call lensRefusal themselves, and importCsv reaches it through
 * lensFromCsv. A failure part way therefore rolls the whole write back. A lens is identified by
 * manufacturer, model and position: findSame looks up that triple, and new rows take the next id
 * after the largest. Failures leave a message in m_error; success clears it.
 */
#include "archive/lenscatalogue.h"

#include "archive/sqlarchive.h"
#include "common/numbers.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <cmath>

namespace orvi {
namespace {

// Width of the window's constant boxes; lensRefusal refuses a box constant whose text is longer.
constexpr int kBoxLength = 5;

// An imported header must match these twelve names in this order after trimming and lowercasing,
// and each row must have exactly twelve fields.
const QStringList kCsvHeader = {
    QStringLiteral("manufacturer"), QStringLiteral("model"),     QStringLiteral("position"),
    QStringLiteral("a_const"),      QStringLiteral("acd_const"), QStringLiteral("surgeon_factor"),
    QStringLiteral("pacd"),         QStringLiteral("a0"),        QStringLiteral("a1"),
    QStringLiteral("a2"),           QStringLiteral("note"),      QStringLiteral("active")};

// The order here is the index order list() reads with q.value(0) to q.value(12); keep both in
// step.
const char* const kColumns =
    "lens_id, manufacturer, model, position, a_const, acd_const, surgeon_factor, pacd, "
    "haigis_a0, haigis_a1, haigis_a2, note, active";

QString numberText(const std::optional<double>& v) {
    return v ? shortestText(*v) : QString();
}

// An empty text is stored and compared as one, never as NULL (a manufacturer may be empty).
QVariant storedText(const QString& t) {
    // A null QString would bind as SQL NULL, and NULL never matches = in findSame, so the same
    // lens could otherwise be added twice.
    return QVariant(t.isNull() ? QString(QLatin1String("")) : t);
}

// An absent constant binds as a typed NULL double, and numberFrom turns that NULL back into an
// absent value.
QVariant bound(const std::optional<double>& v) {
    return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::Double));
}

std::optional<double> numberFrom(const QVariant& v) {
    if (v.isNull()) return std::nullopt;
    return v.toDouble();
}

// The constants that land in one of the window's 5-character boxes.
struct BoxValue {
    const char* name;
    const std::optional<double>* value;
};

// Quotes only when the text holds a comma, quote or line break, doubling inner quotes: ab"c
// becomes "ab""c". Position and numbers are joined unquoted.
QString csvField(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The records of a CSV text with the line each starts on; a quoted field may span lines. False
// with the line of an unterminated quote.
bool splitCsv(const QString& text, std::vector<std::pair<int, QStringList>>& records, int& badLine) {
    QStringList fields;
    QString field;
    // fieldStarted tells an empty line apart from a line holding one empty field, such as a lone
    // "".
    bool quoted = false, fieldStarted = false;
    int line = 1, recordLine = 1;
    auto endRecord = [&] {
        fields << field;
        // A line with nothing on it (the last line's break, a blank line) is no record.
        if (!(fields.size() == 1 && fields.front().isEmpty() && !fieldStarted))
            records.emplace_back(recordLine, fields);
        fields.clear();
        field.clear();
        fieldStarted = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A doubled quote inside quotes is one literal quote. A single quote closes the
                // quoted part, and any characters after it up to the next comma join the same
                // field.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == QLatin1Char('\n')) ++line;
                field += c;
            }
            continue;
        }
        // A quote opens a quoted field only at a field's start; in the middle, as in 5"x, it stays
        // an ordinary character.
        if (c == QLatin1Char('"') && field.isEmpty()) {
            quoted = true;
            fieldStarted = true;
        } else if (c == QLatin1Char(',')) {
            fields << field;
            field.clear();
            fieldStarted = true;
        } else if (c == QLatin1Char('\r')) {
            continue;
        } else if (c == QLatin1Char('\n')) {
            endRecord();
            ++line;
            recordLine = line;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    // An open quote at the end is reported at the line where its record began.
    if (quoted) {
        badLine = recordLine;
        return false;
    }
    // The last line may lack a line break; when it has one, this call sees an empty line and adds
    // nothing.
    endRecord();
    return true;
}

// A constant as written in the file: empty for none, else a number.
bool readNumber(const QString& text, const char* name, std::optional<double>& out, QString& error) {
    // Fields are trimmed first, so a blank field means the constant is absent rather than zero.
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        out.reset();
        return true;
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) {
        error = QStringLiteral("%1 \"%2\" is not a number").arg(QLatin1String(name), t);
        return false;
    }
    out = v;
    return true;
}

std::optional<CatalogueLens> lensFromCsv(const QStringList& f, QString& error) {
    // The count is checked before any field is read, so the indices below stay in range.
    if (f.size() != kCsvHeader.size()) {
        error = QStringLiteral("%1 fields where %2 are expected").arg(f.size()).arg(kCsvHeader.size());
        return std::nullopt;
    }
    CatalogueLens l;
    l.manufacturer = f[0].trimmed();
    l.model = f[1].trimmed();
    // Position is uppercased so pc imports as PC; manufacturer and model keep their case, which
    // the duplicate check in parseCatalogueCsv compares exactly.
    l.position = f[2].trimmed().toUpper();
    const struct {
        const char* name;
        std::optional<double>* value;
        int index;
    } numbers[] = {{"a_const", &l.aConst, 3},
                   {"acd_const", &l.acdConst, 4},
                   {"surgeon_factor", &l.surgeonFactor, 5},
                   {"pacd", &l.pacd, 6},
                   {"a0", &l.a0, 7},
                   {"a1", &l.a1, 8},
                   {"a2", &l.a2, 9}};
    for (const auto& n : numbers)
        if (!readNumber(f[n.index], n.name, *n.value, error)) return std::nullopt;
    l.note = f[10];
    const QString active = f[11].trimmed();
    // An empty active field counts as active.
    if (active.isEmpty() || active == QLatin1String("1"))
        l.active = true;
    else if (active == QLatin1String("0"))
        l.active = false;
    else {
        error = QStringLiteral("active \"%1\" is neither 1 nor 0").arg(active);
        return std::nullopt;
    }
    // The same rules as add and update apply, and their message becomes this row's error.
    error = lensRefusal(l);
    if (!error.isEmpty()) return std::nullopt;
    return l;
}

} // namespace

QString CatalogueLens::label() const {
    return manufacturer.isEmpty() ? model : manufacturer + QLatin1Char(' ') + model;
}

// Compares every field, id included, so the same lens read under a different id is unequal.
bool operator==(const CatalogueLens& a, const CatalogueLens& b) {
    return a.id == b.id && a.manufacturer == b.manufacturer && a.model == b.model &&
           a.position == b.position && a.aConst == b.aConst && a.acdConst == b.acdConst &&
           a.surgeonFactor == b.surgeonFactor && a.pacd == b.pacd && a.a0 == b.a0 && a.a1 == b.a1 &&
           a.a2 == b.a2 && a.note == b.note && a.active == b.active;
}

// Empty when the lens may be stored, else the first rule it breaks.
QString lensRefusal(const CatalogueLens& lens) {
    if (lens.model.trimmed().isEmpty()) return QStringLiteral("the model is empty");
    // Case-sensitive: callers must pass PC or AC as lensFromCsv produces them.
    if (lens.position != QLatin1String("PC") && lens.position != QLatin1String("AC"))
        return QStringLiteral("the position \"%1\" is neither PC nor AC").arg(lens.position);
    const BoxValue boxes[] = {{"the A-constant", &lens.aConst},
                              {"the ACD constant", &lens.acdConst},
                              {"the surgeon factor", &lens.surgeonFactor},
                              {"the pACD", &lens.pacd}};
    for (const BoxValue& b : boxes) {
        // Absent constants pass; present ones must be finite and their shortestText form must fit
        // the five-character box. The Haigis constants below are only checked for finiteness.
        if (!*b.value) continue;
        if (!std::isfinite(**b.value)) return QStringLiteral("%1 is not a number").arg(QLatin1String(b.name));
        const QString shown = shortestText(**b.value);
        if (shown.size() > kBoxLength)
            return QStringLiteral("%1 %2 is longer than its box's 5 characters")
                .arg(QLatin1String(b.name), shown);
    }
    for (const std::optional<double>* v : {&lens.a0, &lens.a1, &lens.a2})
        if (*v && !std::isfinite(**v)) return QStringLiteral("a Haigis constant is not a number");
    // The ranges the window's A-constant boxes accept; outside them the box empties itself.
    if (lens.aConst) {
        // Position is already PC or AC here, so not PC means AC. Both ends are included: an AC
        // lens with 118.4 passes this range, 121 is refused.
        const bool pc = lens.position == QLatin1String("PC");
        const double low = pc ? 100.0 : 110.0, high = pc ? 130.0 : 120.0;
        if (*lens.aConst < low || *lens.aConst > high)
            return QStringLiteral("the A-constant %1 is outside %2-%3 for a %4 lens")
                .arg(shortestText(*lens.aConst), shortestText(low), shortestText(high), lens.position);
    }
    return QString();
}

QByteArray catalogueCsv(const std::vector<CatalogueLens>& lenses) {
    // The id column is not written, so an import matches rows by manufacturer, model and position
    // instead.
    QString out = kCsvHeader.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (const CatalogueLens& l : lenses) {
        const QStringList fields = {
            csvField(l.manufacturer), csvField(l.model),      l.position,
            numberText(l.aConst),     numberText(l.acdConst), numberText(l.surgeonFactor),
            numberText(l.pacd),       numberText(l.a0),       numberText(l.a1),
            numberText(l.a2),         csvField(l.note),       QLatin1String(l.active ? "1" : "0")};
        out += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return out.toUtf8();
}

CatalogueCsv parseCatalogueCsv(const QByteArray& bytes) {
    CatalogueCsv out;
    // On any error the result holds no lenses, only the line and message, so a caller never gets
    // part of a file.
    auto bad = [&out](int line, const QString& why) {
        out.lenses.clear();
        out.badLine = line;
        out.error = QStringLiteral("line %1: %2").arg(line).arg(why);
        return out;
    };
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1); // a spreadsheet's byte-order mark
    std::vector<std::pair<int, QStringList>> records;
    int unterminated = 0;
    if (!splitCsv(text, records, unterminated))
        return bad(unterminated, QStringLiteral("a quote is never closed"));
    if (records.empty()) return bad(1, QStringLiteral("the header row is missing"));
    QStringList header;
    for (const QString& h : records.front().second)
        header << h.trimmed().toLower();
    if (header != kCsvHeader)
        return bad(records.front().first,
                   QStringLiteral("the header must be \"%1\"").arg(kCsvHeader.join(QLatin1Char(','))));
    // Record 0 is the header; each record carries its starting line, so messages point into the
    // file even after blank lines or multi-line quoted notes.
    for (size_t i = 1; i < records.size(); ++i) {
        QString error;
        const std::optional<CatalogueLens> lens = lensFromCsv(records[i].second, error);
        if (!lens) return bad(records[i].first, error);
        // A repeated manufacturer, model and position is refused, since importCsv would otherwise
        // write both rows onto one catalogue row.
        for (const CatalogueLens& earlier : out.lenses)
            if (earlier.manufacturer == lens->manufacturer && earlier.model == lens->model &&
                earlier.position == lens->position)
                return bad(records[i].first, QStringLiteral("the lens \"%1\" (%2) is in the file twice")
                                                 .arg(lens->label(), lens->position));
        out.lenses.push_back(*lens);
    }
    return out;
}

// ---- in the archive ----

LensCatalogue::LensCatalogue(SqlArchive& archive) : m_archive(archive) {}

bool LensCatalogue::fail(const QString& message) {
    m_error = message;
    return false;
}

std::optional<std::vector<CatalogueLens>> LensCatalogue::list(bool includeRetired) {
    QSqlQuery q(m_archive.database());
    q.setForwardOnly(true);
    // Retired lenses are those with active = 0; lens_id breaks ties so the order is stable.
    const QString where = includeRetired ? QString() : QStringLiteral(" WHERE active = 1");
    if (!q.exec(QStringLiteral("SELECT %1 FROM lens_model%2 ORDER BY manufacturer, model, position, lens_id")
                    .arg(QLatin1String(kColumns), where))) {
        fail(QStringLiteral("The lens catalogue cannot be read: %1").arg(q.lastError().text()));
        return std::nullopt;
    }
    std::vector<CatalogueLens> out;
    while (q.next()) {
        CatalogueLens l;
        l.id = q.value(0).toLongLong();
        l.manufacturer = q.value(1).toString();
        l.model = q.value(2).toString();
        l.position = q.value(3).toString();
        l.aConst = numberFrom(q.value(4));
        l.acdConst = numberFrom(q.value(5));
        l.surgeonFactor = numberFrom(q.value(6));
        l.pacd = numberFrom(q.value(7));
        l.a0 = numberFrom(q.value(8));
        l.a1 = numberFrom(q.value(9));
        l.a2 = numberFrom(q.value(10));
        l.note = q.value(11).toString();
        l.active = q.value(12).toInt() != 0;
        out.push_back(l);
    }
    m_error.clear();
    return out;
}

std::optional<CatalogueLens> LensCatalogue::lens(qint64 id) {
    // Searches the whole list, retired lenses included, so a retired lens can still be fetched and
    // reactivated.
    const auto all = list(true);
    if (!all) return std::nullopt;
    for (const CatalogueLens& l : *all)
        if (l.id == id) return l;
    fail(QStringLiteral("No lens %1 in the catalogue").arg(id));
    return std::nullopt;
}

// The matching row's id, 0 when there is none, or nothing on a query error with m_error set to the
// driver's message.
std::optional<qint64> LensCatalogue::findSame(const CatalogueLens& lens) {
    QSqlQuery q(m_archive.database());
    if (!execBound(
            q,
            QStringLiteral(
                "SELECT lens_id FROM lens_model WHERE manufacturer = ? AND model = ? AND position = ?"),
            {storedText(lens.manufacturer), storedText(lens.model), storedText(lens.position)})) {
        fail(q.lastError().text());
        return std::nullopt;
    }
    return q.next() ? q.value(0).toLongLong() : 0;
}

// One past the largest id, or 1 for an empty table; callers run it inside their transaction after
// findSame, so the read and the insert belong to one write.
std::optional<qint64> LensCatalogue::nextId() {
    QSqlQuery q(m_archive.database());
    if (!q.exec(QStringLiteral("SELECT MAX(lens_id) FROM lens_model")) || !q.next()) {
        fail(q.lastError().text());
        return std::nullopt;
    }
    return q.value(0).isNull() ? 1 : q.value(0).toLongLong() + 1;
}

bool LensCatalogue::writeLens(const CatalogueLens& l, qint64 id, bool insert) {
    QSqlQuery q(m_archive.database());
    // lens_id is the last parameter of both statements, as the INSERT's last column and the
    // UPDATE's WHERE, so one bound list serves both.
    const QString sql =
        insert
            ? QStringLiteral("INSERT INTO lens_model (manufacturer, model, position, a_const, acd_const, "
                             "surgeon_factor, pacd, haigis_a0, haigis_a1, haigis_a2, note, active, lens_id) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            : QStringLiteral("UPDATE lens_model SET manufacturer = ?, model = ?, position = ?, a_const = ?, "
                             "acd_const = ?, surgeon_factor = ?, pacd = ?, haigis_a0 = ?, haigis_a1 = ?, "
                             "haigis_a2 = ?, note = ?, active = ? WHERE lens_id = ?");
    if (!execBound(q, sql,
                   {storedText(l.manufacturer), storedText(l.model), storedText(l.position), bound(l.aConst),
                    bound(l.acdConst), bound(l.surgeonFactor), bound(l.pacd), bound(l.a0), bound(l.a1),
                    bound(l.a2), storedText(l.note), QVariant(l.active ? 1 : 0), QVariant(id)}))
        return fail(
            QStringLiteral("The lens \"%1\" cannot be stored: %2").arg(l.label(), q.lastError().text()));
    // An update that matched no row means the id is unknown; inserts are not checked this way.
    if (!insert && q.numRowsAffected() == 0)
        return fail(QStringLiteral("No lens %1 in the catalogue").arg(id));
    return true;
}

namespace {
// One transaction on the archive's connection, rolled back unless committed.
class Transaction {
  public:
    explicit Transaction(SqlArchive& a) : m_archive(a) {
        ArchiveError error;
        m_open = a.engine().beginWrite(a.database(), &error);
        m_error = error.message;
    }
    // Any return before commit() leaves m_open set, so leaving the scope rolls the write back.
    ~Transaction() {
        if (m_open) m_archive.engine().rollback(m_archive.database());
    }
    // m_open is cleared even when the commit fails, so the destructor does not roll back
    // afterwards.
    bool commit() {
        ArchiveError error;
        const bool ok = m_archive.engine().commit(m_archive.database(), &error);
        m_error = error.message;
        m_open = false;
        return ok;
    }
    [[nodiscard]] bool open() const { return m_open; }
    [[nodiscard]] const QString& error() const { return m_error; }

  private:
    SqlArchive& m_archive;
    bool m_open = false;
    QString m_error;
};
} // namespace

// Refuses before touching the database; the lens's own id is ignored, and the new row takes
// nextId, which is returned.
std::optional<qint64> LensCatalogue::add(const CatalogueLens& lens) {
    const QString refusal = lensRefusal(lens);
    if (!refusal.isEmpty()) {
        fail(refusal);
        return std::nullopt;
    }
    Transaction t(m_archive);
    if (!t.open()) {
        fail(t.error());
        return std::nullopt;
    }
    const std::optional<qint64> same = findSame(lens);
    if (!same) return std::nullopt;
    if (*same != 0) {
        fail(QStringLiteral("The catalogue already holds \"%1\" (%2)").arg(lens.label(), lens.position));
        return std::nullopt;
    }
    const std::optional<qint64> id = nextId();
    if (!id || !writeLens(lens, *id, true)) return std::nullopt;
    if (!t.commit()) {
        fail(t.error());
        return std::nullopt;
    }
    m_error.clear();
    return id;
}

// The duplicate check lets the lens match its own row; only another row with the same triple
// refuses it.
bool LensCatalogue::update(const CatalogueLens& lens) {
    const QString refusal = lensRefusal(lens);
    if (!refusal.isEmpty()) return fail(refusal);
    Transaction t(m_archive);
    if (!t.open()) return fail(t.error());
    const std::optional<qint64> same = findSame(lens);
    if (!same) return false;
    if (*same != 0 && *same != lens.id)
        return fail(
            QStringLiteral("The catalogue already holds \"%1\" (%2)").arg(lens.label(), lens.position));
    if (!writeLens(lens, lens.id, false)) return false;
    if (!t.commit()) return fail(t.error());
    m_error.clear();
    return true;
}

// Goes through update, so a stored lens that no longer passes lensRefusal cannot have its active
// flag changed either.
bool LensCatalogue::setActive(qint64 id, bool active) {
    std::optional<CatalogueLens> l = lens(id);
    if (!l) return false;
    l->active = active;
    return update(*l);
}

// The whole file is parsed and checked before the transaction, so a bad row imports nothing. Each
// lens overwrites the row with the same triple, active flag included, or is inserted. Rows missing
// from the file stay as they are, and the count covers inserted and updated lenses.
std::optional<int> LensCatalogue::importCsv(const QByteArray& bytes) {
    const CatalogueCsv csv = parseCatalogueCsv(bytes);
    if (!csv.ok()) {
        fail(csv.error);
        return std::nullopt;
    }
    Transaction t(m_archive);
    if (!t.open()) {
        fail(t.error());
        return std::nullopt;
    }
    for (const CatalogueLens& lens : csv.lenses) {
        const std::optional<qint64> same = findSame(lens);
        if (!same) return std::nullopt;
        // nextId reads the maximum again for each new lens, so earlier inserts in this loop count:
        // an empty catalogue importing three lenses gives ids 1, 2 and 3.
        const std::optional<qint64> id = *same != 0 ? same : nextId();
        if (!id || !writeLens(lens, *id, *same == 0)) return std::nullopt;
    }
    if (!t.commit()) {
        fail(t.error());
        return std::nullopt;
    }
    m_error.clear();
    return int(csv.lenses.size());
}

// Retired lenses are exported too, with active 0, in list()'s order.
std::optional<QByteArray> LensCatalogue::exportCsv() {
    const auto all = list(true);
    if (!all) return std::nullopt;
    return catalogueCsv(*all);
}

} // namespace orvi
