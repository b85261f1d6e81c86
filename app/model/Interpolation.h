#pragma once

#include <QString>

#include <optional>

namespace brivon {

class AppLocalizations;

// A keyframe's easing toward the next keyframe of its property.
enum class Interpolation { linear, easeIn, easeOut, easeInOut, hold };

// The eased fraction e(u) of a span, u in 0..1.
double ease(Interpolation easing, double u);

QString interpolationName(Interpolation easing);
std::optional<Interpolation> interpolationByName(const QString& name);
QString interpolationLabel(Interpolation easing, const AppLocalizations& l10n);

}  // namespace brivon
