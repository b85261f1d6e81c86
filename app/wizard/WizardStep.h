#pragma once

#include <QString>

#include <array>

namespace brivon {

class AppLocalizations;

// The wizard's steps, in the order they are taken.
enum class WizardStep { projector, photo, surface, effect, project };

inline constexpr std::array<WizardStep, 5> wizardSteps{WizardStep::projector, WizardStep::photo, WizardStep::surface,
                                                       WizardStep::effect, WizardStep::project};

// The step's name in usage statistics ("projector", "photo", …).
QString wizardStepName(WizardStep step);
// The step's label in the step bar.
QString wizardStepLabel(WizardStep step, const AppLocalizations& l10n);

}  // namespace brivon
