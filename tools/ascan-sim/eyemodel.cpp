#include "eyemodel.h"

#include <algorithm>
#include <cmath>

namespace ascansim {

const std::vector<EyeType>& eyeTypes() {
    static const std::vector<EyeType> types = {
        {"Normal", 1548, LensKind::Natural, 0, 0.0},
        {"Mid Cataract", 1547, LensKind::Natural, 1, 0.0},
        {"Moderate Cat", 1546, LensKind::Natural, 2, 0.0},
        {"Dense Cat", 1544, LensKind::Natural, 3, 0.0},
        {"Aphakic", 1532, LensKind::None, 0, 0.0},
        {"Pseudo(PMMA)", 1689, LensKind::Implant, 0, 0.7},
        {"Pseudo(Silicon)", 1527, LensKind::Implant, 0, 0.9},
        {"Pseudo(Acrylic)", 1621, LensKind::Implant, 0, 0.7},
        {"Manual", 0, LensKind::Natural, 2, 0.0},
    };
    return types;
}

const EyeType* findEyeType(const std::string& name) {
    for (const EyeType& t : eyeTypes())
        if (name == t.name) return &t;
    return nullptr;
}

namespace {

constexpr int kPeakLevel = 204; // what the detector calls a peak
constexpr int kEdgeLevel = 150; // the six samples before an echo stay at or below this

int uniform(std::mt19937& rng, int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

// Background: low noise with exact zeros now and then (an aphakic eye is told by them).
void putNoise(Trace& t, std::mt19937& rng) {
    for (auto& v : t)
        v = std::uint8_t(uniform(rng, 0, 99) < 12 ? 0 : uniform(rng, 1, 28));
}

void raiseTo(Trace& t, int i, int value) {
    if (i >= 0 && i < kSamples)
        t[std::size_t(i)] = std::uint8_t(std::max<int>(t[std::size_t(i)], std::clamp(value, 0, 255)));
}

// One echo: a sharp rise out of low values, two or three samples at or above the peak level,
// then ringing that stays below it and dies away.
void putEcho(Trace& t, int pos, int amplitude, int ringScale, std::mt19937& rng) {
    if (pos < 0 || pos >= kSamples) return;
    for (int i = pos - 6; i < pos; ++i)
        if (i >= 0) t[std::size_t(i)] = std::uint8_t(std::min<int>(t[std::size_t(i)], kEdgeLevel - 40));
    raiseTo(t, pos - 2, uniform(rng, 50, 80));
    raiseTo(t, pos - 1, uniform(rng, 110, kEdgeLevel));
    raiseTo(t, pos, amplitude);
    raiseTo(t, pos + 1, std::max(kPeakLevel + 2, amplitude - uniform(rng, 5, 30)));
    if (uniform(rng, 0, 1) == 1)
        raiseTo(t, pos + 2, uniform(rng, kPeakLevel, kPeakLevel + 12));
    else
        raiseTo(t, pos + 2, uniform(rng, 150, 190));
    static constexpr int kRing[] = {175, 115, 160, 90, 120, 65, 80, 40, 50};
    int i = pos + 3;
    for (int r : kRing) {
        if (i >= kSamples || t[std::size_t(std::min(i, kSamples - 1))] >= kPeakLevel) break;
        raiseTo(t, i++, std::min(kPeakLevel - 8, r * ringScale / 100 + uniform(rng, -8, 8)));
    }
}

// Scatter inside a clouded lens: echoes that grow with the grade but never reach the peak
// level, kept clear of the edges of the lens echoes.
void putLensScatter(Trace& t, int front, int back, int grade, std::mt19937& rng) {
    if (grade <= 0) return;
    const int top = 60 + 40 * grade; // 100, 140, 180
    for (int i = front + 12; i < back - 8; ++i)
        if (uniform(rng, 0, 99) < 10 * grade) raiseTo(t, i, uniform(rng, top / 3, top));
}

// Behind the retina: sclera and orbit, a decaying band below the peak level.
void putOrbit(Trace& t, int retina, std::mt19937& rng) {
    for (int i = retina + 12, k = 0; i < kSamples; ++i, ++k) {
        const int level = std::max(0, 170 - k * 2);
        if (level > 0) raiseTo(t, i, uniform(rng, level / 3, level));
    }
}

int jittered(double mm, double pitch, int jitter, std::mt19937& rng) {
    const int pos = pitch > 0 ? int(std::lround(mm / pitch)) : 0;
    return jitter > 0 ? pos + uniform(rng, -jitter, jitter) : pos;
}

} // namespace

Trace makeTrace(const EyeModel& eye, std::mt19937& rng) {
    Trace t{};
    putNoise(t, rng);
    const double pitch = pitchMm(eye.velocity);
    const int amp = eye.jitter > 0 ? 8 : 0; // amplitude wobble from frame to frame

    // The probe face rings at the start and is down in the noise well before position 30.
    static constexpr int kProbe[] = {255, 248, 230, 170, 110, 70, 45, 30};
    for (int i = 0; i < 8; ++i)
        t[std::size_t(i)] = std::uint8_t(std::max(0, kProbe[i] - uniform(rng, 0, amp)));

    const int front = jittered(eye.acdMm, pitch, eye.jitter, rng);
    const int retina = jittered(eye.alMm, pitch, eye.jitter, rng);
    switch (eye.type.lens) {
    case LensKind::Natural: {
        const int back = jittered(eye.acdMm + eye.ltMm, pitch, eye.jitter, rng);
        putLensScatter(t, front, back, eye.type.cataractGrade, rng);
        putEcho(t, front, 245 - uniform(rng, 0, amp), 100, rng);
        putEcho(t, back, 235 - uniform(rng, 0, amp), 90, rng);
        break;
    }
    case LensKind::Implant: {
        // An implant reflects strongly at both faces.
        const int back = front + std::max(7, int(std::lround(eye.type.implantMm / pitch)));
        putEcho(t, front, 255, 60, rng);
        putEcho(t, back, 252 - uniform(rng, 0, amp), 60, rng);
        break;
    }
    case LensKind::None: {
        // Clear fluid in front of the retina: make sure the quiet stretch holds exact zeros.
        for (int k : {30, 55, 80})
            if (retina - k > 8) t[std::size_t(retina - k)] = 0;
        break;
    }
    }
    putEcho(t, retina, 255 - uniform(rng, 0, amp), 100, rng);
    putOrbit(t, retina, rng);
    return t;
}

std::uint16_t crc16Modbus(const std::uint8_t* data, std::size_t n) {
    unsigned crc = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1U) ? (crc >> 1) ^ 0xA001U : crc >> 1;
    }
    return std::uint16_t(crc);
}

Frame makeFrame(const Trace& trace, std::uint8_t statusByte) {
    Frame f{};
    for (int b = 0; b < 2; ++b) {
        std::uint8_t* block = f.data() + b * 256;
        block[0] = 10;
        block[1] = b == 0 ? statusByte : 3;
        block[2] = 250;
        std::copy(trace.begin() + b * 250, trace.begin() + (b + 1) * 250, block + 3);
        const std::uint16_t crc = crc16Modbus(block, 253);
        block[253] = std::uint8_t(crc & 0xFF);
        block[254] = std::uint8_t(crc >> 8);
        block[255] = 0;
    }
    return f;
}

} // namespace ascansim
