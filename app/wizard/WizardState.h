#pragma once

#include "WizardStep.h"
#include "model/Homography.h"

#include <QString>

#include <optional>

namespace brivon {

// What the quick-projection page keeps besides the scene: where it stands and what it made.
struct WizardState {
    WizardStep step = WizardStep::projector;
    // The display chosen for the first output; empty: a separate window.
    QString displayId;
    // The station the first output is linked to is chosen instead of the display.
    bool stationChosen = false;
    // The target surface in photo-normalised corners (top-left first, y down); none: the whole
    // projection.
    std::optional<Quad> surface;
    // A photo is being analysed or a surface detected.
    bool busy = false;
    std::optional<QString> hint;
    // The layer the wizard made.
    std::optional<QString> layerId;
    // The library effect last applied; none after a colour or own media.
    std::optional<QString> effectId;
    // What the layer shows, as the user reads it.
    std::optional<QString> contentLabel;
};

}  // namespace brivon
