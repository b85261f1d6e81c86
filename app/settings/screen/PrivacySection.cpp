/*
 * Offers one switch for sending usage statistics, backed by the settings. A click on the tile or
 * on the switch writes the opposite of the value read for this build, and the section follows the
 * settings to show the result.
 */
#include "PrivacySection.h"

#include "SettingsTile.h"
#include "widgets/ToggleSwitch.h"
#include "l10n/AppLocalizations.h"
#include "settings/ServiceAddresses.h"
#include "settings/SettingsNotifier.h"
#include "state/Container.h"

#include <QLabel>
#include <QVBoxLayout>

namespace brivon {

PrivacySection::PrivacySection(state::Container& container, QWidget* parent) : SettingsSection(container, parent) {
    follow(settingsProvider);
    rebuild();
}

void PrivacySection::build(QVBoxLayout& column) {
    const auto l10n = AppLocalizations::of(this);
    const bool enabled = container_.read(settingsProvider).analyticsEnabled;
    column.addWidget(settingsHeader(l10n->settingsPrivacyHeader(), this));
    const auto set = [this, enabled] { writeSetting([&] { container_.notifier(settingsProvider).setAnalytics(!enabled); }); };
    auto* tile = new SettingsTile(QStringLiteral("bar-chart"), l10n->settingsSendStatistics(), this, set);
    QString text = l10n->settingsStatisticsText();
    const QString recording = container_.read(serviceAddressesProvider).screenRecordingService;
    // The sentence about screen recording is added only when a recording service is configured,
    // and it names that service.
    if (!recording.isEmpty()) text += u' ' + l10n->settingsStatisticsRecording(recording);
    tile->setSubtitle(text);
    auto* toggle = new ToggleSwitch;
    toggle->setChecked(enabled);
    connect(toggle, &QAbstractButton::clicked, this, set);
    tile->setTrailing(toggle);
    column.addWidget(tile);
    column.addWidget(settingsDivider(this));
}

}  // namespace brivon
