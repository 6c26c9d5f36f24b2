#include "display/distances.h"

#include "common/numbers.h"

namespace orvi {

namespace {
// Fixed thickness of an implanted lens by material: the lens-back echo is not searched for
// them, so the thickness cannot be measured.
double pseudoLensThickness(const QString& eyeType) {
    return eyeType == QLatin1String("Pseudo(Silicon)") ? 0.9 : 0.7;
}
} // namespace

ReadingTexts readingDistances(const QString& eyeType, int p1, int p2, int p3, double pitch, double calib) {
    const double d1 = p1 * pitch, d2 = p2 * pitch, d3 = p3 * pitch;
    const QString al = shortestText(d3 + calib);
    if (eyeType == QLatin1String("Aphakic"))
        return {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), al};
    if (eyeType == QLatin1String("Pseudo(PMMA)") || eyeType == QLatin1String("Pseudo(Silicon)") ||
        eyeType == QLatin1String("Pseudo(Acrylic)")) {
        const double lt = pseudoLensThickness(eyeType);
        return {shortestText(d1 + calib), shortestText(lt), shortestText((d3 + calib) - (d1 + calib + lt)),
                al};
    }
    // The offset goes into each phakic distance on its own, as the instrument was calibrated.
    const double lt = (d2 - d1) + calib;
    return {shortestText(d1 + calib), lt < 0 ? QStringLiteral("0.00") : shortestText(lt),
            shortestText((d3 - d2) + calib), al};
}

ReadingTexts axialLengthOnly(int p3, double pitch, double calib) {
    return {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), shortestText(p3 * pitch + calib)};
}

} // namespace orvi
