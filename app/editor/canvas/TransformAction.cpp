/*
 * Maps each transform action to its translated label, its usage event name and its icon name. The
 * switches cover all six enumerators without a default, so the compiler can warn when an action is
 * added; a value outside the enumeration yields an empty string.
 */
#include "TransformAction.h"

#include "l10n/AppLocalizations.h"

namespace brivon {

// The caller picks the language by the localizations it passes in.
QString transformActionLabel(TransformAction action, const AppLocalizations& l10n) {
    switch (action) {
    case TransformAction::rotate90cw: return l10n.actionRotate90cw();
    case TransformAction::rotate90ccw: return l10n.actionRotate90ccw();
    case TransformAction::rotate180: return l10n.actionRotate180();
    case TransformAction::flipH: return l10n.actionFlipH();
    case TransformAction::flipV: return l10n.actionFlipV();
    case TransformAction::reset: return l10n.actionReset();
    }
    return {};
}

// Not translated, unlike the label, so an action is counted under the same name in every language.
QString transformActionEventName(TransformAction action) {
    switch (action) {
    case TransformAction::rotate90cw: return QStringLiteral("rotate90_cw");
    case TransformAction::rotate90ccw: return QStringLiteral("rotate90_ccw");
    case TransformAction::rotate180: return QStringLiteral("rotate180");
    case TransformAction::flipH: return QStringLiteral("flip_h");
    case TransformAction::flipV: return QStringLiteral("flip_v");
    case TransformAction::reset: return QStringLiteral("reset");
    }
    return {};
}

QString transformActionIconName(TransformAction action) {
    switch (action) {
    case TransformAction::rotate90cw: return QStringLiteral("rotate-right");
    case TransformAction::rotate90ccw: return QStringLiteral("rotate-left");
    case TransformAction::rotate180: return QStringLiteral("rotate-half");
    case TransformAction::flipH: return QStringLiteral("flip-horizontal");
    case TransformAction::flipV: return QStringLiteral("flip-vertical");
    // The same icon name that the tool palette uses for the quad shape.
    case TransformAction::reset: return QStringLiteral("square");
    }
    return {};
}

}  // namespace brivon
