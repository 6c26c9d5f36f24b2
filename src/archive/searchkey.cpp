/*
 * Folds a name into the key the archive searches on: the text is compatibility-decomposed and
 * case-folded, combining marks are dropped, letters with no decomposition are spelled out, and
 * blanks are collapsed.
 */
#include "archive/searchkey.h"

namespace orvi {

QString searchKey(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_KD).toCaseFolded();
    QString key;
    key.reserve(decomposed.size());
    // blank marks a space seen after some key text. The space is written only before the next kept
    // character, so leading and trailing blanks vanish and a run becomes one: "  Ann   Müller "
    // gives "ann muller".
    bool blank = false;
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Mark_SpacingCombining ||
            c.category() == QChar::Mark_Enclosing)
            continue;
        if (c.isSpace()) {
            blank = !key.isEmpty();
            continue;
        }
        if (blank) {
            key += QLatin1Char(' ');
            blank = false;
        }
        switch (c.unicode()) {
        case 0x00DF:
            key += QLatin1String("ss");
            break; // ß
        case 0x00E6:
            key += QLatin1String("ae");
            break; // æ
        case 0x0153:
            key += QLatin1String("oe");
            break; // œ
        case 0x00F8:
            key += QLatin1Char('o');
            break; // ø
        case 0x0142:
            key += QLatin1Char('l');
            break; // ł
        case 0x0111:
            key += QLatin1Char('d');
            break; // đ
        case 0x00F0:
            key += QLatin1Char('d');
            break; // ð
        case 0x0131:
            key += QLatin1Char('i');
            break; // dotless i
        default:
            key += c;
        }
    }
    return key;
}

} // namespace orvi
