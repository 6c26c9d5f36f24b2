#include "common/validate.h"

#include <QStringList>

namespace orvi {
namespace {
constexpr int kBackspace = 8;
constexpr int kPoint = 46;
constexpr int kLetterN = 110; // let through like a digit, as it always was

bool isDigit(int key) { return key >= '0' && key <= '9'; }
} // namespace

int mValidateNo(const TextBoxState& box, int key, bool& allowDecimal, int& decimals) {
    if (decimals == 0)
        decimals = 2;
    const QChar first = box.tag.isEmpty() ? QChar() : box.tag.at(0);
    if (first != QLatin1Char('n') && first != QLatin1Char('d'))
        return key;

    const bool hasPoint = box.text.contains(QLatin1Char('.'));
    if (allowDecimal || first == QLatin1Char('d')) {
        const bool allowed = (key == kPoint && !hasPoint) || key == kBackspace || isDigit(key) || key == kLetterN;
        if (!allowed)
            return 0;
        const QStringList parts = box.text.split(QLatin1Char('.'));
        if (hasPoint && parts.size() == 2 && key != kPoint && key != kBackspace) {
            return parts.at(1).size() >= decimals ? 0 : key;
        }
        const int limit = box.maxLength - (decimals + 1);
        if (box.text.trimmed().size() >= limit && box.selLength != limit && key != kPoint && key != kBackspace)
            return 0;
        return key;
    }
    // Whole numbers only.
    if (isDigit(key) || key == kBackspace || key == kLetterN)
        return key;
    return 0;
}

} // namespace orvi
