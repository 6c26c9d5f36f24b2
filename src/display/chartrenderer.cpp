#include "display/chartrenderer.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace orvi {

namespace {
// Stored traces may hold absurd numbers; beyond this the line is off the chart anyway and the
// rasteriser's fixed-point arithmetic stays safe.
constexpr double kFarOff = 1.0e6;
// The scale is printed for 0..500 mm; everything past 38 mm lies outside the chart.
constexpr int kScaleLastMm = 500;

void drawTextTopLeft(QPainter& p, const QPoint& topLeft, const QString& text) {
    p.drawText(QPoint(topLeft.x(), topLeft.y() + p.fontMetrics().ascent()), text);
}

// Cuts the segment a-b to the rectangle (Liang-Barsky); false when nothing of it is inside.
bool clipSegment(QPointF& a, QPointF& b, const QRectF& r) {
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0.0) {
            if (q[k] < 0.0) return false;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    const QPointF a0 = a;
    a = a0 + QPointF(dx, dy) * t0;
    b = a0 + QPointF(dx, dy) * t1;
    return true;
}

// One-pixel line with both end points, written straight into a 32-bit image. The trace is the
// only thing drawn per frame, and this is many times faster than the general painter for its
// hundreds of short steep segments.
// Returns false when nothing of the segment lies on the image; otherwise the end points it drew
// between come back in a and b.
bool plotLine(QImage& image, QPoint& a, QPoint& b, QRgb color) {
    QPointF fa(a), fb(b);
    if (!clipSegment(fa, fb, QRectF(-1, -1, image.width() + 1, image.height() + 1))) return false;
    int x0 = int(std::lround(fa.x())), y0 = int(std::lround(fa.y()));
    const int x1 = int(std::lround(fb.x())), y1 = int(std::lround(fb.y()));
    a = QPoint(x0, y0);
    b = QPoint(x1, y1);
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    const int w = image.width(), h = image.height();
    const qsizetype stride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
    auto* bits = reinterpret_cast<QRgb*>(image.bits());
    int err = dx + dy;
    for (;;) {
        if (x0 >= 0 && y0 >= 0 && x0 < w && y0 < h) bits[y0 * stride + x0] = color;
        if (x0 == x1 && y0 == y1) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    return true;
}

bool directPixels(const QPaintDevice& device) {
    if (device.devType() != QInternal::Image) return false;
    const QImage::Format f = static_cast<const QImage&>(device).format();
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 ||
           f == QImage::Format_ARGB32_Premultiplied;
}
} // namespace

ChartColors screenChartColors() {
    return {QColor(0, 0, 0), QColor(255, 0, 0), QColor(255, 255, 255), QColor(0, 255, 0)};
}

ChartColors printChartColors() {
    return {QColor(255, 255, 255), QColor(0, 0, 0), QColor(0, 0, 0), QColor(0, 0, 0)};
}

ChartRenderer::ChartRenderer(const ChartColors& colors)
    : m_colors(colors), m_scaleFont(QStringLiteral("Arial"), 6, QFont::Bold),
      m_captionFont(QStringLiteral("Courier New"), 10, QFont::Bold) {
    // Plain pixels in the chart's own colours, as the printed bitmap has always had them.
    m_scaleFont.setStyleStrategy(QFont::NoAntialias);
    m_captionFont.setStyleStrategy(QFont::NoAntialias);
}

QPoint ChartRenderer::toPixel(const QSize& size, double x, double y) {
    const double px = x * size.width() / kScaleWidth;
    const double py = (kScaleHeight - y) * size.height() / kScaleHeight;
    return QPoint(int(std::lround(std::clamp(px, -kFarOff, kFarOff))),
                  int(std::lround(std::clamp(py, -kFarOff, kFarOff))));
}

void ChartRenderer::paintBackground(QPaintDevice& device) {
    const QSize size(device.width(), device.height());
    QPainter p(&device);
    p.fillRect(QRect(QPoint(0, 0), size), m_colors.back);
    p.setPen(QPen(m_colors.axes, 1));
    p.drawLine(toPixel(size, 0, kBaseline), toPixel(size, kScaleWidth, kBaseline));
    p.drawLine(toPixel(size, 0, kBaseline), toPixel(size, 0, 340));
    p.drawLine(toPixel(size, 0, kThreshold), toPixel(size, kScaleWidth, kThreshold));

    p.setFont(m_scaleFont);
    p.setPen(m_colors.text);
    const QString tick = QStringLiteral("|");
    for (int m = 0; m <= kScaleLastMm; ++m) {
        const double x = m / kScalePitch;
        drawTextTopLeft(p, toPixel(size, x, 25), tick);
        if (m % 5 == 0) drawTextTopLeft(p, toPixel(size, x - 3, 15), QString::number(m));
    }
}

void ChartRenderer::drawBackground(QPaintDevice& device) {
    if (!m_caching || device.devType() != QInternal::Image) {
        paintBackground(device);
        return;
    }
    auto& image = static_cast<QImage&>(device);
    if (image.isNull()) return;
    if (m_layer.size() != image.size() || m_layer.format() != image.format() ||
        m_layer.dotsPerMeterX() != image.dotsPerMeterX() ||
        m_layer.dotsPerMeterY() != image.dotsPerMeterY()) {
        m_layer = QImage(image.size(), image.format());
        m_layer.setDotsPerMeterX(image.dotsPerMeterX());
        m_layer.setDotsPerMeterY(image.dotsPerMeterY());
        paintBackground(m_layer);
    }
    if (m_frameKey != 0 && image.cacheKey() == m_frameKey && int(m_coverTop.size()) == image.width()) {
        restoreCovered(image);
    } else {
        // Same size and format: a straight copy of the pixels, no allocation.
        std::memcpy(image.bits(), m_layer.constBits(), size_t(m_layer.sizeInBytes()));
    }
    startCovering(image.width());
}

void ChartRenderer::startCovering(int width) {
    m_covering = true;
    m_frameKey = 0;
    m_coverTop.assign(size_t(width), std::numeric_limits<int>::max());
    m_coverBottom.assign(size_t(width), -1);
    m_rowsTop = 0;
    m_rowsBottom = -1;
    m_frameTrace = -1;
}

void ChartRenderer::coverColumns(int x0, int x1, int y0, int y1, const QSize& size) {
    if (!m_covering) return;
    const int left = std::max(0, std::min(x0, x1)), right = std::min(size.width() - 1, std::max(x0, x1));
    const int top = std::max(0, std::min(y0, y1)), bottom = std::min(size.height() - 1, std::max(y0, y1));
    for (int x = left; x <= right; ++x) {
        m_coverTop[size_t(x)] = std::min(m_coverTop[size_t(x)], top);
        m_coverBottom[size_t(x)] = std::max(m_coverBottom[size_t(x)], bottom);
    }
}

void ChartRenderer::coverRows(int y0, int y1, const QSize& size) {
    if (!m_covering) return;
    y0 = std::max(0, y0);
    y1 = std::min(size.height() - 1, y1);
    if (y0 > y1) return;
    if (m_rowsTop > m_rowsBottom) {
        m_rowsTop = y0;
        m_rowsBottom = y1;
    } else {
        m_rowsTop = std::min(m_rowsTop, y0);
        m_rowsBottom = std::max(m_rowsBottom, y1);
    }
}

void ChartRenderer::restoreCovered(QImage& image) {
    const qsizetype stride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
    auto* dst = reinterpret_cast<QRgb*>(image.bits());
    const auto* src = reinterpret_cast<const QRgb*>(m_layer.constBits());
    for (int x = 0; x < int(m_coverTop.size()); ++x)
        for (int y = m_coverTop[size_t(x)]; y <= m_coverBottom[size_t(x)]; ++y)
            dst[y * stride + x] = src[y * stride + x];
    if (m_rowsTop <= m_rowsBottom)
        std::memcpy(dst + m_rowsTop * stride, src + m_rowsTop * stride,
                    size_t(m_rowsBottom - m_rowsTop + 1) * size_t(image.bytesPerLine()));
}

void ChartRenderer::drawPolyline(QPaintDevice& device, int count) {
    const QSize size(device.width(), device.height());
    m_points[0] = toPixel(size, 0, kBaseline);
    for (int i = 0; i < count; ++i)
        m_points[size_t(i) + 1] = toPixel(size, i, m_heights[size_t(i)] + kBaseline);
    if (directPixels(device)) {
        m_frameTrace = count;
        auto& image = static_cast<QImage&>(device);
        const QRgb color = m_colors.trace.rgba();
        for (int i = 1; i <= count; ++i) {
            QPoint a = m_points[size_t(i) - 1], b = m_points[size_t(i)];
            if (plotLine(image, a, b, color)) coverColumns(a.x(), b.x(), a.y(), b.y(), size);
        }
        return;
    }
    m_covering = false; // the painter's line is not followed pixel by pixel: copy all next time
    QPainter p(&device);
    p.setPen(QPen(m_colors.trace, 0));
    p.drawPolyline(m_points.data(), count + 1);
}

void ChartRenderer::drawTrace(QPaintDevice& device, const quint8* values, int count) {
    count = values == nullptr ? 0 : std::clamp(count, 0, int(m_heights.size()));
    for (int i = 0; i < count; ++i)
        m_heights[size_t(i)] = values[i];
    drawPolyline(device, count);
}

void ChartRenderer::drawTrace(QPaintDevice& device, const double* values, int count) {
    count = values == nullptr ? 0 : std::clamp(count, 0, int(m_heights.size()));
    for (int i = 0; i < count; ++i)
        m_heights[size_t(i)] = std::isfinite(values[i]) ? std::clamp(values[i], -kFarOff, kFarOff) : 0.0;
    drawPolyline(device, count);
}

void ChartRenderer::drawCaption(QPaintDevice& device, const QString& alx) {
    const QSize size(device.width(), device.height());
    const QPoint at = toPixel(size, 360, 300);
    {
        QPainter p(&device);
        p.setFont(m_captionFont);
        p.setPen(m_colors.text);
        drawTextTopLeft(p, at, QStringLiteral("ALX : ") + alx);
        // Whole rows around the text, with room for any glyph that reaches past its line.
        const QFontMetrics fm = p.fontMetrics();
        coverRows(at.y() - fm.height(), at.y() + 2 * fm.height(), size);
    }
    // The frame is complete: remember the image as it stands, so the next frame can tell that
    // nothing else has drawn on it since.
    if (m_covering && device.devType() == QInternal::Image) {
        m_frameKey = static_cast<QImage&>(device).cacheKey();
        m_frameCaption = alx;
    }
    m_covering = false;
}

bool ChartRenderer::holdsTrace(const QImage& image, const quint8* values, int count) const {
    if (m_frameKey == 0 || image.cacheKey() != m_frameKey || values == nullptr || count != m_frameTrace)
        return false;
    for (int i = 0; i < count; ++i)
        if (m_heights[size_t(i)] != values[i]) return false;
    return true;
}

} // namespace orvi
