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
};

// allowDecimal and decimals are in/out as in the original helper: decimals 0 becomes 2.
[[nodiscard]] int mValidateNo(const TextBoxState& box, int key, bool& allowDecimal, int& decimals);

} // namespace orvi
