/*
 * Lists the system language and each supported language as a tile with a radio button, and stores
 * the choice in the settings. An absent locale stands for the system language. The section follows
 * the settings, so the checked button comes from the stored value each time the lines are built.
 */
#include "LanguageSection.h"

#include "SettingsTexts.h"
#include "SettingsTile.h"
#include "l10n/AppLocalizations.h"
#include "settings/SettingsNotifier.h"
#include "state/Container.h"
#include "theme/BrivonColors.h"

#include <QButtonGroup>
#include <QColor>
#include <QLabel>
#include <QLocale>
#include <QRadioButton>
#include <QVBoxLayout>

namespace brivon {

namespace {

// A ring, filled in the primary colour when chosen.
QString languageRadioStyle() {
    // The radius of 9 is half the outer size, 14 plus a 2 pixel border on both sides. The gradient
    // stops colouring between 0.55 and 0.6, which leaves a gap between dot and ring.
    return QStringLiteral(
               "QRadioButton::indicator { width: 14px; height: 14px; border-radius: 9px; border: 2px solid %1;"
               " background: transparent; }"
               "QRadioButton::indicator:checked { border-color: %2; background: qradialgradient(cx:0.5, cy:0.5,"
               " radius:0.5, fx:0.5, fy:0.5, stop:0 %2, stop:0.55 %2, stop:0.6 transparent); }")
        .arg(QColor::fromRgba(brivonColors::onSurfaceVariant).name(), QColor::fromRgba(brivonColors::primary).name());
}

}  // namespace

LanguageSection::LanguageSection(state::Container& container, QWidget* parent) : SettingsSection(container, parent) {
    follow(settingsProvider);
    rebuild();
}

void LanguageSection::build(QVBoxLayout& column) {
    const auto l10n = AppLocalizations::of(this);
    const std::optional<Language> chosen = container_.read(settingsProvider).locale;
    column.addWidget(settingsHeader(l10n->settingsLanguageHeader(), this));
    // The radios sit in different tiles, and Qt makes radio buttons exclusive by themselves only
    // among siblings, so a group is needed.
    auto* group = new QButtonGroup(column.parentWidget());
    const auto addChoice = [&](std::optional<Language> language, const QString& title, const QString& subtitle) {
        auto* radio = new QRadioButton;
        radio->setStyleSheet(languageRadioStyle());
        radio->setChecked(chosen == language);
        radio->setAccessibleName(title);
        group->addButton(radio);
        const auto set = [this, language] { writeSetting([&] { container_.notifier(settingsProvider).setLocale(language); }); };
        auto* tile = new SettingsTile(QStringLiteral("language"), title, this, set);
        tile->setSubtitle(subtitle);
        tile->setTrailing(radio);
        // clicked comes from the user and not from setChecked above, so building the list writes
        // no setting.
        connect(radio, &QRadioButton::clicked, this, set);
        column.addWidget(tile);
    };
    // Only the language part of the locale name is used: "pt_BR" gives "pt".
    addChoice(std::nullopt, l10n->settingsSystemLanguage(), systemLanguageName(QLocale::system().name().section(u'_', 0, 0)));
    for (Language language : supportedLanguages) addChoice(language, nativeLanguageName(language), QString());
    column.addWidget(settingsDivider(this));
}

}  // namespace brivon
