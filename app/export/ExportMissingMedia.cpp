#include "ExportMissingMedia.h"

#include "media/MediaStore.h"
#include "model/PaintSource.h"

#include <QFileInfo>

#include <algorithm>

namespace brivon {

QString mediaPathOf(const PaintSource& paint) {
    if (const auto* image = paint.as<ImagePaint>()) return image->path;
    if (const auto* video = paint.as<VideoPaint>()) return video->path;
    if (const auto* asset = paint.as<AssetVideoPaint>()) return asset->asset;
    return {};
}

QStringList missingMedia(const Scene& scene, const MediaStore& store) {
    QStringList missing;
    const auto check = [&](const PaintSourcePtr& paint) {
        if (!paint) return;
        const QString path = mediaPathOf(*paint);
        if (path.isEmpty() || missing.contains(path)) return;
        const std::optional<QString> file = store.resolve(path);
        if (!file || !QFileInfo(*file).isFile() || !QFileInfo(*file).isReadable()) missing << path;
    };
    for (const QuadMappingPtr& layer : scene.mappings) {
        check(layer->paint);
        for (const ClipPtr& clip : layer->clips) check(clip->paint);
    }
    return missing;
}

ScenePtr withoutMedia(const ScenePtr& scene, const QStringList& files) {
    if (files.isEmpty()) return scene;
    std::vector<QuadMappingPtr> kept;
    kept.reserve(scene->mappings.size());
    for (const QuadMappingPtr& layer : scene->mappings)
        if (!layer->paint || !files.contains(mediaPathOf(*layer->paint))) kept.push_back(layer);
    if (kept.size() == scene->mappings.size()) return scene;
    return scene->copyWith({.mappings = std::move(kept)});
}

}  // namespace brivon
