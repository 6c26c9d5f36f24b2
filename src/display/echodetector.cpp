#include "display/echodetector.h"

#include <algorithm>

namespace orvi {

namespace {
// Windows of the echoes, checked in this order so the overlap 51..77 belongs to the lens front.
constexpr int kFrontFirst = 25, kFrontLast = 77;
constexpr int kBackFirst = 51, kBackLast = 174;
constexpr int kRetinaFirst = 193, kRetinaLast = 516;
// An aphakic eye shows true silence (an exact 0) in the vitreous before the retina.
constexpr int kAphakicLookBack = 100;
// Other eyes accepted without lens echoes need a quiet stretch right after the probe face.
constexpr int kQuietFirst = 5, kQuietLast = 30, kQuietMax = 75;
} // namespace

void EchoDetector::reset(double pitch, const QString& eyeType, bool retinaWithoutLens) {
    m_count = 0;
    m_pos[0] = m_pos[1] = m_pos[2] = 0;
    m_lensNoise = 0;
    m_outsideNoise = 0;
    m_pitch = pitch;
    m_aphakic = eyeType == QLatin1String("Aphakic");
    m_pseudo = eyeType.contains(QLatin1String("Pseudo"));
    m_retinaWithoutLens = retinaWithoutLens;
}

bool EchoDetector::risingEdge(int i, const quint8* trace, int size) {
    for (int j = std::max(0, i - 6); j < i && j < size; ++j)
        if (trace[j] <= kEdgeLow) return true;
    return false;
}

bool EchoDetector::retinaAloneAccepted(int i, const quint8* trace, int size) const {
    if (m_aphakic) {
        for (int j = std::max(0, i - kAphakicLookBack); j < i && j < size; ++j)
            if (trace[j] == 0) return true;
        return false;
    }
    for (int j = kQuietFirst; j <= kQuietLast && j < size; ++j)
        if (trace[j] <= kQuietMax) return true;
    return false;
}

void EchoDetector::step(int i, int a, const quint8* trace, int size) {
    if (a < kPeak) return;
    if (trace == nullptr) size = 0;
    if (i >= kFrontFirst && i <= kFrontLast) {
        if (m_count == 0 && risingEdge(i, trace, size)) {
            m_pos[0] = i;
            m_count = 1;
        }
    } else if (i >= kBackFirst && i <= kBackLast) {
        // Pseudophakic eyes have no natural lens back surface to look for.
        if (m_pseudo) return;
        if (m_lensNoise >= kNoiseLimit)
            m_count = 0;
        else
            ++m_lensNoise;
        if (m_count == 1 && risingEdge(i, trace, size)) {
            m_pos[1] = i;
            m_count = 2;
        }
    } else if (i >= kRetinaFirst && i <= kRetinaLast) {
        if (m_count == 2) {
            if (risingEdge(i, trace, size)) {
                m_pos[2] = i;
                m_count = 3;
            }
        } else if (m_count != 3 && (m_aphakic || m_pseudo || m_retinaWithoutLens) &&
                   retinaAloneAccepted(i, trace, size)) {
            m_pos[2] = i;
            m_count = 3;
        }
    } else {
        if (m_outsideNoise >= kNoiseLimit)
            m_count = 0;
        else
            ++m_outsideNoise;
    }
}

} // namespace orvi
