/*
 * Keeps the list of stations found by browsing for one DNS-SD service type. Starting opens a
 * browse whose callbacks add, replace or remove entries, and each change to the list is announced.
 * Stopping ends the browse and empties the list, after which it can be started again; disposing is
 * final. Two providers use the same code, one for each service type.
 */
#include "StationDiscovery.h"

#include "DnsSd.h"
#include "ShownName.h"
#include "StationProtocol.h"

#include <QDebug>

namespace brivon {

namespace {

std::shared_ptr<StationDiscovery> makeStationDiscovery(state::Ref& ref, const QString& serviceType) {
    auto discovery = std::make_shared<StationDiscovery>(ref.read(dnsSdProvider), serviceType);
    // Held weakly, so the dispose hook does not keep the discovery alive.
    const std::weak_ptr<StationDiscovery> weak = discovery;
    ref.onDispose([weak] {
        if (auto owned = weak.lock()) owned->dispose();
    });
    return discovery;
}

}  // namespace

const state::Provider<std::shared_ptr<StationDiscovery>> stationDiscoveryProvider{
    "stationDiscovery", [](state::Ref& ref) { return makeStationDiscovery(ref, station::serviceType); }};

const state::Provider<std::shared_ptr<StationDiscovery>> cameraDiscoveryProvider{
    "cameraDiscovery", [](state::Ref& ref) { return makeStationDiscovery(ref, station::cameraServiceType); }};

StationDiscovery::StationDiscovery(std::shared_ptr<DnsSd> dnsSd, QString serviceType, QObject* parent)
    : QObject(parent), dnsSd_(std::move(dnsSd)), serviceType_(std::move(serviceType)) {}

StationDiscovery::~StationDiscovery() {
    // Set before the browse is let go, so a callback arriving during that emits nothing.
    disposed_ = true;
    browse_.reset();
}

void StationDiscovery::notify() {
    if (!disposed_) emit changed();
}

void StationDiscovery::start() {
    // Starting twice keeps the running browse. When browse throws, none is stored, so a later
    // start tries again.
    if (browse_ || disposed_ || !dnsSd_) return;
    try {
        browse_ =
            dnsSd_->browse(serviceType_, {.resolved = [this](const ResolvedService& service) { resolved(service); },
                                          .lost = [this](const QString& name) { lost(name); }});
    } catch (const std::exception& error) {
        qDebug().noquote() << "[station] busca de estações indisponível:" << error.what();
        // Read by whoever started it; nothing else changed.
        unavailable_ = true;
        return;
    }
    unavailable_ = false;
    notify();
}

void StationDiscovery::stop() {
    browse_.reset();
    // Listeners hear of a stop only if it took stations off the list.
    const bool had = !found_.empty();
    found_ = {};
    if (had) notify();
}

void StationDiscovery::dispose() {
    if (disposed_) return;
    // Stopping comes before the flag is set, so listeners still learn that the list was emptied;
    // the signal is cut only after that.
    stop();
    disposed_ = true;
    disconnect(this, &StationDiscovery::changed, nullptr, nullptr);
}

std::vector<FoundStation> StationDiscovery::stations() const {
    std::vector<FoundStation> list;
    for (const auto& [instance, station] : found_) list.push_back(station);
    return list;
}

void StationDiscovery::resolved(const ResolvedService& service) {
    // Takes the first address without a colon, which passes over IPv6. With none, the call is
    // ignored and an earlier entry for the service stays.
    const auto host = std::find_if(service.addresses.begin(), service.addresses.end(),
                                   [](const QString& address) { return !address.contains(u':'); });
    if (host == service.addresses.end()) return;
    // Drops the earlier entry of this service and any other at the same host and port. If A is
    // listed and B resolves to the same pair, only B remains; on another port of that host both
    // stay.
    OrderedMap<FoundStation> kept;
    for (const auto& [instance, station] : found_)
        if (instance != service.instanceName && !(station.host == *host && station.port == service.port))
            kept.set(instance, station);

    // The name in the TXT record wins; otherwise the instance name is used without the prefix.
    QString name = service.instanceName;
    if (const auto txtName = service.txtValue(QStringLiteral("name")))
        name = *txtName;
    else if (const qsizetype at = name.indexOf(station::instancePrefix); at >= 0)
        name.remove(at, station::instancePrefix.size());
    std::optional<QString> stationId = service.txtValue(QStringLiteral("id"));
    // An id of 64 characters is kept and one of 65 is dropped, but the station is listed either
    // way.
    if (stationId && stationId->size() > 64) stationId.reset();

    kept.set(service.instanceName, FoundStation{.name = shownName(name),
                                                .host = *host,
                                                .port = service.port,
                                                .camera = service.txtValue(QStringLiteral("cam")) == QLatin1String("1"),
                                                .stationId = stationId});
    found_ = std::move(kept);
    notify();
}

void StationDiscovery::lost(const QString& instanceName) {
    // The loss of a name not in the list, such as one replaced by another at the same host and
    // port, changes nothing and is not announced.
    if (found_.remove(instanceName)) notify();
}

}  // namespace brivon
