#pragma once

#include "CameraLink.h"

namespace brivon {

// The camera link while station cameras cannot be linked yet: never connected, no frame.
class NoCameraLink : public CameraLink {
    Q_OBJECT

public:
    using CameraLink::CameraLink;

    bool connected() const override { return false; }
    QImage frame() const override { return {}; }
    quint64 frameCount() const override { return 0; }
};

}  // namespace brivon
