/*
 * Escapes text for an HTML page one code point at a time. The characters & < > and " always become
 * references, and the apostrophe does only for HtmlQuotes::Any. When the page states no charset,
 * each code point from 0x80 up becomes a decimal &#N; reference. Everything else is copied as it
 * is.
 */
#include "common/htmltext.h"

#include <QList>

namespace orvi {

QString htmlEscaped(const QString& text, HtmlQuotes quotes, HtmlCharset charset) {
    QString out;
    out.reserve(text.size());
    // Working on whole code points keeps a character above U+FFFF as one &#N; reference instead of
    // two surrogate halves.
    for (const char32_t u : text.toUcs4()) {
        switch (u) {
        case U'&':
            out += QLatin1String("&amp;");
            break;
        case U'<':
            out += QLatin1String("&lt;");
            break;
        case U'>':
            out += QLatin1String("&gt;");
            break;
        case U'"':
            out += QLatin1String("&quot;");
            break;
        case U'\'':
            out += quotes == HtmlQuotes::Any ? QStringLiteral("&#39;") : QStringLiteral("'");
            break;
        default:
            if (u >= 0x80 && charset == HtmlCharset::Unstated) {
                out += QStringLiteral("&#%1;").arg(static_cast<uint>(u));
            } else if (QChar::requiresSurrogates(u)) {
                out += QChar(QChar::highSurrogate(u));
                out += QChar(QChar::lowSurrogate(u));
            } else {
                out += QChar(static_cast<char16_t>(u));
            }
        }
    }
    return out;
}

} // namespace orvi
