#pragma once
// Text put into an HTML page, escaped so it shows as it is and never becomes markup. One escaper
// for every page the program writes; the page decides which marks it has to fear.
#include <QString>

namespace orvi {

// How the page quotes its attribute values.
enum class HtmlQuotes {
    Double, // only with ": & < > " become references
    Any,    // with " or ' (a template may use either): ' becomes &#39; as well
};

// What a reader of the page knows about its encoding.
enum class HtmlCharset {
    Utf8,     // the page is UTF-8 and says so: other characters go in as they are
    Unstated, // the page names no encoding: every character outside ASCII becomes &#N;
};

[[nodiscard]] QString htmlEscaped(const QString& text, HtmlQuotes quotes, HtmlCharset charset);

} // namespace orvi
