#pragma once

#include "CameraBackend.h"
#include "net/Peer.h"
#include "model/Json.h"
#include "state/Provider.h"

#include <QObject>
#include <QSet>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brivon {

class StationServer;

// Lends the station's camera to its paired peers: live previews to every peer that asked for
// them ("cameraOn" until "cameraOff" or until it leaves), at most one every 120 ms, a full still
// picture to a peer that asks ("snapshot"), and the next camera on "cameraSwitch". The camera is
// open only while a paired peer wants frames. Emits `changed` after each start, stop and switch.
class CameraService : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds frameInterval{120};
    // Stills beyond this many pixels are not sent.
    static constexpr qint64 maxSnapshotPixels = 100'000'000;
    // Milliseconds of a steady clock.
    using Clock = std::function<qint64()>;

    CameraService(std::shared_ptr<StationServer> server, std::unique_ptr<CameraBackend> backend, Clock clock = {},
                  QObject* parent = nullptr);
    ~CameraService() override;

    // Only camera messages of paired peers reach it (the station service hands them over).
    void handle(const PeerPtr& peer, const Json& message);
    void start();
    void stop();
    void switchCamera();
    void dispose();

    bool isRunning() const { return backend_->isOpen(); }
    bool isBusy() const { return busy_; }
    bool isStreaming() const { return backend_->isStreaming(); }
    const QSet<int>& wanting() const { return wanting_; }

signals:
    void changed();

private:
    void open();
    void onPeersChanged();
    void onFrame(const CameraBackend::TakeFrame& take);
    void snapshot(const PeerPtr& peer);
    std::vector<PeerPtr> targets() const;

    std::shared_ptr<StationServer> server_;
    std::unique_ptr<CameraBackend> backend_;
    Clock clock_;
    QSet<int> wanting_;
    std::vector<CameraDevice> cameras_;
    std::size_t index_ = 0;
    bool busy_ = false;
    std::optional<qint64> lastFrameAt_;
    bool disposed_ = false;
};

// The station's camera service over the advertised station server, made on first use.
extern const state::Provider<std::shared_ptr<CameraService>> stationCameraProvider;

}  // namespace brivon
