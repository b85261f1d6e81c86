#pragma once

#include <QString>

#include <array>

namespace brivon {

class AppLocalizations;

// One-shot transforms of the selected layer, offered by the transform bar and the canvas menu.
enum class TransformAction { rotate90cw, rotate90ccw, rotate180, flipH, flipV, reset };

inline constexpr std::array<TransformAction, 6> allTransformActions{
    TransformAction::rotate90cw, TransformAction::rotate90ccw, TransformAction::rotate180,
    TransformAction::flipH,      TransformAction::flipV,       TransformAction::reset};

QString transformActionLabel(TransformAction action, const AppLocalizations& l10n);
// The usage event's name after "use.": "rotate90_cw", "flip_h", …
QString transformActionEventName(TransformAction action);
// The name of its icon in the theme's set.
QString transformActionIconName(TransformAction action);

}  // namespace brivon
