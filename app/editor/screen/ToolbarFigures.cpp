/*
 * Turns sizes, times and zoom factors into the toolbar's texts, limits typed values and computes
 * the matrix for a new zoom. The functions keep no state, and the menus call them with the values
 * they have just read.
 */
#include "ToolbarFigures.h"

#include "show/CanvasTransform.h"
#include "l10n/AppLocalizations.h"
#include "model/Scene.h"

#include <algorithm>
#include <cmath>

namespace brivon::toolbarFigures {

long long roundAway(double value) {
    return std::llround(value);
}

QString resolutionText(const QSizeF& size) {
    return QString::number(roundAway(size.width())) + QStringLiteral("×") + QString::number(roundAway(size.height()));
}

std::optional<QSize> projectorPixels(const std::optional<ExternalDisplayInfo>& display) {
    if (!display) return std::nullopt;
    // The scale converts to device pixels: 1280 × 720 at scale 1.5 gives 1920 × 1080.
    const double width = display->width * display->scale;
    const double height = display->height * display->scale;
    // A station without an output window reports no size: 0 × 0 is no projector size to offer.
    const auto whole = [](double side) { return std::isfinite(side) && side >= 0.5 && side < 1e9; };
    // A side of 0.5 rounds up to 1 and passes, 0.49 is refused; the upper bound keeps the casts to
    // int in range.
    if (!whole(width) || !whole(height)) return std::nullopt;
    return QSize(static_cast<int>(roundAway(width)), static_cast<int>(roundAway(height)));
}

bool isTransitionPreset(Duration transition) {
    return std::any_of(transitionPresetsMs.begin(), transitionPresetsMs.end(),
                       [&](int ms) { return transition == std::chrono::milliseconds(ms); });
}

QString transitionText(Duration transition, const AppLocalizations& l10n) {
    if (isTransitionPreset(transition)) return transitionLabel(transition, l10n);
    return QString::number(std::chrono::duration_cast<std::chrono::milliseconds>(transition).count()) + QStringLiteral(" ms");
}

std::optional<double> customSide(double value) {
    // std::clamp would pass NaN through unchanged and turn infinity into a limit, so both are
    // refused first.
    if (!std::isfinite(value)) return std::nullopt;
    return std::clamp(value, minCustomSide, maxCustomSide);
}

QString customSummary(double width, double height) {
    // The ratio comes from the unrounded sides, 1920 / 1080 giving 1.778, and needs a height other
    // than 0.
    return resolutionText(QSizeF(width, height)) + QStringLiteral(" · ") + QString::number(width / height, 'f', 3) +
           QStringLiteral(":1");
}

QString zoomText(double zoom) {
    return QString::number(roundAway(zoom * 100)) + u'%';
}

QMatrix4x4 zoomedMatrix(const QMatrix4x4& current, double zoom, const QPointF& pivot) {
    if (std::abs(zoom - 1) < 0.001) return {};
    const double now = canvasZoomOf(current);
    // The step divides by the current zoom, so a matrix without a positive zoom is returned as it
    // is.
    if (!(now > 0) || !std::isfinite(zoom)) return current;
    QMatrix4x4 step;
    step.translate(static_cast<float>(pivot.x()), static_cast<float>(pivot.y()));
    step.scale(static_cast<float>(zoom / now), static_cast<float>(zoom / now), 1);
    step.translate(static_cast<float>(-pivot.x()), static_cast<float>(-pivot.y()));
    // Multiplied from the left, the step works on view positions: shift the pivot to the origin,
    // scale, shift back. Going from zoom 2 to 4 around (400, 300) scales by 2, so a point shown at
    // (500, 300) moves to (600, 300) and the pivot stays.
    return step * current;
}

}  // namespace brivon::toolbarFigures
