#include "link/sampletraces.h"

#include <QStringList>
#include <algorithm>
#include <initializer_list>

namespace orvi {

namespace {

// An echo as the scanner draws it: a short rise out of the noise, the peak samples (given
// separately, all at or above the detection level), then ringing that dies away below it.
constexpr quint8 kRise[] = {40, 95, 150};
constexpr quint8 kRinging[] = {180, 120, 165, 95, 130, 70, 85, 45, 52, 30};

struct Echo {
    int first; // first peak sample
    std::initializer_list<quint8> peak;
};

void putEcho(std::array<quint8, kTraceTextPoints>& t, const Echo& e) {
    const int rise = int(sizeof kRise);
    for (int k = 0; k < rise; ++k) {
        const int i = e.first - rise + k;
        if (i >= 0 && t[size_t(i)] < kRise[k]) t[size_t(i)] = kRise[k];
    }
    int i = e.first;
    for (quint8 v : e.peak)
        t[size_t(i++)] = v;
    for (quint8 v : kRinging) {
        if (i >= kTraceTextPoints) break;
        // Ringing never overwrites a peak sample that is already in place.
        if (t[size_t(i)] < 204) t[size_t(i)] = std::max(t[size_t(i)], v);
        ++i;
    }
}

std::array<quint8, kTraceTextPoints> build(unsigned seed, std::initializer_list<Echo> echoes) {
    std::array<quint8, kTraceTextPoints> t{};
    // Low background noise with exact zeros here and there, repeatable from the seed.
    unsigned s = seed;
    for (auto& v : t) {
        s = s * 1103515245U + 12345U;
        const unsigned r = (s >> 16) % 32;
        v = quint8(r < 5 ? 0 : r);
    }
    for (const Echo& e : echoes)
        putEcho(t, e);
    return t;
}

} // namespace

std::array<quint8, kTraceTextPoints> sampleTrace(int which) {
    if (which == 1)
        return build(7U, {{5, {246}},                  // probe face
                          {18, {212}},                 // probe reverberation
                          {52, {238, 255, 221}},       // lens front
                          {100, {209, 247, 236, 214}}, // lens back
                          {333, {251, 226}}});         // retina
    return build(3U, {{5, {255, 232}},
                      {18, {207}},
                      {52, {224, 255, 243, 210}},
                      {100, {215, 252, 238, 206}},
                      {333, {249, 255, 218}}});
}

QString sampleTraceText(int which) {
    const auto t = sampleTrace(which);
    QStringList parts;
    parts.reserve(kTraceTextPoints);
    for (quint8 v : t)
        parts << QString::number(v);
    return parts.join(QLatin1Char(','));
}

} // namespace orvi
