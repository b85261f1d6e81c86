/*
 * Shows the device's network name and lets the user change it. A click on the tile runs askName,
 * which prompts and hands the answer to rename; rename stores it and, if a station is running,
 * fetches the pairing code and restarts the station with it. The code arrives asynchronously, so
 * the restart happens after rename has returned.
 */
#include "DeviceNameSection.h"

#include "SettingsTile.h"
#include "StationSection.h"
#include "widgets/TextPrompt.h"
#include "l10n/AppLocalizations.h"
#include "net/StationServer.h"
#include "settings/SettingsNotifier.h"
#include "state/Container.h"
#include "state/WhenFinished.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace brivon {

DeviceNameSection::DeviceNameSection(state::Container& container, QWidget* parent) : SettingsSection(container, parent) {
    follow(settingsProvider);
    rebuild();
}

void DeviceNameSection::build(QVBoxLayout& column) {
    const auto l10n = AppLocalizations::of(this);
    column.addWidget(settingsHeader(l10n->settingsNetworkHeader(), this));
    auto* tile = new SettingsTile(QStringLiteral("badge"), l10n->settingsDeviceName(), this, [this] { askName(); });
    tile->setObjectName(QStringLiteral("deviceName"));
    tile->setSubtitle(container_.notifier(settingsProvider).deviceName());
    tile->setTrailingIcon(QStringLiteral("edit"));
    column.addWidget(tile);
}

void DeviceNameSection::askName() {
    // The prompt's event loop may rebuild the lines or close the screen: nothing of them is read
    // after it but through the guard.
    const QPointer<DeviceNameSection> self(this);
    const QString current = container_.notifier(settingsProvider).deviceName();
    const std::optional<QString> answer = promptText(this, current, AppLocalizations::of(this)->settingsDeviceName());
    if (self) self->rename(answer);
}

void DeviceNameSection::rename(const std::optional<QString>& answer) {
    // No answer and a blank one both end here. Trimming serves only this test: the name is stored
    // as typed.
    if (!answer || answer->trimmed().isEmpty()) return;
    writeSetting([&] { container_.notifier(settingsProvider).setDeviceName(*answer); });
    const std::shared_ptr<StationServer> server = container_.read(stationServerProvider);
    if (!server || !server->isRunning()) return;
    // The callback takes the container itself, so it reads nothing through this section.
    state::Container& container = container_;
    state::whenFinished(container.notifier(settingsProvider).stationCode(false), this, [&container](QFuture<QString> code) {
        // A future that failed or was cancelled holds no result, and then the station is left
        // running as it is.
        if (code.resultCount() > 0) restartStation(container, code.result());
    });
}

}  // namespace brivon
