#include "report/templatefill.h"

#include "common/htmltext.h"

#include <QStringDecoder>

namespace orvi {

namespace {

// The fields of one line, as a template line is read one field at a time.
void splitLine(const QString& line, QStringList& out) {
    const int n = int(line.size());
    int i = 0;
    while (true) {
        while (i < n && (line.at(i) == QLatin1Char(' ') || line.at(i) == QLatin1Char('\t')))
            ++i;
        if (i < n && line.at(i) == QLatin1Char('"')) {
            const int close = int(line.indexOf(QLatin1Char('"'), i + 1));
            const int end = close < 0 ? n : close;
            out << line.mid(i + 1, end - i - 1);
            // Whatever stands between the closing quote and the next comma is not part of a field.
            const int comma = close < 0 ? -1 : int(line.indexOf(QLatin1Char(','), close + 1));
            if (comma < 0) return;
            i = comma + 1;
            continue;
        }
        const int comma = int(line.indexOf(QLatin1Char(','), i));
        if (comma < 0) {
            out << line.mid(i);
            return;
        }
        out << line.mid(i, comma - i);
        i = comma + 1;
    }
}

// Windows-1252 is Latin-1 except for 0x80..0x9F, which hold typographic marks and a few letters.
// The five bytes the code page leaves undefined keep their Latin-1 control characters, as
// Windows itself decodes them.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString fromWindows1252(const QByteArray& bytes) {
    QString s;
    s.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        s += QChar(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b));
    }
    return s;
}

// A value may land anywhere in the template, in an attribute quoted with ' as well as in text;
// the report is UTF-8, so other characters go in as they are.
QString escaped(const QString& text) {
    return htmlEscaped(text, HtmlQuotes::Any, HtmlCharset::Utf8);
}

} // namespace

QString templateText(const QByteArray& bytes) {
    // Stateless: a sequence cut short at the end of the file is an error, not a pending state.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? fromWindows1252(bytes) : text;
}

QStringList templateFields(const QString& templateText) {
    QString text = templateText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final line end closes the last line; it does not start another one.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    QStringList fields;
    for (const QString& line : lines)
        splitLine(line, fields);
    return fields;
}

QString fillTemplateLine(const QString& field, const TemplateLookup& lookup, const QString& imagePrefix) {
    QString line = field;
    line.replace(QStringLiteral("| "), QStringLiteral(", "));
    const QString src = QStringLiteral("src='");
    if (line.contains(src)) line.replace(src, src + imagePrefix);

    const int open = int(line.indexOf(QLatin1Char('{')));
    if (open < 0) return line;
    const int close = int(line.indexOf(QLatin1Char('}'), open + 1));
    if (close <= open + 1) return line; // no closing brace, or nothing between the braces
    const QString key = line.mid(open + 1, close - open - 1);
    const std::optional<TemplateValue> v = lookup ? lookup(key) : std::nullopt;
    if (!v) return line;
    const QString value = v->kind == TemplateValue::Kind::Markup ? v->value : escaped(v->value);
    line.replace(QLatin1Char('{') + key + QLatin1Char('}'), value);
    return line;
}

QStringList fillTemplate(const QString& templateText, const TemplateLookup& lookup,
                         const QString& imagePrefix) {
    QStringList out;
    for (const QString& field : templateFields(templateText))
        out << fillTemplateLine(field, lookup, imagePrefix);
    return out;
}

QByteArray reportBytes(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    return bytes;
}

QString imageBasePrefix(const QString& folder) {
    QString p = folder;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    p += QLatin1Char('/');
    if (p.startsWith(QStringLiteral("//"))) p.replace(0, 2, QStringLiteral("\\\\"));
    return p;
}

QString readingsColumnMarkup(const QStringList& cells) {
    QString s;
    for (int i = 0; i < cells.size(); ++i) {
        s += escaped(cells.at(i));
        if (i + 1 < cells.size()) s += QStringLiteral(" <br> ");
    }
    return s;
}

QString resultColumnMarkup(const QStringList& cells) {
    QString s;
    for (int i = 0; i < cells.size(); ++i) {
        if (i == 4)
            s += QStringLiteral("</font><font size='2'>") + escaped(cells.at(i)) +
                 QStringLiteral("</font><font size='1'><br> ");
        else
            s += escaped(cells.at(i)) + QStringLiteral(" <br> ");
    }
    return s;
}

} // namespace orvi
