/*
 * Drives a typed string through a grid's edit events one character at a time and applies each key
 * to the cell's text.
 */
#include "model/grid.h"

namespace orvi {

bool Grid::simulateEdit(int row, int col, const QString& typed) {
    bool cancel = false;
    if (beforeEdit)
        beforeEdit(row, col, cancel);
    if (cancel)
        return false;
    // keyPressEdit may rewrite each key or set it to 0 to drop it. Key 8 removes the last
    // character instead of being appended, and afterEdit runs only when beforeEdit did not cancel.
    for (QChar ch : typed) {
        int key = ch.unicode();
        if (keyPressEdit)
            keyPressEdit(row, col, key);
        if (key == 0)
            continue;
        QString text = textMatrix(row, col);
        if (key == 8)
            text.chop(1);
        else
            text.append(QChar(key));
        setTextMatrix(row, col, text);
    }
    if (afterEdit)
        afterEdit(row, col);
    return true;
}

} // namespace orvi
