#pragma once

#include "CameraLink.h"
#include "StationTimings.h"
#include "model/Json.h"

#include <QPromise>

#include <chrono>
#include <functional>
#include <memory>

namespace brivon {

class KnownStations;
class MediaStore;
class StationClient;

// The camera link through a station client of its own, paired with the camera's station as a
// desk: it asks for live frames when the station announces a camera, keeps the newest decoded
// one, and stores the station's still pictures as media. Each connect replaces the previous
// link completely.
class StationCameraLink : public CameraLink {
    Q_OBJECT

public:
    struct Services {
        std::shared_ptr<KnownStations> known;
        // The name sent in the hello.
        std::function<QString()> deviceName;
        std::function<std::shared_ptr<StationClient>()> makeClient;
        std::function<std::shared_ptr<const MediaStore>()> mediaStore;
        // The welcome is awaited for the welcome wait, checked at the welcome pace.
        StationTimings timings;
        std::chrono::milliseconds snapshotWait{15'000};
    };
    // Live frames and stills beyond this many pixels are not decoded.
    static constexpr qint64 maxPicturePixels = 100'000'000;

    explicit StationCameraLink(Services services, QObject* parent = nullptr);
    ~StationCameraLink() override;

    bool connected() const override;
    QImage frame() const override { return frame_; }
    quint64 frameCount() const override { return frameCount_; }
    QString stationName() const override;
    std::optional<FoundStation> station() const override { return station_; }
    QFuture<std::optional<QString>> connectCamera(const FoundStation& station, const QString& code) override;
    QFuture<std::optional<QString>> snapshot(const QString& folder) override;
    void switchCamera() override;
    QFuture<void> disconnectCamera() override;
    // Disconnects (not awaited) and stops notifying.
    void dispose();

private:
    using Still = std::shared_ptr<QPromise<std::optional<QByteArray>>>;

    QFuture<void> endLink();
    QFuture<std::optional<QString>> finishConnect(quint64 attempt, const QString& code);
    void onFrame(const QByteArray& bytes, const Json& header);
    void settleStill(const Still& still, std::optional<QByteArray> bytes);
    void notify();

    Services services_;
    std::shared_ptr<StationClient> client_;
    std::optional<FoundStation> station_;
    QImage frame_;
    quint64 frameCount_ = 0;
    Still pendingStill_;
    // Each connect and disconnect starts a new attempt; an older connect gives up.
    quint64 attempt_ = 0;
    bool disposed_ = false;
};

}  // namespace brivon
