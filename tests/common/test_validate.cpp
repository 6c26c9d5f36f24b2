/*
 * Tests mValidateNo, the key filter for text boxes. Box plays the key-press handler: it passes
 * each key through the filter and applies the result to its TextBoxState, so whole sequences of
 * typing can be checked. The filter returns the key when it takes it and 0 when it refuses it. It
 * judges a key on the text the box would hold afterwards, given caret and selection. It acts only
 * on recognised tags, such as "dK1" (two whole digits, two decimals) or the integer tag "nAge".
 */
#include "common/validate.h"

#include <gtest/gtest.h>

using namespace orvi;

namespace {
// Types keys into a box the way the key-press handler does: the filter decides, an accepted
// key changes the text (Backspace removes the last character, a selection is replaced).
struct Box {
    TextBoxState s;
    // A result of 8 (Backspace) chops the last character and 0 leaves the text as it is. Any other
    // result is appended, after first clearing a selection. The caret is taken to be at the end of
    // the text.
    int type(int key) {
        bool allowDecimal = true;
        int decimals = 2;
        const int out = mValidateNo(s, key, allowDecimal, decimals);
        if (out == 8)
            s.text.chop(1);
        else if (out != 0) {
            if (s.selLength > 0) {
                s.text.clear();
                s.selLength = 0;
            }
            s.text.append(QChar(out));
        }
        return out;
    }
    void type(const char* keys) {
        for (const char* k = keys; *k; ++k)
            type(*k);
    }
};
// A box tagged "dK1" holding the given text, with 5 in its third field and nothing selected.
Box k1(const QString& text = QString()) { return Box{{text, QStringLiteral("dK1"), 5, 0}}; }
} // namespace

// Typing "43.25" fills the field; a third decimal and a second point are then refused, while
// Backspace is taken and leaves "43.2".
TEST(MValidateNo, DecimalFieldTakesTwoDigitsAndTwoDecimals) {
    Box b = k1();
    b.type("43.25");
    EXPECT_EQ(b.s.text, "43.25");
    EXPECT_EQ(b.type('7'), 0) << "a third decimal is refused";
    EXPECT_EQ(b.type('.'), 0) << "a second point is refused";
    EXPECT_EQ(b.type(8), 8) << "Backspace is always accepted";
    EXPECT_EQ(b.s.text, "43.2");
}

// On "43", signs, letters, a space and a comma are all refused. A third whole digit is refused
// unless the selection covers the digits it replaces.
TEST(MValidateNo, RefusesSignsLettersAndAThirdWholeDigit) {
    Box b = k1(QStringLiteral("43"));
    for (int key : {'-', '+', 'a', 'N', ' ', ','})
        EXPECT_EQ(b.type(key), 0) << char(key);
    Box e = k1();
    EXPECT_EQ(e.type('n'), 'n') << "code 110 passes like a digit";
    Box c = k1(QStringLiteral("43"));
    EXPECT_EQ(c.type('5'), 0) << "only two digits before the point";
    c.s.selLength = 2;
    EXPECT_EQ(c.type('5'), '5') << "typing over both selected digits is allowed";
    Box d = k1(QStringLiteral("43"));
    EXPECT_EQ(d.type('.'), '.');
}

// The key replaces the selection at selStart. "3.12" with the caret at 0 and '4' becomes "43.12",
// which is taken; "43.12" with '1' at 0 becomes "143.12", refused for its third whole digit.
TEST(MValidateNo, AKeyIsJudgedOnTheTextItLeaves) {
    struct Case {
        const char* text;
        int selStart, selLength;
        char key;
        bool taken;
    };
    const Case cases[] = {
        {"43.50", 0, 5, '4', true},  // the next patient's K typed over the whole selection
        {"43.50", 0, 5, '.', true},  // ".", the start of ".5"
        {"43", 0, 2, '5', true},     // two whole digits selected
        {"43.50", 3, 2, '7', true},  // the decimals selected: "43.7"
        {"3.12", 0, 0, '4', true},   // caret in front: "43.12"
        {"43.50", 5, 0, '4', false}, // a third decimal
        {"43.12", 0, 0, '1', false}, // a third whole digit
        {"43.50", 0, 1, '.', false}, // a second point
        {"43.50", 0, 5, '-', false}, // no sign, whatever is selected
    };
    for (const Case& c : cases) {
        TextBoxState box{QString::fromLatin1(c.text), QStringLiteral("dK2"), 5, c.selLength, c.selStart};
        bool allowDecimal = true;
        int decimals = 2;
        EXPECT_EQ(mValidateNo(box, c.key, allowDecimal, decimals), c.taken ? c.key : 0)
            << c.text << " [" << c.selStart << "," << c.selLength << "] " << c.key;
    }
}

// With no tag, or the tag "Kx", every key passes unchanged, Backspace and code 200 included.
TEST(MValidateNo, UntaggedBoxesPassEveryKey) {
    for (int key : {int('a'), int('-'), int('.'), 8, int('9'), 200}) {
        bool allow = true;
        int decimals = 2;
        EXPECT_EQ(mValidateNo({QStringLiteral("12"), QString(), 5, 0}, key, allow, decimals), key);
        EXPECT_EQ(mValidateNo({QStringLiteral("12"), QStringLiteral("Kx"), 5, 0}, key, allow, decimals), key);
    }
}

// decimals is an in-out argument: passed as 0, it comes back as 2. The integer tag still takes
// digits and Backspace and refuses the point and letters.
TEST(MValidateNo, IntegerTagAcceptsDigitsOnly) {
    bool allow = false;
    int decimals = 0;
    const TextBoxState box{QStringLiteral("1"), QStringLiteral("nAge"), 3, 0};
    EXPECT_EQ(mValidateNo(box, '5', allow, decimals), '5');
    EXPECT_EQ(decimals, 2) << "zero decimals become 2";
    EXPECT_EQ(mValidateNo(box, '.', allow, decimals), 0);
    EXPECT_EQ(mValidateNo(box, 8, allow, decimals), 8);
    EXPECT_EQ(mValidateNo(box, 'x', allow, decimals), 0);
}
