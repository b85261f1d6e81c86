#pragma once

#include "model/Duration.h"
#include "platform/ExternalDisplayInfo.h"

#include <QMatrix4x4>
#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <array>
#include <optional>
#include <utility>

namespace brivon {

class AppLocalizations;

// The figures and labels of the canvas toolbar's resolution, transition and zoom menus.
namespace toolbarFigures {

struct ResolutionPreset {
    const char* label;
    int width;
    int height;
};
inline constexpr std::array<ResolutionPreset, 6> resolutionPresets{{
    {"HD 1280×720", 1280, 720},
    {"Full HD 1920×1080", 1920, 1080},
    {"WXGA 1280×800", 1280, 800},
    {"XGA 1024×768", 1024, 768},
    {"WUXGA 1920×1200", 1920, 1200},
    {"4K 3840×2160", 3840, 2160},
}};
inline constexpr std::array<int, 4> transitionPresetsMs{0, 300, 1000, 2000};
inline constexpr std::array<double, 9> zoomPresets{0.25, 0.5, 0.75, 1, 1.5, 2, 4, 8, 10};

// The custom-resolution dialog keeps each side within these.
inline constexpr double minCustomSide = 64;
inline constexpr double maxCustomSide = 16384;

// The nearest whole number, halves away from zero.
long long roundAway(double value);
// "1920×1080" of the rounded sides.
QString resolutionText(const QSizeF& size);
// The display's size in device pixels, rounded; none without a display or when a side is not known
// (rounds to no pixel).
std::optional<QSize> projectorPixels(const std::optional<ExternalDisplayInfo>& display);
// The transition's label when it is a preset, else its whole milliseconds and " ms".
QString transitionText(Duration transition, const AppLocalizations& l10n);
bool isTransitionPreset(Duration transition);
// A side typed or slid in the custom-resolution dialog, limited; none for a value that is not a
// number.
std::optional<double> customSide(double value);
// "1920×1080 · 1.778:1".
QString customSummary(double width, double height);
// The zoom as a whole percentage and "%".
QString zoomText(double zoom);
// The view matrix whose zoom becomes `zoom` while `pivot` keeps its place; the identity (fitted,
// no pan) for a zoom within 0.001 of 1.
QMatrix4x4 zoomedMatrix(const QMatrix4x4& current, double zoom, const QPointF& pivot);

}  // namespace toolbarFigures

}  // namespace brivon
