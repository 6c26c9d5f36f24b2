#pragma once
// Filling the report template, free of widgets: template text in, report lines out, values from a
// lookup. The window's generator supplies the lookup; tests and fuzzers supply their own.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace orvi {

// A value for a key. Text is what a person typed or a control shows and is HTML-escaped when it
// is inserted (&, <, >, " and ' as references, so typed text shows as typed); Markup is built by
// the generator itself (line breaks, font changes) and goes in as it is, with any control text
// inside it already escaped.
struct TemplateValue {
    enum class Kind { Text, Markup };
    QString value;
    Kind kind = Kind::Text;
};

// Returns nothing for a key that is not in the vocabulary. Called once for each line that names a
// key, at the moment that line is filled, so a value is read fresh for every line that uses it.
using TemplateLookup = std::function<std::optional<TemplateValue>(const QString& key)>;

// The template's text from its bytes: UTF-8 when they are valid UTF-8 (a leading byte-order mark
// is dropped), else Windows-1252, the code page a Windows editor saves in. Either way the report
// is written in UTF-8.
[[nodiscard]] QString templateText(const QByteArray& bytes);

// Splits template text into the fields that are filled one at a time: in each line, leading
// blanks and tabs are skipped and a comma ends a field; a field that begins with a double quote
// runs to the closing quote on its line (both quotes dropped, the rest up to the next comma is
// dropped too). A line without a comma is one field. Line ends may be LF, CR LF or CR.
[[nodiscard]] QStringList templateFields(const QString& templateText);

// Fills one field: every "| " becomes ", ", every "src='" gets imagePrefix appended, then the one
// placeholder of the line (the key between the first "{" and the first "}" after it) is replaced
// everywhere on the line by its value. An unknown, empty or unclosed key leaves the line as it is.
[[nodiscard]] QString fillTemplateLine(const QString& field, const TemplateLookup& lookup,
                                       const QString& imagePrefix);

// templateFields followed by fillTemplateLine for each field.
[[nodiscard]] QStringList fillTemplate(const QString& templateText, const TemplateLookup& lookup,
                                       const QString& imagePrefix);

// The report file's bytes: UTF-8, every line followed by CR LF.
[[nodiscard]] QByteArray reportBytes(const QStringList& lines);

// The prefix that follows "src='": the folder's "\" become "/", a "/" is appended, and a network
// path's leading "//" becomes "\\". An empty folder gives "/".
[[nodiscard]] QString imageBasePrefix(const QString& folder);

// The working strings of the readings and result columns. Cells are escaped; the separators
// " <br> " and the larger middle row are markup.
// Readings: every cell followed by " <br> ", the last without it.
[[nodiscard]] QString readingsColumnMarkup(const QStringList& cells);
// Result tables: every cell followed by " <br> "; the fifth is written as
// "</font><font size='2'>" cell "</font><font size='1'><br> ".
[[nodiscard]] QString resultColumnMarkup(const QStringList& cells);

} // namespace orvi
