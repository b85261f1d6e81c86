/*
 * Draws the station switch of the settings page and, while the server runs, the details another
 * device needs to pair with it. Every rebuild reads the settings and the server afresh, so the
 * lines carry no state of their own. A tap writes only the setting; the lines change when the
 * settings or the server report a change. Renewing the code draws one through the settings and
 * then restarts the server with it.
 */
#include "StationSection.h"

#include "SettingsTile.h"
#include "widgets/ToggleSwitch.h"
#include "l10n/AppLocalizations.h"
#include "net/StationServer.h"
#include "settings/SettingsNotifier.h"
#include "state/Container.h"
#include "state/WhenFinished.h"
#include "theme/ThemeStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace brivon {

// A server that is stopped stays stopped. The running one is stopped first and started again with
// the device name read at that moment.
void restartStation(state::Container& container, const QString& code) {
    const std::shared_ptr<StationServer> server = container.read(stationServerProvider);
    if (!server || !server->isRunning()) return;
    server->stop();
    server->start(container.notifier(settingsProvider).deviceName(), true, code);
}

StationSection::StationSection(state::Container& container, QWidget* parent) : SettingsSection(container, parent) {
    follow(settingsProvider);
    // followSignal skips a null object, so the section also works without a server.
    followSignal(container_.read(stationServerProvider).get(), &StationServer::changed);
    // Called here and not in the base constructor, where build() would not yet resolve to this
    // class.
    rebuild();
}

void StationSection::build(QVBoxLayout& column) {
    const auto l10n = AppLocalizations::of(this);
    const std::shared_ptr<StationServer> server = container_.read(stationServerProvider);
    const bool running = server && server->isRunning();
    // A running server shows the switch as on even if the setting says off.
    const bool on = container_.read(settingsProvider).stationEnabled || running;
    // The value drawn is captured, so the tile and its switch both write the opposite of what this
    // build showed: drawn as on, either one writes false, whatever the switch has flipped to
    // meanwhile.
    const auto set = [this, on] { writeSetting([&] { container_.notifier(settingsProvider).setStationEnabled(!on); }); };
    auto* tile = new SettingsTile(QStringLiteral("cast"), l10n->settingsBeStation(), this, set);
    const std::optional<FailureSummary> error = server ? server->lastError() : std::nullopt;
    tile->setSubtitle(error ? l10n->failure(error->kind, error->subject) : l10n->settingsStationHint(),
                      error ? QStringLiteral("error") : QStringLiteral("caption"));
    auto* toggle = new ToggleSwitch;
    toggle->setChecked(on);
    connect(toggle, &QAbstractButton::clicked, this, set);
    tile->setTrailing(toggle);
    column.addWidget(tile);
    // From here on the server is known to exist, since running implies it.
    if (!running) return;

    auto* codeRow = new QWidget(this);
    auto* row = new QHBoxLayout(codeRow);
    // 54 lines the row up with the tile's title: 16 of margin, 22 of icon and 16 of spacing.
    row->setContentsMargins(54, 4, 16, 4);
    QLabel* label = styledLabel("bodyMedium", codeRow);
    label->setText(l10n->pairingCode() + QStringLiteral(": "));
    // A caption of a few words: one line, never folded to leave room for the stretch.
    label->setWordWrap(false);
    QLabel* code = styledLabel("titleLarge", codeRow);
    code->setObjectName(QStringLiteral("pairingCode"));
    code->setText(server->code());
    auto* renew = new QPushButton(l10n->settingsNewCode(), codeRow);
    renew->setProperty("variant", QStringLiteral("text"));
    connect(renew, &QPushButton::clicked, this, &StationSection::renewCode);
    row->addWidget(label);
    row->addWidget(code);
    row->addStretch();
    row->addWidget(renew);
    column.addWidget(codeRow);
    if (server->pairingPaused()) {
        QLabel* paused = styledLabel("error", this);
        paused->setObjectName(QStringLiteral("pairingPaused"));
        paused->setText(l10n->settingsPairingPaused());
        paused->setContentsMargins(54, 0, 16, 4);
        column.addWidget(paused);
    }
    // The count gets a line only once there is a wrong code to report.
    if (const int wrong = server->wrongCodesWithinDay(); wrong > 0) {
        QLabel* count = styledLabel("caption", this);
        count->setObjectName(QStringLiteral("wrongCodes"));
        count->setText(l10n->settingsWrongCodes(wrong));
        count->setContentsMargins(54, 0, 16, 4);
        column.addWidget(count);
    }

    QStringList addresses;
    for (const QString& address : server->localAddresses()) addresses << address + u':' + QString::number(server->port());
    QLabel* where = styledLabel("caption", this);
    where->setText(l10n->settingsAddress() + QStringLiteral(": ") + addresses.join(QStringLiteral("  ·  ")));
    where->setContentsMargins(54, 0, 16, 8);
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column.addWidget(where);
}

void StationSection::renewCode() {
    // The continuation captures the container itself and so does not reach through the section,
    // whose lines may be rebuilt by the restart.
    state::Container& container = container_;
    state::whenFinished(container.notifier(settingsProvider).stationCode(true), this, [&container](QFuture<QString> drawn) {
        // Without a drawn code there is no result to read, and the server keeps its present one.
        if (drawn.resultCount() == 0) return;
        restartStation(container, drawn.result());
        // Even a drawn code that happens to equal the old one starts afresh.
        if (const auto server = container.read(stationServerProvider)) server->pairingCodeRenewed();
    });
}

}  // namespace brivon
