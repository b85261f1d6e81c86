/*
 * Turns an easing into its curve, its fixed name and its localised label. Only the name can be
 * read back: the lookup compares against interpolationName itself, so the two directions cannot
 * disagree.
 */
#include "Interpolation.h"

#include "l10n/AppLocalizations.h"

namespace brivon {

double ease(Interpolation easing, double u) {
    switch (easing) {
    case Interpolation::linear: return u;
    case Interpolation::easeIn: return u * u;
    case Interpolation::easeOut: return 1 - (1 - u) * (1 - u);
    // The halves meet at u = 0.5, where both formulas give 0.5; u = 0.75 gives 1 - 0.5 · 0.5 / 2 =
    // 0.875.
    case Interpolation::easeInOut: return u < 0.5 ? 2 * u * u : 1 - (2 - 2 * u) * (2 - 2 * u) / 2;
    // Stays 0 even at u = 1, so the span keeps its starting value to the end.
    case Interpolation::hold: return 0;
    }
    return u;
}

QString interpolationName(Interpolation easing) {
    switch (easing) {
    case Interpolation::linear: return QStringLiteral("linear");
    case Interpolation::easeIn: return QStringLiteral("easeIn");
    case Interpolation::easeOut: return QStringLiteral("easeOut");
    case Interpolation::easeInOut: return QStringLiteral("easeInOut");
    case Interpolation::hold: return QStringLiteral("hold");
    }
    return {};
}

std::optional<Interpolation> interpolationByName(const QString& name) {
    // A new easing must be listed here too, or its name will not be found.
    for (Interpolation easing : {Interpolation::linear, Interpolation::easeIn, Interpolation::easeOut,
                                 Interpolation::easeInOut, Interpolation::hold})
        if (interpolationName(easing) == name) return easing;
    return std::nullopt;
}

QString interpolationLabel(Interpolation easing, const AppLocalizations& l10n) {
    switch (easing) {
    case Interpolation::linear: return l10n.easingLinear();
    case Interpolation::easeIn: return l10n.easingEaseIn();
    case Interpolation::easeOut: return l10n.easingEaseOut();
    case Interpolation::easeInOut: return l10n.easingEaseInOut();
    case Interpolation::hold: return l10n.easingHold();
    }
    return {};
}

}  // namespace brivon
