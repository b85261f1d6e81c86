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

namespace brivon {

WizardProjectorStep::WizardProjectorStep(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    intro_ = new WizardStepIntro(this);
    column->addWidget(intro_);
    noDisplay_ = new SettingsTile(QStringLiteral("cast"), QString(), this);
    column->addWidget(noDisplay_);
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

void WizardProjectorStep::refresh(const AppLocalizations& l10n, const std::vector<DisplayInfo>& screens,
                                  const QString& chosen, bool outputOn) {
    intro_->setTexts(l10n.wizardProjectorTitle(), l10n.wizardProjectorText());
    noDisplay_->titleLabel()->setText(l10n.wizardNoDisplay());
    noDisplay_->setSubtitle(l10n.wizardNoDisplayHint());
    noDisplay_->setVisible(screens.empty());
    power_->setText(outputOn ? l10n.wizardTurnOff() : l10n.wizardTurnOn());
    setStyleProperty(*power_, "variant", outputOn ? QStringLiteral("outlined") : QString());
    power_->setIcon(brivonIcon(outputOn ? QStringLiteral("close") : QStringLiteral("live-display"),
                               outputOn ? brivonColors::onSurface : brivonColors::onPrimary));
    refresh_->setText(l10n.projectorsRefresh());

    Shown now{screens, chosen, l10n.localeCode()};
    if (now == shown_) return;
    shown_ = std::move(now);
    for (SettingsTile* tile : choices_) tile->deleteLater();
    choices_.clear();
    const auto addChoice = [&](const QString& id, const QString& title, const QString& subtitle, const QString& icon) {
        auto* tile = new SettingsTile(icon, title, this, [this, id] { emit this->chosen(id); });
        tile->setSubtitle(subtitle);
        tile->setTrailingIcon(id == chosen ? QStringLiteral("check-circle") : QStringLiteral("circle"));
        tile->setAccessibleName(title);
        if (id == chosen) tile->setIconColour(brivonColors::primary);
        choiceColumn_->addWidget(tile);
        choices_.push_back(tile);
    };
    for (const DisplayInfo& screen : screens)
        addChoice(screen.id, screen.name, screen.resolutionLabel(), QStringLiteral("desktop"));
    addChoice(QString(), l10n.projectorsSeparateWindow(), l10n.wizardSeparateWindowHint(),
              QStringLiteral("picture-in-picture"));
}

}  // namespace brivon
