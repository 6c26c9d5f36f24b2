// The one HTML escaper: what each kind of page turns into references.
#include "common/htmltext.h"

#include <gtest/gtest.h>

namespace orvi {
namespace {

TEST(HtmlText, EachPageEscapesWhatItMustFear) {
    const QString typed = QStringLiteral("a&b <i>\"q\" O'Neil µ€\U0001F600");
    struct Case {
        HtmlQuotes quotes;
        HtmlCharset charset;
        const char* expected;
    };
    const Case cases[] = {
        // A filled template: a value may stand in a '-quoted attribute; the report is UTF-8.
        {HtmlQuotes::Any, HtmlCharset::Utf8, "a&amp;b &lt;i&gt;&quot;q&quot; O&#39;Neil µ€\U0001F600"},
        // The table report: "-quoted attributes only, and no stated encoding.
        {HtmlQuotes::Double, HtmlCharset::Unstated,
         "a&amp;b &lt;i&gt;&quot;q&quot; O'Neil &#181;&#8364;&#128512;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(htmlEscaped(typed, c.quotes, c.charset), QString::fromUtf8(c.expected));
    EXPECT_EQ(htmlEscaped(QString(), HtmlQuotes::Any, HtmlCharset::Utf8), QString());
}

} // namespace
} // namespace orvi
