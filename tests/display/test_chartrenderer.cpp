/*
 * Tests ChartRenderer by drawing a background, a trace and a caption into a QImage, then reading
 * pixel colors at chart points mapped through ChartRenderer::toPixel. A parameterized suite runs
 * each check at three screen sizes and one print size, using the matching color set. Two tests
 * compare a caching renderer with one built with setCaching(false). Their images must be
 * identical, including after a frame of another size and after foreign paint on a reused image.
 * Two plain tests pass double arrays, one with extreme and NaN values and one two samples long.
 */
#include "display/chartrenderer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <array>

namespace orvi {
namespace {

struct RenderCase {
    const char* name;
    QSize size;
    bool print;
};
// Printing only the name makes GoogleTest show the case name in failure messages and test output,
// instead of the struct's raw bytes.
std::ostream& operator<<(std::ostream& os, const RenderCase& c) {
    return os << c.name;
}

// A trace at rest with a full-scale plateau: the baseline shows left and right of it, the
// plateau reaches the top amplitude.
std::array<quint8, 501> plateauTrace() {
    // The braces zero every sample, so only samples 200 to 220 inclusive (21 samples) rise to 255.
    std::array<quint8, 501> t{};
    for (int i = 200; i <= 220; ++i)
        t[size_t(i)] = 255;
    return t;
}

// The drawing order is background, trace, caption, as in every frame below. A new Format_RGB32
// image holds undefined pixels, so the equality tests only pass if drawBackground covers the whole
// image.
QImage render(ChartRenderer& r, QSize size, const quint8* trace, const QString& caption) {
    QImage img(size, QImage::Format_RGB32);
    r.drawBackground(img);
    r.drawTrace(img, trace, 501);
    r.drawCaption(img, caption);
    return img;
}

bool anyPixel(const QImage& img, const QRect& area, const QColor& c) {
    // Clipping keeps pixelColor inside the image. An area wholly outside gives an empty rectangle,
    // the loops do not run, and the result is false.
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.pixelColor(x, y) == c) return true;
    return false;
}

class ChartRendererTest : public ::testing::TestWithParam<RenderCase> {};

TEST_P(ChartRendererTest, DrawsChartInUserScale) {
    const RenderCase& c = GetParam();
    const ChartColors colors = c.print ? printChartColors() : screenChartColors();
    ChartRenderer r(colors);
    const auto trace = plateauTrace();
    const QImage img = render(r, c.size, trace.data(), QStringLiteral("23.45"));
    // The expectations imply the baseline at y = 20 and a sample value adding directly to it: the
    // plateau value 255 lands at 20 + 255 = 275.
    auto at = [&](double x, double y) { return img.pixelColor(ChartRenderer::toPixel(c.size, x, y)); };

    EXPECT_EQ(at(100, 20), colors.trace) << "trace at rest lies on the baseline";
    EXPECT_EQ(at(210, 275), colors.trace) << "full amplitude at y = 275";
    // At x = 210 the trace is up on the plateau, so the baseline there keeps the axes color.
    EXPECT_EQ(at(210, 20), colors.axes) << "baseline under the plateau";
    // At x = 300 the trace is at rest on the baseline, so nothing else covers this line.
    EXPECT_EQ(at(300, 220), colors.axes) << "threshold line";
    EXPECT_EQ(at(0, 150), colors.axes) << "vertical axis";
    // This point lies on no line and no text, so it must keep the background color.
    EXPECT_EQ(at(300, 150), colors.back);
    // Ticks across the baseline, numbers under it, the caption at the top right.
    const QPoint tenMm = ChartRenderer::toPixel(c.size, 10 / ChartRenderer::kScalePitch, 25);
    EXPECT_TRUE(anyPixel(img, QRect(tenMm, QSize(4, 3)), colors.text));
    // The label is looked for 3 units left of its tick and below the baseline, at y = 15.
    const QPoint five = ChartRenderer::toPixel(c.size, 5 / ChartRenderer::kScalePitch - 3, 15);
    EXPECT_TRUE(anyPixel(img, QRect(five, QSize(8, 10)), colors.text));
    const QPoint caption = ChartRenderer::toPixel(c.size, 360, 300);
    EXPECT_TRUE(anyPixel(img, QRect(caption, QSize(30, 14)), colors.text));
    // Text in the box but none in the box 40 pixels to its left shows that the caption sits at the
    // right, not merely somewhere at the top.
    EXPECT_FALSE(anyPixel(img, QRect(caption - QPoint(40, 0), QSize(30, 14)), colors.text));
}

TEST_P(ChartRendererTest, CachedBackgroundEqualsWholeDrawing) {
    const RenderCase& c = GetParam();
    const ChartColors colors = c.print ? printChartColors() : screenChartColors();
    ChartRenderer whole(colors);
    // With caching off, each frame is drawn from scratch, which gives the reference images.
    whole.setCaching(false);
    ChartRenderer cached(colors);
    const auto plateau = plateauTrace();
    std::array<quint8, 501> noise{};
    // Stepping by 37 modulo 256 spreads values over the whole range; for example i = 7 gives 259 %
    // 256 = 3.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = quint8((i * 37) % 256);

    // A frame of another size in between must not leave its layer behind.
    (void)render(cached, c.size, noise.data(), QStringLiteral("1"));
    (void)render(cached, c.size + QSize(7, 3), noise.data(), QStringLiteral("2"));
    const QImage fromCache = render(cached, c.size, plateau.data(), QStringLiteral("23.45"));
    // QImage equality compares every pixel, so any trace or caption left from the noise frames or
    // the larger frame fails here.
    EXPECT_EQ(fromCache, render(whole, c.size, plateau.data(), QStringLiteral("23.45")));
}

TEST_P(ChartRendererTest, ReusedPictureEqualsWholeDrawingFrameAfterFrame) {
    // The picture box keeps one image and the renderer restores only what the last frame drew;
    // every frame must still equal a drawing from scratch, also after someone else drew on it.
    const RenderCase& c = GetParam();
    const ChartColors colors = c.print ? printChartColors() : screenChartColors();
    ChartRenderer whole(colors);
    whole.setCaching(false);
    ChartRenderer cached(colors);
    std::array<quint8, 501> noise{}, spikes{};
    for (size_t i = 0; i < noise.size(); ++i) {
        noise[i] = quint8((i * 37) % 256);
        // Spikes are 255 at multiples of 97 (0, 97 and so on up to 485). Every other sample is (i
        // % 13) * 3, between 0 and 36.
        spikes[i] = quint8(i % 97 == 0 ? 255 : (i % 13) * 3);
    }
    const auto plateau = plateauTrace();
    // One image serves every frame and is never cleared between them.
    QImage picture(c.size, QImage::Format_RGB32);
    auto frame = [&](const quint8* trace, const QString& caption) {
        cached.drawBackground(picture);
        cached.drawTrace(picture, trace, 501);
        cached.drawCaption(picture, caption);
        // Each frame is compared with a fresh image from the non-caching renderer.
        return picture == render(whole, c.size, trace, caption);
    };
    EXPECT_TRUE(frame(noise.data(), QStringLiteral("23.45")));
    EXPECT_TRUE(frame(plateau.data(), QStringLiteral("9")));
    // An empty caption must also erase the "9" of the frame before.
    EXPECT_TRUE(frame(spikes.data(), QStringLiteral("")));
    {
        QPainter p(&picture);
        // This paint is unknown to the renderer; the next frame must still cover it completely.
        p.fillRect(QRect(QPoint(3, 3), c.size / 3), Qt::magenta);
    }
    EXPECT_TRUE(frame(noise.data(), QStringLiteral("123.45")));
    // The same frame again must still equal the reference after an unchanged redraw.
    EXPECT_TRUE(frame(noise.data(), QStringLiteral("123.45")));
}

INSTANTIATE_TEST_SUITE_P(Pictures, ChartRendererTest,
                         ::testing::Values(RenderCase{"ScreenOnePixelPerUnit", QSize(500, 320), false},
                                           RenderCase{"ScreenNormal", QSize(335, 218), false},
                                           RenderCase{"ScreenZoomed", QSize(593, 373), false},
                                           RenderCase{"PrintNormal", QSize(335, 218), true}),
                         [](const auto& info) { return std::string(info.param.name); });

// This overload takes doubles. The probe lies well right of the five samples, at mid-height, and
// must keep the background color.
TEST(ChartRenderer, AbsurdStoredValuesStayOffTheChart) {
    ChartRenderer r(screenChartColors());
    QImage img(QSize(335, 218), QImage::Format_RGB32);
    r.drawBackground(img);
    const double values[] = {0, 1e300, -1e300, std::numeric_limits<double>::quiet_NaN(), 0};
    r.drawTrace(img, values, 5);
    EXPECT_EQ(img.pixelColor(ChartRenderer::toPixel(img.size(), 100, 150)), screenChartColors().back);
}

TEST(ChartRenderer, ShortTraceStopsAtItsLastValue) {
    ChartRenderer r(screenChartColors());
    const QSize size(500, 320);
    QImage img(size, QImage::Format_RGB32);
    r.drawBackground(img);
    const double values[] = {0, 255};
    r.drawTrace(img, values, 2);
    // Sample 1 has value 255, so the trace reaches y = 275 at x = 1.
    EXPECT_EQ(img.pixelColor(ChartRenderer::toPixel(size, 1, 275)), screenChartColors().trace);
    // The trace ends at sample 1, so the baseline at x = 3 is not covered by any trace pixel.
    EXPECT_EQ(img.pixelColor(ChartRenderer::toPixel(size, 3, 20)), screenChartColors().axes);
}

} // namespace
} // namespace orvi
