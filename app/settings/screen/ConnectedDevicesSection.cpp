/*
 * Builds one row per live link, read from three services: outputs projected through stations,
 * peers of the local station server, and the station this device controls as a client. The
 * constructor follows the scene and the change signals of the services, and each rebuild runs
 * build, which reads the services again. Each row goes through addRow with a callback that ends
 * that one link. A service that cannot be read adds no rows, and a note appears when no source
 * gave any.
 */
#include "ConnectedDevicesSection.h"

#include "SettingsTile.h"
#include "show/SceneNotifier.h"
#include "widgets/ElidedLabel.h"
#include "l10n/AppLocalizations.h"
#include "net/NetOutputs.h"
#include "net/StationClient.h"
#include "net/StationServer.h"
#include "state/Container.h"
#include "theme/BrivonColors.h"
#include "theme/BrivonIcons.h"
#include "theme/ThemeStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace brivon {

namespace {

constexpr QRgb linkAmber = 0xFFF5B942;

// An exception from the read becomes an empty value, which for the shared pointers read here is
// null. One service that fails to start then hides its own rows and does not stop the section from
// being built.
template <class P>
auto readOrNull(state::Container& container, const P& provider) -> typename P::Value {
    try {
        return container.read(provider);
    } catch (...) {
        return {};
    }
}

}  // namespace

ConnectedDevicesSection::ConnectedDevicesSection(state::Container& container, QWidget* parent)
    : SettingsSection(container, parent) {
    follow(sceneProvider);
    followSignal(readOrNull(container_, netOutputsProvider).get(), &NetOutputs::changed);
    followSignal(readOrNull(container_, stationServerProvider).get(), &StationServer::changed);
    followSignal(readOrNull(container_, stationClientProvider).get(), &StationClient::changed);
    rebuild();
}

void ConnectedDevicesSection::build(QVBoxLayout& column) {
    const auto l10n = AppLocalizations::of(this);
    column.addWidget(settingsHeader(l10n->settingsConnectedDevices(), this));
    int rows = 0;
    if (const std::shared_ptr<NetOutputs> outputs = readOrNull(container_, netOutputsProvider)) {
        const ScenePtr scene = readOrNull(container_, sceneProvider);
        for (const QString& id : outputs->outputIds()) {
            // The output's id stands in for its name when there is no scene or the scene no longer
            // holds that output.
            QString outputName = id;
            if (scene)
                for (const OutputDefPtr& output : scene->outputs)
                    if (output->id == id) outputName = output->name;
            // Three states come out of two questions. Connected and answering gives a green dot,
            // connected but silent gives amber with "not answering", and not connected gives amber
            // with "reconnecting". Silence is asked about only for a connected output.
            const bool connected = outputs->isConnected(id);
            const bool silent = connected && outputs->isSilent(id);
            // The callback holds the shared pointer and a copy of the id, so both outlive this
            // loop and stay valid for as long as the button exists.
            addRow(column, QStringLiteral("cast"), connected && !silent, outputs->stationName(id).value_or(id),
                   l10n->settingsProjecting(outputName) + QStringLiteral(" · ") +
                       (silent      ? l10n->settingsLinkNotAnswering()
                        : connected ? l10n->settingsLinkConnected()
                                    : l10n->settingsLinkReconnecting()),
                   [outputs, id] { outputs->close(id); });
            ++rows;
        }
    }
    if (const std::shared_ptr<StationServer> server = readOrNull(container_, stationServerProvider)) {
        for (const PeerPtr& peer : server->peers()) {
            // Control is the fallback: a role other than master or camera is shown this way too.
            QString icon = QStringLiteral("tune");
            QString role = l10n->settingsRoleControl();
            if (peer->role == PeerRole::master) {
                icon = QStringLiteral("desktop");
                role = l10n->settingsRoleDesk();
            } else if (peer->role == PeerRole::camera) {
                icon = QStringLiteral("videocam");
                role = l10n->settingsRoleCamera();
            }
            addRow(column, icon, true, peer->name, role + QStringLiteral(" · ") + peer->address, [server, peer] { server->kick(peer); });
            ++rows;
        }
    }
    // A client that is in another state, such as still connecting, gets no row.
    if (const std::shared_ptr<StationClient> client = readOrNull(container_, stationClientProvider);
        client && client->status() == ClientStatus::connected) {
        addRow(column, QStringLiteral("tune"), true, client->stationName(),
               l10n->settingsControlledStation() + QStringLiteral(" · ") + client->host() + u':' + QString::number(client->port()),
               [client] { client->disconnect(); });
        ++rows;
    }
    if (rows == 0) {
        QLabel* none = styledLabel("caption", this);
        none->setText(l10n->settingsNoDevices());
        none->setContentsMargins(16, 4, 16, 12);
        column.addWidget(none);
    }
}

void ConnectedDevicesSection::addRow(QVBoxLayout& column, const QString& icon, bool connected, const QString& name,
                                     const QString& detail, std::function<void()> disconnect) {
    auto* tile = new SettingsTile(icon, QString(), this);
    auto* title = new QWidget;
    auto* nameRow = new QHBoxLayout(title);
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->setSpacing(8);
    auto* dot = new QLabel(title);
    dot->setFixedSize(8, 8);
    // name() yields the colour without its alpha, so 0xFFF5B942 becomes "#f5b942". A radius of 4
    // on an 8 pixel square makes the dot round.
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;")
                           .arg(QColor::fromRgba(connected ? brivonColors::success : linkAmber).name()));
    nameRow->addWidget(dot, 0, Qt::AlignVCenter);
    nameRow->addWidget(new ElidedLabel(name, title), 1);
    tile->setTitleWidget(title);
    tile->setSubtitle(detail);
    auto* button = new QPushButton(AppLocalizations::of(this)->settingsDisconnect());
    button->setProperty("variant", QStringLiteral("text"));
    // Inside the lambda, disconnect is the captured callback and not QObject::disconnect.
    connect(button, &QPushButton::clicked, this, [disconnect = std::move(disconnect)] { disconnect(); });
    tile->setTrailing(button);
    column.addWidget(tile);
}

}  // namespace brivon
