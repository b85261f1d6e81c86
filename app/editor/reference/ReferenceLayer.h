#pragma once

#include "ReferencePainter.h"
#include "model/ReferencePhoto.h"
#include "state/Subscription.h"

#include <QImage>
#include <QMetaObject>
#include <QObject>

#include <optional>

namespace brivon {

namespace state {
class Container;
}

// What the canvas draws under the layers of an output with a reference photo: the linked
// camera's newest frame while the live switch is on and a frame exists, else the still photo,
// loaded once per run through the engine's image loader from its path under the media root.
// Nothing while the photo loads, and nothing for good when its path or its file fails.
class ReferenceLayer : public QObject {
    Q_OBJECT

public:
    explicit ReferenceLayer(state::Container& container, QObject* parent = nullptr);
    ~ReferenceLayer() override;

    void setPhoto(const std::optional<ReferencePhoto>& photo);
    const std::optional<ReferencePhoto>& photo() const { return photo_; }

    // The picture to draw now, if any.
    std::optional<ReferencePainter> painter() const;
    // Draws into a box of the output's size; false when nothing was drawn.
    bool paint(QPainter& painter, const QSizeF& box) const;

signals:
    // The photo arrived, a live frame arrived, or the live switch changed.
    void changed();

private:
    void load();

    state::Container& container_;
    std::optional<ReferencePhoto> photo_;
    QString loadedPath_;
    QImage still_;
    state::Subscription liveSubscription_;
    QMetaObject::Connection frames_;
};

}  // namespace brivon
