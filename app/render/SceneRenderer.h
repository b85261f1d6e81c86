#pragma once

#include "QuadRenderer.h"
#include "video/VideoPlayer.h"

#include <QHash>
#include <QSizeF>

#include <memory>

class QPainter;

namespace brivon {

class RenderContext;
struct Scene;

// Draws a scene into a drawing area of any size: black (unless transparent), then every layer
// bottom to top, clipped to the area. Keeps each layer's fades by its id while the layer stays.
class SceneRenderer {
public:
    explicit SceneRenderer(RenderContext& context) : context_(context) {}

    // `painter` has the area at (0, 0)–(size).
    void paint(QPainter& painter, const QSizeF& size, const Scene& scene, const VideoPlayers& players, bool transparent);

    bool isAnimating() const;
    // Keys of the videos drawn at the last paint.
    std::vector<QString> videosShown() const;

    // The renderer of a layer that was drawn; for tests.
    const QuadRenderer* layer(const QString& id) const;

private:
    RenderContext& context_;
    QHash<QString, std::shared_ptr<QuadRenderer>> layers_;
};

}  // namespace brivon
