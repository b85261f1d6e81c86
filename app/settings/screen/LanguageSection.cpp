#include "LanguageSection.h"

#include "SettingsTexts.h"
#include "SettingsTile.h"
#include "l10n/AppLocalizations.h"
#include "settings/SettingsNotifier.h"
#include "state/Container.h"

#include <QButtonGroup>
#include <QLocale>
#include <QRadioButton>
#include <QVBoxLayout>

namespace brivon {

LanguageSection::LanguageSection(state::Container& container, QWidget* parent) : SettingsSection(container, parent) {
    follow(settingsProvider);
    rebuild();
}

void LanguageSection::build(QVBoxLayout& column) {
    const auto l10n = AppLocalizations::of(this);
    const std::optional<Language> chosen = container_.read(settingsProvider).locale;
    column.addWidget(settingsHeader(l10n->settingsLanguageHeader(), this));
    auto* group = new QButtonGroup(column.parentWidget());
    const auto addChoice = [&](std::optional<Language> language, const QString& title, const QString& subtitle) {
        auto* radio = new QRadioButton;
        radio->setChecked(chosen == language);
        radio->setAccessibleName(title);
        group->addButton(radio);
        auto* tile = new SettingsTile(QStringLiteral("language"), title, this, [this, language] {
            container_.notifier(settingsProvider).setLocale(language);
        });
        tile->setSubtitle(subtitle);
        tile->setTrailing(radio);
        connect(radio, &QRadioButton::clicked, this, [this, language] { container_.notifier(settingsProvider).setLocale(language); });
        column.addWidget(tile);
    };
    addChoice(std::nullopt, l10n->settingsSystemLanguage(), systemLanguageName(QLocale::system().name().section(u'_', 0, 0)));
    for (Language language : supportedLanguages) addChoice(language, nativeLanguageName(language), QString());
    column.addWidget(settingsDivider(this));
}

}  // namespace brivon
