#pragma once

#include "editor/library/LibraryEffect.h"

#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace brivon {

class AppLocalizations;
class LibraryGrid;
class WizardStepIntro;

namespace state {
class Container;
}

// Step 4: the user's own image, video or a solid colour, and the effect library's grid.
class WizardEffectStep : public QWidget {
    Q_OBJECT

public:
    // Needs a parent under a localisation scope (the grid reads its language at once).
    WizardEffectStep(state::Container& container, std::function<void(const LibraryEffectPtr&)> onPick, QWidget* parent);

    void refresh(const AppLocalizations& l10n, const std::optional<QString>& contentLabel,
                 const std::optional<QString>& effectId);

    QPushButton* imageButton() const { return image_; }
    QPushButton* videoButton() const { return video_; }
    QPushButton* colourButton() const { return colour_; }

private:
    WizardStepIntro* intro_;
    QPushButton* image_;
    QPushButton* video_;
    QPushButton* colour_;
    LibraryGrid* grid_;
};

}  // namespace brivon
