#pragma once
// Draws the A-scan chart on any paint device in the chart's user scale: x 0 (left) to 500
// (right), y 0 (bottom) to 320 (top); an amplitude a lies at y = a + 20. QtGui only.
//
// The background, the axes and the millimetre scale are the same for every frame of a given
// size and colour set, so on a QImage they are drawn once and copied in afterwards; the result
// is the same picture as drawing them again, at a fraction of the cost per frame. When the image
// still holds exactly the previous frame, only the pixels that frame's trace and caption
// covered are copied back.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <array>
#include <vector>

class QPaintDevice;
class QPainter;

namespace orvi {

struct ChartColors {
    QColor back, axes, text, trace;
};
// The on-screen chart and its printable copy.
[[nodiscard]] ChartColors screenChartColors();
[[nodiscard]] ChartColors printChartColors();

class ChartRenderer {
  public:
    static constexpr double kScaleWidth = 500.0;
    static constexpr double kScaleHeight = 320.0;
    static constexpr double kBaseline = 20.0;
    // 80 % of full amplitude including the offset: marks the amplitude 200, just under the
    // detection threshold.
    static constexpr double kThreshold = 275.0 * 0.8;
    // The scale's fixed pitch (1550 m/s); readings use the velocity in force instead.
    static constexpr double kScalePitch = 0.0775;

    explicit ChartRenderer(const ChartColors& colors);

    // User coordinates to the pixel of a device of the given size.
    [[nodiscard]] static QPoint toPixel(const QSize& size, double x, double y);

    // Clears to the background and draws the baseline, the axis, the threshold line and the
    // millimetre scale. On a QImage with caching on, copies the layer drawn once for its size.
    void drawBackground(QPaintDevice& device);
    // The trace from (0, 20) through (i, values[i] + 20), i = 0..count-1 (at most 501 points).
    void drawTrace(QPaintDevice& device, const quint8* values, int count);
    void drawTrace(QPaintDevice& device, const double* values, int count);
    // "ALX : " + alx with its top-left corner at (360, 300).
    void drawCaption(QPaintDevice& device, const QString& alx);

    // Whether the image still holds, untouched, the last frame completed on it and that frame's
    // trace was these values: drawing them again would change no pixel but the caption's.
    [[nodiscard]] bool holdsTrace(const QImage& image, const quint8* values, int count) const;
    // The caption of that frame.
    [[nodiscard]] const QString& frameCaption() const { return m_frameCaption; }

    void setCaching(bool on) { m_caching = on; }
    [[nodiscard]] const ChartColors& colors() const { return m_colors; }

  private:
    void paintBackground(QPaintDevice& device);
    void drawPolyline(QPaintDevice& device, int count);
    void restoreCovered(QImage& image);
    void startCovering(int width);
    void coverColumns(int x0, int x1, int y0, int y1, const QSize& size);
    void coverRows(int y0, int y1, const QSize& size);

    ChartColors m_colors;
    QFont m_scaleFont;
    QFont m_captionFont;
    bool m_caching = true;
    QImage m_layer; // the cached background, empty until first drawn
    std::array<QPoint, 502> m_points{};
    std::array<double, 501> m_heights{};

    // What the current frame drew over the background: per pixel column the first and last
    // row, plus whole rows for the caption. Valid for the next frame only while the image's
    // cache key is the one recorded after the caption, i.e. nothing else touched the image.
    bool m_covering = false;
    qint64 m_frameKey = 0;
    std::vector<int> m_coverTop, m_coverBottom;
    int m_rowsTop = 0, m_rowsBottom = -1;
    int m_frameTrace = -1; // points of the trace drawn since the background, -1 for none
    QString m_frameCaption;
};

} // namespace orvi
