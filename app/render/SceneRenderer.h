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

// A scene's drawing for one frame; drawing it reads nothing else.
struct SceneDrawing {
    QSizeF size;
    bool transparent = false;
    std::vector<LayerDrawing> layers;

    // `painter` has the area at (0, 0)–(size). `blackBelow`: the area is black already, so the
    // background need not be drawn again.
    void draw(QPainter& painter, bool blackBelow = false) const;
};

// Draws a scene into a drawing area of any size: black (unless transparent), then every layer
// bottom to top, clipped to the area. Keeps each layer's fades by its id while the layer stays.
class SceneRenderer {
public:
    explicit SceneRenderer(RenderContext& context) : context_(context) {}

    // For a painter of `resolution` device pixels per pixel.
    SceneDrawing prepare(const QSizeF& size, const Scene& scene, const VideoPlayers& players, bool transparent,
                         double resolution);

    // Prepares and draws; a large raster image is drawn in bands on several threads. `painter`
    // has the area at (0, 0)–(size).
    void paint(QPainter& painter, const QSizeF& size, const Scene& scene, const VideoPlayers& players,
               bool transparent);

    bool isAnimating() const;
    // Keys of the videos drawn at the last paint.
    std::vector<QString> videosShown() const;
    // Files of the pictures the last paint left out because they were still loading, bottom layer
    // first.
    const std::vector<QString>& picturesLoading() const { return loading_; }

    // The renderer of a layer that was drawn; for tests.
    const QuadRenderer* layer(const QString& id) const;

private:
    RenderContext& context_;
    QHash<QString, std::shared_ptr<QuadRenderer>> layers_;
    std::vector<QString> loading_;
};

}  // namespace brivon
