#pragma once

#include "FoundStation.h"
#include "model/OrderedMap.h"
#include "state/Provider.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace brivon {

class DnsSd;
class DnsSdBrowse;
struct ResolvedService;

// The stations DNS-SD currently sees for one service type, by instance name in the order they
// were resolved. Emits `changed` when browsing starts and when the list changes; never after
// dispose.
class StationDiscovery : public QObject {
    Q_OBJECT

public:
    StationDiscovery(std::shared_ptr<DnsSd> dnsSd, QString serviceType, QObject* parent = nullptr);
    ~StationDiscovery() override;

    // Begins browsing unless it already does; a failure leaves it not browsing (and logged).
    void start();
    // Stops browsing and empties the list.
    void stop();
    void dispose();

    bool isBrowsing() const { return browse_ != nullptr; }
    // The last start failed: the system's DNS-SD service (avahi-daemon) did not answer.
    bool isUnavailable() const { return unavailable_; }
    std::vector<FoundStation> stations() const;

signals:
    void changed();

private:
    void resolved(const ResolvedService& service);
    void lost(const QString& instanceName);
    void notify();

    std::shared_ptr<DnsSd> dnsSd_;
    QString serviceType_;
    std::unique_ptr<DnsSdBrowse> browse_;
    OrderedMap<FoundStation> found_;
    bool disposed_ = false;
    bool unavailable_ = false;
};

// Stations ("_brivon._tcp").
extern const state::Provider<std::shared_ptr<StationDiscovery>> stationDiscoveryProvider;
// Camera devices ("_brivon-cam._tcp"), browsed while the camera dialog is open.
extern const state::Provider<std::shared_ptr<StationDiscovery>> cameraDiscoveryProvider;

}  // namespace brivon
