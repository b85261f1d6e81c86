/*
 * Builds the effect step from an intro, three outlined buttons and the library grid, and fills in
 * its texts. The constructor leaves the buttons without labels, so `refresh` has to run before the
 * step is shown and again when the language or the content changes. A choice in the grid goes
 * straight to `onPick`, while the buttons' clicks are left for the owner to connect.
 */
#include "WizardEffectStep.h"

#include "WizardButtonRow.h"
#include "WizardStepIntro.h"
#include "editor/library/LibraryGrid.h"
#include "l10n/AppLocalizations.h"
#include "theme/BrivonIcons.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace brivon {

WizardEffectStep::WizardEffectStep(state::Container& container, std::function<void(const LibraryEffectPtr&)> onPick,
                                   QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    intro_ = new WizardStepIntro(this);
    column->addWidget(intro_);
    auto* row = new WizardButtonRow(this);
    const auto addButton = [&](const char* icon) {
        auto* button = new QPushButton(row);
        button->setProperty("variant", QStringLiteral("outlined"));
        button->setIcon(brivonIcon(QString::fromLatin1(icon)));
        row->addButton(button);
        return button;
    };
    image_ = addButton("image");
    video_ = addButton("film");
    colour_ = addButton("palette");
    column->addWidget(row);
    grid_ = new LibraryGrid(container, std::move(onPick), std::nullopt, false, this);
    // The grid is the only item with a stretch factor, so it takes the spare height.
    column->addWidget(grid_, 1);
}

void WizardEffectStep::refresh(const AppLocalizations& l10n, const std::optional<QString>& contentLabel,
                               const std::optional<QString>& effectId) {
    // With content chosen the intro names it; otherwise it shows the general instructions.
    intro_->setTexts(l10n.wizardEffectTitle(),
                     contentLabel ? l10n.wizardProjecting(*contentLabel) : l10n.wizardEffectText());
    image_->setText(l10n.wizardMyImage());
    video_->setText(l10n.wizardMyVideo());
    colour_->setText(l10n.contentSolidColor());
    grid_->setSelectedId(effectId);
}

}  // namespace brivon
