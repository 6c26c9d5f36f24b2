// The report template filler with any template text and any value a person may type. The input is
// one flag byte, then the template text, a zero byte, the value, a zero byte and the image folder
// (all UTF-8, decoded leniently). Every value is wrapped in two private-use marks that occur
// nowhere else, so its copies can be found in the output and checked:
//   - a Text value shows only as its escaped form (no < > " ' and every & starts an entity);
//   - the lookup runs at most once per field, and a line gets only its own placeholder's value
//     (a "{key}" inside a value is never filled in turn);
//   - a field with an unknown, empty or unclosed key comes out as it went in, apart from the
//     "| " and "src='" rewrites;
//   - fields hold no line end, and the report bytes end every line with CR LF and nothing else.
// fuzz-links: orvi_report
// fuzz-max-len: 4096
#include "fuzzcheck.h"
#include "report/templatefill.h"

namespace {

const QChar kOpen(0xE000);
const QChar kClose(0xE001);

QString clean(QString s) {
    s.remove(kOpen);
    s.remove(kClose);
    return s;
}

// What may stand in the output where a Text value was: its escaped form only.
bool isEscaped(const QString& s) {
    static const QString entities[] = {QStringLiteral("&amp;"), QStringLiteral("&lt;"),
                                       QStringLiteral("&gt;"), QStringLiteral("&quot;"),
                                       QStringLiteral("&#39;")};
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('"') || c == QLatin1Char('\''))
            return false;
        if (c == QLatin1Char('&')) {
            bool entity = false;
            for (const QString& e : entities)
                entity = entity || QStringView(s).mid(i).startsWith(e);
            if (!entity) return false;
        }
    }
    return true;
}

QString rewritten(const QString& field, const QString& prefix) {
    QString line = field;
    line.replace(QStringLiteral("| "), QStringLiteral(", "));
    line.replace(QStringLiteral("src='"), QStringLiteral("src='") + prefix);
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t flags = in.byte();
    const QByteArray rest(reinterpret_cast<const char*>(in.rest()), qsizetype(in.left()));
    const QList<QByteArray> parts = rest.split('\0');
    const QString templateText = clean(QString::fromUtf8(parts.value(0)));
    QString typed = clean(QString::fromUtf8(parts.value(1)));
    // A value comes from a one-line box: it holds no line end.
    typed.remove(QLatin1Char('\r'));
    typed.remove(QLatin1Char('\n'));
    QString folder = clean(QString::fromUtf8(parts.value(2)));
    folder.remove(QLatin1Char('\r'));
    folder.remove(QLatin1Char('\n'));
    const bool markup = flags & 1;
    const bool someUnknown = flags & 2;

    const QString prefix = orvi::imageBasePrefix(folder);
    // The root folder alone comes out as the network-path start "\\\\".
    FUZZ_CHECK(prefix.endsWith(QLatin1Char('/')) || prefix == QStringLiteral("\\\\"));
    FUZZ_CHECK(!prefix.mid(2).contains(QLatin1Char('\\')));

    const QString value = kOpen + typed + kClose;
    int calls = 0;
    QString lastKey;
    bool lastKnown = false;
    const orvi::TemplateLookup lookup = [&](const QString& key) -> std::optional<orvi::TemplateValue> {
        ++calls;
        lastKey = key;
        lastKnown = !(someUnknown && key.size() % 2 == 1);
        if (!lastKnown) return std::nullopt;
        return orvi::TemplateValue{value, markup ? orvi::TemplateValue::Kind::Markup
                                                 : orvi::TemplateValue::Kind::Text};
    };

    const QStringList fields = orvi::templateFields(templateText);
    QStringList lines;
    for (const QString& field : fields) {
        FUZZ_CHECK(!field.contains(QLatin1Char('\r')) && !field.contains(QLatin1Char('\n')));
        calls = 0;
        const QString line = orvi::fillTemplateLine(field, lookup, prefix);
        FUZZ_CHECK(calls <= 1);
        const QString before = rewritten(field, prefix);
        if (calls == 0 || !lastKnown) {
            FUZZ_CHECK(line == before);
        } else {
            // Exactly the placeholder's occurrences became values, nothing else changed.
            const QString placeholder = QLatin1Char('{') + lastKey + QLatin1Char('}');
            const qsizetype copies = before.count(placeholder);
            FUZZ_CHECK(copies >= 1);
            FUZZ_CHECK(line.count(kOpen) == copies && line.count(kClose) == copies);
            QString back = line;
            qsizetype from = 0;
            while ((from = back.indexOf(kOpen, from)) >= 0) {
                const qsizetype to = back.indexOf(kClose, from);
                FUZZ_CHECK(to > from);
                const QString shown = back.mid(from + 1, to - from - 1);
                if (markup)
                    FUZZ_CHECK(shown == typed);
                else
                    FUZZ_CHECK(isEscaped(shown));
                back.replace(from, to - from + 1, placeholder);
                from += placeholder.size();
            }
            FUZZ_CHECK(back == before);
        }
        lines << line;
    }
    calls = 0;
    FUZZ_CHECK(orvi::fillTemplate(templateText, lookup, prefix) == lines);
    FUZZ_CHECK(calls <= fields.size());

    const QByteArray bytes = orvi::reportBytes(lines);
    FUZZ_CHECK(bytes.count("\r\n") == lines.size());
    FUZZ_CHECK(bytes.count('\r') == lines.size() && bytes.count('\n') == lines.size());
    FUZZ_CHECK(lines.isEmpty() || bytes.endsWith("\r\n"));
    FUZZ_CHECK(QString::fromUtf8(bytes) ==
               (lines.isEmpty() ? QString() : lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    return 0;
}
