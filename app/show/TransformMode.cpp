/*
 * Maps a transform mode to a fixed name and, through the localizations passed in, to a label. The
 * icon name is built from the fixed name.
 */
#include "TransformMode.h"

#include "l10n/AppLocalizations.h"

namespace brivon {

QString transformModeName(TransformMode mode) {
    switch (mode) {
    case TransformMode::distort: return QStringLiteral("distort");
    case TransformMode::scale: return QStringLiteral("scale");
    case TransformMode::skew: return QStringLiteral("skew");
    case TransformMode::perspective: return QStringLiteral("perspective");
    case TransformMode::rotate: return QStringLiteral("rotate");
    case TransformMode::mesh: return QStringLiteral("mesh");
    }
    // Reached only by a value outside the six enumerators, such as one cast from an integer; the
    // result is then a null QString.
    return {};
}

QString transformModeLabel(TransformMode mode, const AppLocalizations& l10n) {
    switch (mode) {
    case TransformMode::distort: return l10n.modeDistort();
    case TransformMode::scale: return l10n.modeScale();
    case TransformMode::skew: return l10n.modeSkew();
    case TransformMode::perspective: return l10n.modePerspective();
    case TransformMode::rotate: return l10n.modeRotate();
    case TransformMode::mesh: return l10n.modeMesh();
    }
    return {};
}

// Renaming a mode in transformModeName() changes its icon too: rotate gives "mode-rotate".
QString transformModeIconName(TransformMode mode) {
    return QStringLiteral("mode-") + transformModeName(mode);
}

}  // namespace brivon
