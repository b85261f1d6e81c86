/*
 * Shows the OSC receiver's switch, state, port and last message, with a list of addresses that
 * folds out. The stored settings say what the user asked for, and the status provider says what
 * the receiver is doing; the section follows both, so either one changing brings the lines up to
 * date. Changes go to the settings notifier, and the lines are built again from what it stores.
 */
#include "OscSection.h"

#include "SettingsTexts.h"
#include "SettingsTile.h"
#include "widgets/TextPrompt.h"
#include "widgets/ToggleSwitch.h"
#include "l10n/AppLocalizations.h"
#include "settings/OscStatus.h"
#include "settings/SettingsNotifier.h"
#include "state/Container.h"
#include "theme/ThemeStyle.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace brivon {

OscSection::OscSection(state::Container& container, QWidget* parent) : SettingsSection(container, parent) {
    follow(settingsProvider);
    follow(oscStatusProvider);
    rebuild();
}

void OscSection::build(QVBoxLayout& column) {
    const auto l10n = AppLocalizations::of(this);
    const AppSettings settings = container_.read(settingsProvider);
    const OscStatus status = container_.read(oscStatusProvider);
    column.addWidget(settingsHeader(QStringLiteral("OSC"), this));

    const bool enabled = settings.oscEnabled;
    // The new value is the opposite of the one read for this build, so the tile and the switch can
    // share one action. Only the switch is passed on here, with no port.
    const auto set = [this, enabled] { writeSetting([&] { container_.notifier(settingsProvider).setOsc(!enabled, std::nullopt); }); };
    auto* receive = new SettingsTile(QStringLiteral("call-received"), l10n->settingsReceiveOsc(), this, set);
    // An error comes first, even if the receiver also reports that it is listening. Without one,
    // the line shows the hint or the port actually in use, which is taken from the status and not
    // from the settings.
    if (status.lastError)
        receive->setSubtitle(l10n->failure(status.lastError->kind, status.lastError->subject), QStringLiteral("error"));
    else if (!status.listening)
        receive->setSubtitle(l10n->settingsOscHint());
    else
        receive->setSubtitle(l10n->oscListening(status.port));
    auto* toggle = new ToggleSwitch;
    toggle->setChecked(enabled);
    connect(toggle, &QAbstractButton::clicked, this, set);
    receive->setTrailing(toggle);
    column.addWidget(receive);

    auto* port = new SettingsTile(QStringLiteral("network-port"), l10n->settingsOscPort(), this, [this] { askPort(); });
    port->setObjectName(QStringLiteral("oscPort"));
    port->setSubtitle(QString::number(settings.oscPort));
    port->setTrailingIcon(QStringLiteral("edit"));
    column.addWidget(port);

    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Both conditions are needed: the text is optional and is dereferenced below.
    if (status.messageCount > 0 && status.lastMessage) {
        auto* last = new SettingsTile(QStringLiteral("call-received"), *status.lastMessage, this);
        last->titleLabel()->setFont(mono);
        setStyleProperty(*last->titleLabel(), "textStyle", QStringLiteral("bodySmall"));
        last->setSubtitle(l10n->oscLastMessage(status.messageCount));
        column.addWidget(last);
    }

    QLabel* addresses = styledLabel("caption", this);
    addresses->setText(oscAddressList);
    addresses->setFont(mono);
    // Without wrapping, each address stays on its own line.
    addresses->setWordWrap(false);
    addresses->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addresses->setContentsMargins(54, 0, 16, 8);
    addresses->setVisible(addressesOpen_);
    // The open state lives in the section because the label and this tile are made anew by each
    // build. The rebuild is scheduled, not run here, since this code runs inside a click on a tile
    // that it replaces.
    auto* expander = new SettingsTile(QStringLiteral("list"), l10n->settingsOscAddresses(), this, [this] {
        addressesOpen_ = !addressesOpen_;
        scheduleRebuild();
    });
    expander->setTrailingIcon(addressesOpen_ ? QStringLiteral("chevron-up") : QStringLiteral("chevron-down"));
    column.addWidget(expander);
    column.addWidget(addresses);
}

void OscSection::askPort() {
    // The prompt's event loop may rebuild the lines or close the screen.
    const QPointer<OscSection> self(this);
    const auto l10n = AppLocalizations::of(this);
    const int current = container_.read(settingsProvider).oscPort;
    // A dismissed prompt and text that is not a valid port both end as no value, and nothing is
    // written.
    const std::optional<int> port = parseOscPort(promptText(this, QString::number(current), l10n->settingsOscPort()));
    // The guard is tested before the container is touched, since that is a member of the section.
    if (!self || !port) return;
    self->writeSetting([&] { self->container_.notifier(settingsProvider).setOsc(std::nullopt, *port); });
}

}  // namespace brivon
