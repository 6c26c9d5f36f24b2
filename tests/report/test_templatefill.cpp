// The template rules without a window: fields, placeholders, escaping and the working strings.
#include "report/templatefill.h"

#include <gtest/gtest.h>

#include <QMap>

namespace orvi::test {
namespace {

// A small vocabulary: typed text, generated markup, and a counter of reads.
struct Vocabulary {
    // Keys match case-sensitively (KeysAreCaseSensitive). Text values are expected escaped and
    // Markup values inserted unchanged. "empty" is a known key whose value is a null string, so it
    // fills to nothing, unlike an unknown key, which stays in place.
    QMap<QString, TemplateValue> values{
        {QStringLiteral("spname"), {QStringLiteral("Ann Lee"), TemplateValue::Kind::Text}},
        {QStringLiteral("spid"), {QStringLiteral("P-17"), TemplateValue::Kind::Text}},
        {QStringLiteral("sDate"), {QStringLiteral("05/Dec/2026"), TemplateValue::Kind::Text}},
        {QStringLiteral("Image"), {QStringLiteral("../../Graph.bmp"), TemplateValue::Kind::Text}},
        {QStringLiteral("notes"),
         {QStringLiteral("<script>x()</script> O'Brien & \"Sons\""), TemplateValue::Kind::Text}},
        {QStringLiteral("acd1"), {QStringLiteral("3.10 <br> 3.12"), TemplateValue::Kind::Markup}},
        {QStringLiteral("empty"), {QString(), TemplateValue::Kind::Text}},
    };
    // Raised once per call of the function that lookup() returns, whether or not the key is found.
    int reads = 0;
    // The returned function captures this, so the Vocabulary must outlive it. A missing key gives
    // std::nullopt, which the expected lines treat as unknown: the placeholder text stays.
    TemplateLookup lookup() {
        return [this](const QString& key) -> std::optional<TemplateValue> {
            ++reads;
            auto it = values.find(key);
            if (it == values.end()) return std::nullopt;
            return *it;
        };
    }
};

// name becomes the gtest parameter name, so it must be unique and usable as a test name. expected
// holds one entry per output line.
struct FillCase {
    const char* name;
    const char* templateText;
    QStringList expected;
};

class TemplateRules : public ::testing::TestWithParam<FillCase> {};

// "report/chart/" is the image prefix that ImageSourceGetsTheFolderPrefix expects in front of a
// single-quoted src value.
TEST_P(TemplateRules, FillsAsTheTemplateRulesSay) {
    Vocabulary v;
    const FillCase& c = GetParam();
    EXPECT_EQ(fillTemplate(QString::fromUtf8(c.templateText), v.lookup(), QStringLiteral("report/chart/")),
              c.expected);
}

// Worked case: in "  \"Lee, Ann\" rest, {spid}" the indentation goes and the quoted field keeps
// its comma without its quotes. " rest" after the closing quote is lost up to the comma. The comma
// starts a new line, whose blank is dropped before {spid} fills to "P-17".
INSTANTIATE_TEST_SUITE_P(
    Lines, TemplateRules,
    ::testing::Values(
        FillCase{"OnlyTheFirstKeyOfALineIsFilled", "<td>{spname} {spid}</td>", {"<td>Ann Lee {spid}</td>"}},
        FillCase{"AKeyTwiceOnItsLineIsFilledTwice", "{sDate} to {sDate}", {"05/Dec/2026 to 05/Dec/2026"}},
        FillCase{"UnknownKeyStays", "<b>{nokey}</b>", {"<b>{nokey}</b>"}},
        FillCase{"EmptyKeyStaysAndHidesLaterKeys", "{}{spname}", {"{}{spname}"}},
        FillCase{"UnclosedKeyStays", "<td>{spname</td>", {"<td>{spname</td>"}},
        FillCase{"ClosingBraceBeforeOpeningIsNotAKey", "} {spname}", {"} Ann Lee"}},
        FillCase{"KeysAreCaseSensitive", "<td>{SPNAME}</td>", {"<td>{SPNAME}</td>"}},
        FillCase{"KnownKeyWithEmptyValue", "[{empty}]", {"[]"}},
        FillCase{"BarBlankBecomesCommaBlank", "Lee| Ann", {"Lee, Ann"}},
        FillCase{"RealCommaSplitsTheLineAndIsLost", "Lee, Ann", {"Lee", "Ann"}},
        FillCase{"TrailingCommaGivesAnEmptyLine", "a,", {"a", ""}},
        FillCase{
            "QuotedFieldKeepsItsCommaAndDropsItsQuotes", "  \"Lee, Ann\" rest, {spid}", {"Lee, Ann", "P-17"}},
        FillCase{"UnclosedQuoteRunsToTheLineEnd", "\"Lee, Ann\n<i>", {"Lee, Ann", "<i>"}},
        FillCase{"IndentationIsDropped", "\t  <td>{spid}</td>  ", {"<td>P-17</td>  "}},
        FillCase{"ImageSourceGetsTheFolderPrefix",
                 "<img src='{Image}' alt='x'>",
                 {"<img src='report/chart/../../Graph.bmp' alt='x'>"}},
        FillCase{"DoubleQuotedSourceIsNotRewritten", "<img src=\"a.png\">", {"<img src=\"a.png\">"}},
        FillCase{"TypedTextIsEscaped",
                 "<p>{notes}</p>",
                 {"<p>&lt;script&gt;x()&lt;/script&gt; O&#39;Brien &amp; &quot;Sons&quot;</p>"}},
        FillCase{"GeneratedMarkupIsNot", "<td>{acd1}</td>", {"<td>3.10 <br> 3.12</td>"}},
        FillCase{"LineEndsOfAnyKindAndEmptyLines", "a\r\n\r\nb\rc\n", {"a", "", "b", "c"}}),
    [](const ::testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

// Each call for spname returns a new "read N", so the output shows the reads. The first line names
// it twice but shows "read 1" both times, "<p>" reads nothing, and the third line reads again.
TEST(TemplateFill, ReadsEachValueOncePerLineThatNamesIt) {
    Vocabulary v;
    int spnameReads = 0;
    const TemplateLookup counting = [&](const QString& key) -> std::optional<TemplateValue> {
        if (key == QLatin1String("spname"))
            return TemplateValue{QStringLiteral("read %1").arg(++spnameReads)};
        // Other keys go to the Vocabulary's own lookup.
        return v.lookup()(key);
    };
    const QStringList out =
        fillTemplate(QStringLiteral("{spname} {spname}\n<p>\n{spname}\n"), counting, QString());
    EXPECT_EQ(out, (QStringList{"read 1 read 1", "<p>", "read 2"}));
}

TEST(TemplateFill, ValuesAreNotReadAgainAsTemplate) {
    // A value holding braces, "| " or "src='" is inserted as text, never filled or rewritten.
    const TemplateLookup lookup = [](const QString& key) -> std::optional<TemplateValue> {
        // Any key other than spname fills to "P-17". If the inserted value were filled again,
        // "P-17" would appear. The expected text keeps the braces, does not turn "| " into ", "
        // and does not prefix the src, but it does escape the quotes.
        if (key == QLatin1String("spname")) return TemplateValue{QStringLiteral("{spid}| src='x'")};
        return TemplateValue{QStringLiteral("P-17")};
    };
    EXPECT_EQ(fillTemplateLine(QStringLiteral("{spname}"), lookup, QStringLiteral("p/")),
              QStringLiteral("{spid}| src=&#39;x&#39;"));
}

// Every line ends in CR LF, the empty line and the last one included, and non-ASCII text is
// encoded as UTF-8.
TEST(TemplateFill, ReportLinesEndInCarriageReturnLineFeedAsUtf8) {
    EXPECT_EQ(reportBytes({QStringLiteral("a"), QString(), QStringLiteral("Ζωή")}),
              QByteArray("a\r\n\r\n") + QStringLiteral("Ζωή").toUtf8() + "\r\n");
}

// UTF-8 when the bytes are valid UTF-8, else the Windows code page, never a mix.
TEST(TemplateFill, TemplateBytesAreUtf8OrElseWindows1252) {
    // Raw template bytes paired with the text templateText must produce from them.
    struct Case {
        QByteArray bytes;
        QString text;
    };
    const Case cases[] = {
        {"plain {spname}", QStringLiteral("plain {spname}")},
        {"\xc2\xb5m Caf\xc3\xa9 \xe2\x82\xac", QStringLiteral("µm Café €")},
        {"\xef\xbb\xbf<p>", QStringLiteral("<p>")}, // a byte-order mark is no text
        {"\xb5m Caf\xe9 \x80 \x85 \x9f \x81", QStringLiteral("µm Café € … Ÿ \u0081")},
        // One byte that is not UTF-8 makes the whole file the code page, the valid pairs too.
        {"\xc3\xa9 \xe9", QStringLiteral("Ã© é")},
        // A sequence cut short at the end of the file is no UTF-8.
        {"Caf\xc3", QStringLiteral("CafÃ")},
    };
    // A failure prints the case's bytes in hex so the failing entry can be found.
    for (const Case& c : cases)
        EXPECT_EQ(templateText(c.bytes), c.text) << c.bytes.toHex().toStdString();
}

TEST(TemplateFill, ImagePrefixFromAFolder) {
    // An empty folder gives "/". Otherwise one slash is appended and backslashes become forward
    // slashes, except the leading pair of a "\\\\server" path, which stays.
    EXPECT_EQ(imageBasePrefix(QString()), "/");
    EXPECT_EQ(imageBasePrefix(QStringLiteral("report/chart")), "report/chart/");
    EXPECT_EQ(imageBasePrefix(QStringLiteral("C:\\Orvi\\Reports")), "C:/Orvi/Reports/");
    EXPECT_EQ(imageBasePrefix(QStringLiteral("\\\\server\\share")), "\\\\server/share/");
}

// Ten rows are joined by " <br> ". Ten empty strings still give the nine separators, so the cell
// keeps its row count.
TEST(WorkingStrings, ReadingsColumnsKeepTheirSeparatorsWhenEmpty) {
    QStringList numbers, empty;
    for (int r = 1; r <= 10; ++r) {
        numbers << QString::number(r);
        empty << QString();
    }
    EXPECT_EQ(readingsColumnMarkup(numbers),
              "1 <br> 2 <br> 3 <br> 4 <br> 5 <br> 6 <br> 7 <br> 8 <br> 9 <br> 10");
    EXPECT_EQ(readingsColumnMarkup(empty), QStringLiteral(" <br> ").repeated(9));
    // The entries are escaped before joining.
    EXPECT_EQ(readingsColumnMarkup({QStringLiteral("<b>"), QStringLiteral("2")}), "&lt;b&gt; <br> 2");
}

// With nine cells the fifth (23.00) is closed out of the size-1 font, printed in size 2 and
// reopened in size 1. Its separator is "<br> " without the leading blank, and every other row, the
// last included, is followed by " <br> ".
TEST(WorkingStrings, ResultColumnsPrintTheMiddleRowLarger) {
    QStringList cells;
    for (int r = 1; r <= 9; ++r)
        cells << QStringLiteral("%1.00").arg(18 + r);
    EXPECT_EQ(resultColumnMarkup(cells), "19.00 <br> 20.00 <br> 21.00 <br> 22.00 <br> "
                                         "</font><font size='2'>23.00</font><font size='1'><br> "
                                         "24.00 <br> 25.00 <br> 26.00 <br> 27.00 <br> ");
    // Nine null strings keep the same frame with empty cells.
    QStringList empty(9);
    EXPECT_EQ(resultColumnMarkup(empty), QStringLiteral(" <br> ").repeated(4) +
                                             "</font><font size='2'></font><font size='1'><br> " +
                                             QStringLiteral(" <br> ").repeated(4));
}

} // namespace
} // namespace orvi::test
