#pragma once
// The key filter of the decimal entry fields, free of widgets: the caller hands in what the
// text box shows and gets back the key to deliver (0 swallows it).
#include <QString>

namespace orvi {

struct TextBoxState {
    QString text;
    QString tag;       // "dK1", "dDr", ... ; only a leading "d" or "n" switches the filter on
    int maxLength = 0; // the box's maximum length in characters
    int selLength = 0; // length of the current selection
    // Where the selection starts, or the caret stands when nothing is selected; -1 puts both at
    // the end of the text (the selection then covers its last selLength characters).
    int selStart = -1;
};

// The box as it will be once a typed character replaces the selection (or goes in at the caret):
// the new text, nothing selected, the caret after the character.
[[nodiscard]] TextBoxState typeInto(const TextBoxState& box, QChar typed);
[[nodiscard]] inline QString textAfterKey(const TextBoxState& box, QChar typed) {
    return typeInto(box, typed).text;
}

// A decimal number being typed: digits (and, in fields that have always let it through, the
// letter n), at most one point, at most wholeDigits before it (no limit when negative) and at
// most decimals after it.
[[nodiscard]] bool decimalTextFits(const QString& text, int wholeDigits, int decimals, bool letterN = false);

// A distance in millimetres (the axial length box, the cells of the readings grid): digits and
// one point, at most two digits before it and two after it, judged on the text the key leaves;
// Backspace is always taken. Returns the key, or 0 when it is refused.
inline constexpr int kDistanceWholeDigits = 2; // no eye is 100 mm long
[[nodiscard]] int distanceKey(const TextBoxState& box, int key);

// allowDecimal and decimals are in/out as in the original helper: decimals 0 becomes 2. A key is
// judged on the text it would leave, so typing over a selection is taken whenever the result is
// a number the field can hold; Backspace is always taken.
[[nodiscard]] int mValidateNo(const TextBoxState& box, int key, bool& allowDecimal, int& decimals);

} // namespace orvi
