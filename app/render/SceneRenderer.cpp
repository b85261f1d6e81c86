/*
 * Turns a scene into a self-contained drawing and then paints it. Preparing walks the layers from
 * bottom to top, giving each a renderer kept by layer id, so fades carry over between frames. The
 * questions about animation, videos and loading pictures are answered from what those renderers
 * recorded, so they describe the latest prepare.
 */
#include "SceneRenderer.h"

#include "BandPainter.h"
#include "BlurredRaster.h"
#include "model/Scene.h"

#include <QPainter>
#include <QSet>

#include <algorithm>

namespace brivon {

SceneDrawing SceneRenderer::prepare(const QSizeF& size, const Scene& scene, const VideoPlayers& players,
                                    bool transparent, double resolution) {
    SceneDrawing drawing{.size = size, .transparent = transparent};
    QSet<QString> present;
    loading_.clear();
    for (const QuadMappingPtr& layer : scene.mappings) {
        present.insert(layer->id);
        // A new id gets an empty entry here, filled just below. The renderer stays even when it
        // yields no drawing this frame, so its state is not lost.
        std::shared_ptr<QuadRenderer>& renderer = layers_[layer->id];
        if (!renderer) renderer = std::make_shared<QuadRenderer>(context_);
        if (std::optional<LayerDrawing> layerDrawing =
                renderer->prepare(*layer, size, scene.transition, players, resolution))
            drawing.layers.push_back(std::move(*layerDrawing));
        for (const QString& file : renderer->picturesLoading())
            if (std::find(loading_.begin(), loading_.end(), file) == loading_.end()) loading_.push_back(file);
    }
    // Layers gone from the scene lose their renderer, and with it their fades; an id that returns
    // later starts afresh.
    for (auto it = layers_.begin(); it != layers_.end();)
        it = present.contains(it.key()) ? std::next(it) : layers_.erase(it);
    return drawing;
}

void SceneDrawing::draw(QPainter& painter, bool blackBelow) const {
    painter.save();
    const QRectF area(QPointF(0, 0), size);
    // Intersecting keeps a clip the caller has already set, such as that of a band.
    painter.setClipRect(area, Qt::IntersectClip);
    if (!transparent && !blackBelow) painter.fillRect(area, Qt::black);
    for (const LayerDrawing& layer : layers) layer.draw(painter);
    painter.restore();
}

void SceneRenderer::paint(QPainter& painter, const QSizeF& size, const Scene& scene, const VideoPlayers& players,
                          bool transparent) {
    const SceneDrawing drawing = prepare(size, scene, players, transparent, paintResolution(painter));
    // The bands may call this on several threads at once, which works because the finished drawing
    // is only read.
    BandPainter::draw(painter, [&](QPainter& p) { drawing.draw(p); });
}

bool SceneRenderer::isAnimating() const {
    for (const auto& layer : layers_)
        if (layer->isAnimating()) return true;
    return false;
}

std::vector<QString> SceneRenderer::videosShown() const {
    std::vector<QString> keys;
    for (const auto& layer : layers_)
        for (const QString& key : layer->videosShown())
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    return keys;
}

const QuadRenderer* SceneRenderer::layer(const QString& id) const {
    // An unknown id gives a null pointer and adds no entry.
    return layers_.value(id).get();
}

}  // namespace brivon
