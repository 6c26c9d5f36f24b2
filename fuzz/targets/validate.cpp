// The key filter of the decimal entry fields: any box state and key, and then any stream of
// keys typed into a tagged box the way a text box applies them. A box of maximum length 5 with
// two decimals must never hold a second point nor a third decimal.
// fuzz-links: orvi_common
// fuzz-max-len: 200
#include "common/validate.h"
#include "fuzzcheck.h"

namespace {
constexpr int kBackspace = 8;

// One key as the box applies it: appended at the end, Backspace deletes the last character.
void applyKey(QString& text, int key, int maxLength) {
    if (key == kBackspace) {
        text.chop(1);
    } else if (text.size() < maxLength) {
        text.append(QChar(char16_t(key)));
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);

    // One call with every argument from the input.
    orvi::TextBoxState box;
    const int textLen = in.byte() % 16;
    const int tagLen = in.byte() % 4;
    for (int i = 0; i < textLen; ++i)
        box.text.append(QChar(char16_t(in.byte() < 200 ? '0' + in.byte() % 10 : in.word())));
    for (int i = 0; i < tagLen; ++i)
        box.tag.append(QChar(char16_t(in.byte())));
    box.maxLength = int(std::int8_t(in.byte()));
    box.selLength = int(std::int8_t(in.byte()));
    const int key = int(std::int16_t(in.word()));
    bool allowDecimal = in.byte() & 1;
    int decimals = int(std::int16_t(in.word()));
    const bool allowBefore = allowDecimal;
    const int decimalsBefore = decimals;
    const int result = orvi::mValidateNo(box, key, allowDecimal, decimals);
    FUZZ_CHECK(result == 0 || result == key);
    FUZZ_CHECK(allowDecimal == allowBefore);
    FUZZ_CHECK(decimals == (decimalsBefore == 0 ? 2 : decimalsBefore));
    if (box.tag.isEmpty() || (box.tag[0] != QLatin1Char('d') && box.tag[0] != QLatin1Char('n')))
        FUZZ_CHECK(result == key);

    // Typing into "dK1" (maximum length 5, two decimals) as the key-press handler does.
    orvi::TextBoxState k1;
    k1.tag = QStringLiteral("dK1");
    k1.maxLength = 5;
    while (in.left() > 0) {
        const std::uint8_t b = in.byte();
        // Mostly the keys that matter, sometimes any key.
        const char keys[] = "0123456789..\bn-a";
        const int typed = b < 240 ? keys[b % 16] : int(in.word());
        k1.selLength = 0;
        bool allow = true;
        int dec = 2;
        const int delivered = orvi::mValidateNo(k1, typed, allow, dec);
        FUZZ_CHECK(delivered == 0 || delivered == typed);
        if (delivered == 0) continue;
        applyKey(k1.text, delivered, k1.maxLength);
        FUZZ_CHECK(k1.text.count(QLatin1Char('.')) <= 1);
        const int point = int(k1.text.indexOf(QLatin1Char('.')));
        if (point >= 0) FUZZ_CHECK(k1.text.size() - point - 1 <= 2);
        for (QChar c : k1.text)
            FUZZ_CHECK(c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('n'));
    }
    return 0;
}
