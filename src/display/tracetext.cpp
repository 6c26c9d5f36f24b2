#include "display/tracetext.h"

#include "common/numbers.h"

#include <QList>
#include <QStringView>
#include <cmath>

namespace orvi {

QString traceCsv(const quint8* trace, int count) {
    if (trace == nullptr || count <= 0) return QString();
    // Built in a byte buffer: this runs for every frame, so no per-value allocations.
    QByteArray out(count * 4, Qt::Uninitialized);
    char* p = out.data();
    for (int i = 0; i < count; ++i) {
        if (i > 0) *p++ = ',';
        const unsigned v = trace[i];
        if (v >= 100) *p++ = char('0' + v / 100);
        if (v >= 10) *p++ = char('0' + (v / 10) % 10);
        *p++ = char('0' + v % 10);
    }
    return QString::fromLatin1(out.constData(), int(p - out.constData()));
}

std::vector<double> parseStoredTrace(const QString& text, int maxValues) {
    std::vector<double> values;
    if (maxValues <= 0) return values;
    // An empty text still splits into one (empty) piece, which reads as 0.
    const QList<QStringView> pieces = QStringView(text).split(QLatin1Char(','));
    const int n = std::min<int>(int(pieces.size()), maxValues);
    values.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        values.push_back(std::nearbyint(mGet_Double(pieces[i].toString())));
    return values;
}

} // namespace orvi
