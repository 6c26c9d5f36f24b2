#pragma once
// The error a support class raises to its caller: a number, the source that raised it and a
// description. Number 0 means no error.
#include <QString>

namespace orvi {

struct RaisedError {
    quint32 number = 0;
    QString source;
    QString description;

    [[nodiscard]] explicit operator bool() const { return number != 0; }
    void clear() { *this = RaisedError(); }
};

} // namespace orvi
