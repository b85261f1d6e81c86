/*
 * Turns a step into one of two texts: a fixed name that does not depend on the language, or a
 * label from the given localisation.
 */
#include "WizardStep.h"

#include "l10n/AppLocalizations.h"

namespace brivon {

QString wizardStepName(WizardStep step) {
    switch (step) {
    case WizardStep::projector: return QStringLiteral("projector");
    case WizardStep::photo: return QStringLiteral("photo");
    case WizardStep::surface: return QStringLiteral("surface");
    case WizardStep::effect: return QStringLiteral("effect");
    case WizardStep::project: return QStringLiteral("project");
    }
    // Reached only by a value outside the enum. Without a default case, compilers can warn when a
    // new step is missing above.
    return {};
}

QString wizardStepLabel(WizardStep step, const AppLocalizations& l10n) {
    switch (step) {
    case WizardStep::projector: return l10n.wizardStepProjector();
    case WizardStep::photo: return l10n.wizardStepPhoto();
    case WizardStep::surface: return l10n.wizardStepSurface();
    case WizardStep::effect: return l10n.wizardStepEffect();
    case WizardStep::project: return l10n.wizardStepProject();
    }
    return {};
}

}  // namespace brivon
