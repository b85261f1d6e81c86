/*
 * Builds the fixed widgets once and afterwards draws the step from the View handed to refresh.
 * Clicks leave as signals and change nothing here: a tick moves only when the owner answers with a
 * new View. The choice tiles are rebuilt only when a snapshot of what they show differs from the
 * last one, while texts and the power button are set on every call.
 */
#include "WizardProjectorStep.h"

#include "WizardButtonRow.h"
#include "WizardStepIntro.h"
#include "l10n/AppLocalizations.h"
#include "settings/screen/SettingsTile.h"
#include "theme/BrivonColors.h"
#include "theme/BrivonIcons.h"
#include "theme/ThemeStyle.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace brivon {

WizardProjectorStep::WizardProjectorStep(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    intro_ = new WizardStepIntro(this);
    column->addWidget(intro_);
    noDisplay_ = new SettingsTile(QStringLiteral("cast"), QString(), this);
    column->addWidget(noDisplay_);
    // The tiles get a column of their own, so that rebuilt ones land between the notice and the
    // buttons.
    choiceColumn_ = new QVBoxLayout;
    choiceColumn_->setSpacing(0);
    column->addLayout(choiceColumn_);

    auto* buttons = new WizardButtonRow(this);
    power_ = new QPushButton(buttons);
    power_->setObjectName(QStringLiteral("wizardPower"));
    connect(power_, &QPushButton::clicked, this, &WizardProjectorStep::powerClicked);
    refresh_ = new QPushButton(buttons);
    refresh_->setProperty("variant", QStringLiteral("outlined"));
    refresh_->setIcon(brivonIcon(QStringLiteral("refresh")));
    connect(refresh_, &QPushButton::clicked, this, &WizardProjectorStep::refreshClicked);
    buttons->addButton(power_);
    buttons->addButton(refresh_);
    column->addWidget(buttons);
    column->addStretch(1);
}

void WizardProjectorStep::refresh(const AppLocalizations& l10n, const View& view) {
    intro_->setTexts(l10n.wizardProjectorTitle(), l10n.wizardProjectorText());
    noDisplay_->titleLabel()->setText(l10n.wizardNoDisplay());
    noDisplay_->setSubtitle(l10n.wizardNoDisplayHint());
    noDisplay_->setVisible(view.screens.empty());
    const bool on = view.projecting;
    // Silence matters to the button only while the station is the choice; with a display chosen, a
    // silent station leaves the plain turn-off text.
    const bool silent = view.stationChosen && view.station && view.station->silent;
    power_->setText(!on ? l10n.wizardTurnOn() : silent ? l10n.wizardTurnOffNotAnswering() : l10n.wizardTurnOff());
    setStyleProperty(*power_, "variant", on ? QStringLiteral("outlined") : QString());
    power_->setIcon(brivonIcon(on ? QStringLiteral("close") : QStringLiteral("live-display"),
                               on ? brivonColors::onSurface : brivonColors::onPrimary));
    refresh_->setText(l10n.projectorsRefresh());

    // The language belongs to the snapshot because the tile texts are translated. The projecting
    // flag is left out because no tile shows it, so switching the pattern keeps the tiles.
    Shown now{view.screens, view.station, view.chosen, view.stationChosen, l10n.localeCode()};
    // On the first call shown_ is empty and equals no snapshot, so the tiles are always built
    // then.
    if (now == shown_) return;
    shown_ = std::move(now);
    // A refresh may be the answer to a click on one of these tiles, whose handler is then still
    // running, so deletion waits for the event loop.
    for (SettingsTile* tile : choices_) tile->deleteLater();
    choices_.clear();
    ticked_ = -1;
    const auto addChoice = [&](const QString& title, const QString& subtitle, const QString& icon, bool ticked,
                               std::function<void()> choose) {
        auto* tile = new SettingsTile(icon, title, this, std::move(choose));
        tile->setSubtitle(subtitle);
        tile->setTrailingIcon(ticked ? QStringLiteral("check-circle") : QStringLiteral("circle"));
        tile->setAccessibleName(title);
        if (ticked) {
            tile->setIconColour(brivonColors::primary);
            // Taken before the tile is appended, so it is the tile's own index: with two screens
            // and the separate window chosen it becomes 2.
            ticked_ = static_cast<int>(choices_.size());
        }
        choiceColumn_->addWidget(tile);
        choices_.push_back(tile);
    };
    // The id is captured by value because the View may be gone by the time the tile is clicked.
    const auto local = [&](const QString& id) { return [this, id] { emit chosen(id); }; };
    for (const DisplayInfo& screen : view.screens)
        addChoice(screen.name, screen.resolutionLabel(), QStringLiteral("desktop"),
                  !view.stationChosen && screen.id == view.chosen, local(screen.id));
    // Ticked only for an empty id. A chosen id that matches none of the screens ticks no tile, and
    // ticked_ stays -1.
    addChoice(l10n.projectorsSeparateWindow(), l10n.wizardSeparateWindowHint(), QStringLiteral("picture-in-picture"),
              !view.stationChosen && view.chosen.isEmpty(), local(QString()));
    // Not connected is tested before silent, since silence has a meaning only for a connected
    // station.
    if (view.station)
        addChoice(!view.station->connected ? l10n.projectorsStationOffline(view.station->name)
                  : view.station->silent   ? l10n.projectorsStationNotAnswering(view.station->name)
                                           : l10n.projectorsStationConnected(view.station->name),
                  l10n.wizardStationHint(), QStringLiteral("cast"), view.stationChosen, [this] { emit stationChosen(); });
}

}  // namespace brivon
