/*
 * Gets the pictures of a time span into the image cache ahead of drawing. picturesBetween collects
 * the media paths, and loadPicturesBetween resolves them to files and hands the cache the whole
 * list in one call.
 */
#include "ExportPictures.h"

#include "model/LibraryPaint.h"
#include "render/RenderContext.h"

#include <QDebug>

namespace brivon {

QStringList picturesBetween(const Scene& scene, Duration from, Duration to) {
    QStringList paths;
    const auto add = [&paths](const PaintSourcePtr& paint) {
        if (!paint) return;
        // A library paint is looked through to the paint it stands for, so a library image counts
        // like a plain one.
        const PaintSourcePtr shown = paint->as<LibraryPaint>() ? paint->as<LibraryPaint>()->resolved() : paint;
        const auto* image = shown->as<ImagePaint>();
        if (image && !paths.contains(image->path)) paths << image->path;
    };
    for (const QuadMappingPtr& layer : scene.mappings) {
        if (!layer->visible) continue;
        add(layer->paint);
        // Both ends are half-open: a clip from 2 s to 4 s counts for a span of 3 s to 5 s, but not
        // for one of 4 s to 6 s.
        for (const ClipPtr& clip : layer->clips)
            if (clip->start < to && from < clip->end()) add(clip->paint);
    }
    return paths;
}

QFuture<void> loadPicturesBetween(RenderContext& context, const Scene& scene, Duration from, Duration to) {
    QStringList files;
    for (const QString& path : picturesBetween(scene, from, to)) {
        // Caught per path, so one that throws is logged and the others still load.
        try {
            if (const std::optional<QString> file = context.resolve(path)) files << *file;
        } catch (const std::exception& error) {
            qWarning().noquote() << "[export] imagem não carregada antes:" << path << error.what();
        }
    }
    return context.images().whenLoaded(files);
}

}  // namespace brivon
