#pragma once

#include "FoundStation.h"
#include "state/Provider.h"

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace brivon {

// The editor's link to a station's network camera: whether it is connected and its newest
// decoded live frame. Notifies `changed` on every change, each new frame included.
class CameraLink : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool connected() const = 0;
    // Null before the first frame and after a disconnection.
    virtual QImage frame() const = 0;
    // How many live frames were decoded so far.
    virtual quint64 frameCount() const = 0;
    // The linked station's name; empty without one.
    virtual QString stationName() const { return {}; }
    // The linked station, kept while its connection is down; none after a disconnection.
    virtual std::optional<FoundStation> station() const { return std::nullopt; }
    // Replaces any link with one to this station: none once connected, else the error code.
    virtual QFuture<std::optional<QString>> connectCamera(const FoundStation& station, const QString& code);
    // Stores the camera's photo under the media-relative folder: its media-relative path, or none
    // when not connected or the camera did not answer in time.
    virtual QFuture<std::optional<QString>> snapshot(const QString& folder);
    // Asks the station for its next camera.
    virtual void switchCamera() {}
    // Forgets the station and its frames.
    virtual QFuture<void> disconnectCamera();

signals:
    void changed();
};

// The engine's one camera link.
extern const state::Provider<std::shared_ptr<CameraLink>> cameraLinkProvider;

}  // namespace brivon
