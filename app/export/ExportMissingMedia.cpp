/*
 * Finds the media an export cannot show and makes a scene that does without it. missingMedia tries
 * each path for real, down to decoding a picture, and withoutMedia later swaps the paints of the
 * listed paths for the none paint. Both identify a file by mediaPathOf, so the list from the first
 * matches the paints seen by the second.
 */
#include "ExportMissingMedia.h"

#include "media/MediaStore.h"
#include "media/RegularFile.h"
#include "model/PaintSource.h"
#include "render/ImageDecoder.h"
#include "render/video/VideoDecoder.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace brivon {

QString mediaPathOf(const PaintSource& paint) {
    if (const auto* image = paint.as<ImagePaint>()) return image->path;
    if (const auto* video = paint.as<VideoPaint>()) return video->path;
    if (const auto* asset = paint.as<AssetVideoPaint>()) return asset->asset;
    return {};
}

namespace {

// Whether the file gives a picture: an image that decodes, a video whose first picture decodes.
bool givesPicture(const QString& file, const PaintSource& paint) {
    // An image is read and decoded whole, since a file can exist and open and still hold no usable
    // picture.
    if (paint.as<ImagePaint>()) {
        const std::unique_ptr<QFile> image = fileops::openRegularFileOrNull(file);
        return image && !ImageDecoder::decode(image->readAll()).isNull();
    }
    try {
        const std::unique_ptr<VideoDecoder> video = VideoDecoder::open(QFile::encodeName(file).toStdString(), {});
        // The decoder may hand out other items before the first picture; these are skipped until a
        // picture or the end settles the answer.
        for (;;) {
            const VideoDecoder::Item item = video->next();
            if (item == VideoDecoder::Item::videoFrame) return true;
            if (item == VideoDecoder::Item::end) return false;
        }
    } catch (const DecodeError&) {
        // Only decoding errors count as no picture; another kind of exception goes on to the
        // caller.
        return false;
    }
}

}  // namespace

QStringList missingMedia(const Scene& scene, const MediaStore& store) {
    QStringList missing;
    QStringList readable;
    const auto check = [&](const PaintSourcePtr& paint) {
        if (!paint) return;
        const QString path = mediaPathOf(*paint);
        // Paints without a file are not missing. Remembering the readable paths too means a file
        // used by many clips is decoded only once.
        if (path.isEmpty() || missing.contains(path) || readable.contains(path)) return;
        const std::optional<QString> file = store.resolve(path);
        // The cheap checks come first, and each one guards the next: the file is dereferenced only
        // if it resolved, and decoded only if it is a readable regular file.
        const bool ok = file && QFileInfo(*file).isFile() && QFileInfo(*file).isReadable() && givesPicture(*file, *paint);
        (ok ? readable : missing) << path;
    };
    for (const QuadMappingPtr& layer : scene.mappings) {
        check(layer->paint);
        for (const ClipPtr& clip : layer->clips) check(clip->paint);
    }
    return missing;
}

ScenePtr withoutMedia(const ScenePtr& scene, const QStringList& files) {
    if (files.isEmpty()) return scene;
    // The list must hold no empty path, or every paint without a file would match it; missingMedia
    // never adds one.
    const auto shown = [&files](const PaintSourcePtr& paint) { return paint && files.contains(mediaPathOf(*paint)); };
    bool changed = false;
    std::vector<QuadMappingPtr> layers;
    layers.reserve(scene->mappings.size());
    for (const QuadMappingPtr& layer : scene->mappings) {
        const bool clipShows = std::any_of(layer->clips.begin(), layer->clips.end(), [&](const ClipPtr& c) { return shown(c->paint); });
        // Layers that show none of the files are shared with the old scene, not copied.
        if (!shown(layer->paint) && !clipShows) {
            layers.push_back(layer);
            continue;
        }
        changed = true;
        QuadMapping::Changes changes;
        if (shown(layer->paint)) changes.paint = NonePaint::instance();
        // The clip list is rebuilt whole and in the same order, with only the affected clips
        // replaced.
        if (clipShows) {
            std::vector<ClipPtr> clips;
            for (const ClipPtr& clip : layer->clips)
                clips.push_back(shown(clip->paint) ? clip->copyWith({.paint = NonePaint::instance()}) : clip);
            changes.clips = std::move(clips);
        }
        layers.push_back(layer->copyWith(changes));
    }
    if (!changed) return scene;
    return scene->copyWith({.mappings = std::move(layers)});
}

}  // namespace brivon
