#pragma once

#include <QString>

#include <array>

namespace brivon {

class AppLocalizations;

// What a drag on a vertex or an edge of the selected layer does.
enum class TransformMode { distort, scale, skew, perspective, rotate, mesh };

inline constexpr std::array<TransformMode, 6> allTransformModes{TransformMode::distort,     TransformMode::scale,
                                                                TransformMode::skew,        TransformMode::perspective,
                                                                TransformMode::rotate,      TransformMode::mesh};

// "distort", "scale", …
QString transformModeName(TransformMode mode);
QString transformModeLabel(TransformMode mode, const AppLocalizations& l10n);
// The name of its icon in the theme's set: "mode-" and the value's name.
QString transformModeIconName(TransformMode mode);

}  // namespace brivon
