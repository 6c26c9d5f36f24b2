/*
 * Key filtering for decimal entry boxes, without any widget. typeInto applies a key to a copy of
 * the box state, and decimalTextFits checks the text that results, so a key is judged on what it
 * would leave. distanceKey uses fixed limits of two whole digits and two decimals. mValidateNo
 * takes its limits from the box's tag and maximum length.
 */
#include "common/validate.h"

#include <QStringList>

namespace orvi {
namespace {
constexpr int kBackspace = 8;
constexpr int kPoint = 46;
constexpr int kLetterN = 110; // let through like a digit, as it always was

bool isDigit(int key) { return key >= '0' && key <= '9'; }
} // namespace

TextBoxState typeInto(const TextBoxState& box, QChar typed) {
    const qsizetype size = box.text.size();
    // The selection is clamped into the text, so a stale selStart or selLength never reaches past
    // its end. With selStart -1, text "12.3" and selLength 1, the "3" is replaced.
    const qsizetype length = qBound(qsizetype(0), qsizetype(box.selLength), size);
    const qsizetype start = box.selStart < 0 ? size - length : qMin(qsizetype(box.selStart), size);
    TextBoxState after = box;
    after.text.replace(start, qMin(length, size - start), QString(typed));
    after.selStart = int(start) + 1;
    after.selLength = 0;
    return after;
}

bool decimalTextFits(const QString& text, int wholeDigits, int decimals, bool letterN) {
    const QString t = text.trimmed();
    // Only ASCII digits count: another script's digits are refused even where QChar::isDigit
    // accepts them.
    for (QChar c : t)
        if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char('.') &&
            !(letterN && c == QLatin1Char('n')))
            return false;
    const QStringList parts = t.split(QLatin1Char('.'));
    if (parts.size() > 2) return false;
    if (wholeDigits >= 0 && parts.at(0).size() > wholeDigits) return false;
    return parts.size() < 2 || parts.at(1).size() <= decimals;
}

int distanceKey(const TextBoxState& box, int key) {
    if (key == kBackspace) return key;
    if (!(isDigit(key) || key == kPoint)) return 0;
    return decimalTextFits(textAfterKey(box, QChar(key)), kDistanceWholeDigits, 2) ? key : 0;
}

int mValidateNo(const TextBoxState& box, int key, bool& allowDecimal, int& decimals) {
    if (decimals == 0)
        decimals = 2;
    const QChar first = box.tag.isEmpty() ? QChar() : box.tag.at(0);
    if (first != QLatin1Char('n') && first != QLatin1Char('d'))
        return key;

    if (allowDecimal || first == QLatin1Char('d')) {
        if (key == kBackspace) return key;
        if (!(key == kPoint || isDigit(key) || key == kLetterN)) return 0;
        // The digits before the point: what the box can hold less the point and the decimals.
        const int wholeDigits = box.maxLength > 0 ? box.maxLength - (decimals + 1) : -1;
        // With maxLength 6 and decimals 2, wholeDigits is 3, so "123.45" fits and "1234" does not.
        // A maxLength of 0 gives -1, which means no limit.
        return decimalTextFits(textAfterKey(box, QChar(key)), wholeDigits, decimals, true) ? key : 0;
    }
    // Whole numbers only.
    if (isDigit(key) || key == kBackspace || key == kLetterN)
        return key;
    return 0;
}

} // namespace orvi
