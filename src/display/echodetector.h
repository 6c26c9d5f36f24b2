#pragma once
// Finds the three echoes of a biometry scan (lens front, lens back, retina) in one trace, sample
// by sample, the way the chart loop hands the samples over. Pure: no widgets, no dialogs.
#include <QString>
#include <QtGlobal>

namespace orvi {

// Samples per trace that the chart draws and the detector sees (positions 0 to 500).
inline constexpr int kTraceSamples = 501;

// mm per sample for an average velocity in m/s: 10 MHz sampling over the two-way path.
[[nodiscard]] inline double pitchForVelocity(double velocity) {
    return velocity * 10.0 / 200000.0;
}

class EchoDetector {
  public:
    // An amplitude at or above this is a peak; at or below kEdgeLow it counts as the quiet
    // before a rising edge.
    static constexpr int kPeak = 204;
    static constexpr int kEdgeLow = 150;
    static constexpr int kNoiseLimit = 10;

    // Starts a frame. retinaWithoutLens is the manual-freezing case: the caption reads "M&anual"
    // and the foot switch is latched, so a retina echo alone is accepted.
    void reset(double pitch, const QString& eyeType, bool retinaWithoutLens);

    // Feeds sample i with amplitude a. trace/size is the whole trace; only positions before i
    // are read (the rising edge and the retina rules look back).
    void step(int i, int a, const quint8* trace, int size);

    [[nodiscard]] int count() const { return m_count; }
    // Echo k = 1 (lens front), 2 (lens back), 3 (retina); 0 while not found.
    [[nodiscard]] int position(int k) const { return k >= 1 && k <= 3 ? m_pos[k - 1] : 0; }
    [[nodiscard]] int lensNoise() const { return m_lensNoise; }
    [[nodiscard]] int outsideNoise() const { return m_outsideNoise; }
    [[nodiscard]] double pitch() const { return m_pitch; }

  private:
    [[nodiscard]] static bool risingEdge(int i, const quint8* trace, int size);
    [[nodiscard]] bool retinaAloneAccepted(int i, const quint8* trace, int size) const;

    int m_count = 0;
    int m_pos[3] = {0, 0, 0};
    int m_lensNoise = 0;
    int m_outsideNoise = 0;
    double m_pitch = 0.0;
    bool m_aphakic = false;
    bool m_pseudo = false;
    bool m_retinaWithoutLens = false;
};

} // namespace orvi
