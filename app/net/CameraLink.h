#pragma once

#include "state/Provider.h"

#include <QImage>
#include <QObject>

#include <memory>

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

signals:
    void changed();
};

// The engine's one camera link.
extern const state::Provider<std::shared_ptr<CameraLink>> cameraLinkProvider;

}  // namespace brivon
