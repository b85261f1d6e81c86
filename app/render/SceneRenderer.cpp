#include "SceneRenderer.h"

#include "model/Scene.h"

#include <QPainter>
#include <QSet>

namespace brivon {

void SceneRenderer::paint(QPainter& painter, const QSizeF& size, const Scene& scene, const VideoPlayers& players,
                          bool transparent) {
    painter.save();
    const QRectF area(QPointF(0, 0), size);
    painter.setClipRect(area, Qt::IntersectClip);
    if (!transparent) painter.fillRect(area, Qt::black);
    QSet<QString> present;
    for (const QuadMappingPtr& layer : scene.mappings) {
        present.insert(layer->id);
        std::shared_ptr<QuadRenderer>& renderer = layers_[layer->id];
        if (!renderer) renderer = std::make_shared<QuadRenderer>(context_);
        try {
            renderer->paint(painter, *layer, size, scene.transition, players);
        } catch (...) {
            painter.restore();
            throw;
        }
    }
    for (auto it = layers_.begin(); it != layers_.end();) it = present.contains(it.key()) ? std::next(it) : layers_.erase(it);
    painter.restore();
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
    return layers_.value(id).get();
}

}  // namespace brivon
