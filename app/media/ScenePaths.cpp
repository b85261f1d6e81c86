/*
 * Lists and rewrites the media paths held by a scene's paints, audio clips and reference photos.
 * Rewriting copies only the objects on the way to a changed path and reuses the pointers of the
 * rest, so an unchanged scene comes back as the same pointer. A library paint's path is listed but
 * cannot be rewritten, so the two walks do not cover the same paints.
 */
#include "ScenePaths.h"

#include "model/LibraryPaint.h"

namespace brivon {

namespace {

// None for a missing paint and for kinds of paint other than these three.
std::optional<QString> paintPath(const PaintSourcePtr& paint) {
    if (!paint) return std::nullopt;
    if (const auto* image = paint->as<ImagePaint>()) return image->path;
    if (const auto* video = paint->as<VideoPaint>()) return video->path;
    if (const auto* library = paint->as<LibraryPaint>()) return library->path();
    return std::nullopt;
}

using Rewrite = std::function<std::optional<QString>(const QString&)>;

// Only image and video paints hold a path; a library paint's path follows from its id.
PaintSourcePtr rewritePaint(const PaintSourcePtr& paint, const Rewrite& rewrite) {
    // A null result means "keep the paint you have". It also covers a rewrite that answers the
    // same path, so that no equal copy marks the scene as changed.
    if (!paint) return nullptr;
    if (const auto* image = paint->as<ImagePaint>())
        if (auto next = rewrite(image->path); next && *next != image->path) return ImagePaint::make(*next);
    if (const auto* video = paint->as<VideoPaint>())
        if (auto next = rewrite(video->path); next && *next != video->path) return VideoPaint::make(*next);
    return nullptr;
}

}  // namespace

QStringList mediaPathsOf(const Scene& scene) {
    QStringList paths;
    auto add = [&paths](const std::optional<QString>& path) {
        // The first use fixes the position: a file used by a layer and again by an audio clip is
        // listed once, at the layer's place.
        if (path && !paths.contains(*path)) paths.append(*path);
    };
    for (const QuadMappingPtr& layer : scene.mappings) {
        add(paintPath(layer->paint));
        for (const ClipPtr& clip : layer->clips) add(paintPath(clip->paint));
    }
    for (const AudioTrackPtr& track : scene.audioTracks)
        for (const AudioClipPtr& clip : track->clips) add(clip->path);
    for (const OutputDefPtr& output : scene.outputs)
        if (output->reference) add(output->reference->path);
    return paths;
}

ScenePtr withMediaPaths(const ScenePtr& scene, const Rewrite& rewrite) {
    bool changed = false;

    std::vector<QuadMappingPtr> layers;
    for (const QuadMappingPtr& layer : scene->mappings) {
        QuadMapping::Changes changes;
        changes.paint = rewritePaint(layer->paint, rewrite);
        std::vector<ClipPtr> clips;
        bool clipsChanged = false;
        for (const ClipPtr& clip : layer->clips) {
            if (PaintSourcePtr paint = rewritePaint(clip->paint, rewrite)) {
                clips.push_back(clip->copyWith({.paint = paint}));
                clipsChanged = true;
            } else {
                clips.push_back(clip);
            }
        }
        // The list replaces the layer's clips whole, so it holds the unchanged ones too, in their
        // old order. It is set only when a clip changed, since the test below reads a set list as
        // a change.
        if (clipsChanged) changes.clips = std::move(clips);
        if (changes.paint || changes.clips) {
            layers.push_back(layer->copyWith(changes));
            changed = true;
        } else {
            layers.push_back(layer);
        }
    }

    std::vector<AudioTrackPtr> tracks;
    for (const AudioTrackPtr& track : scene->audioTracks) {
        std::vector<AudioClipPtr> clips;
        bool trackChanged = false;
        for (const AudioClipPtr& clip : track->clips) {
            if (auto next = rewrite(clip->path); next && *next != clip->path) {
                // Copying the clip first keeps its other fields; only the path differs in the new
                // one.
                AudioClip copy = *clip;
                copy.path = *next;
                clips.push_back(AudioClip::make(std::move(copy)));
                trackChanged = true;
            } else {
                clips.push_back(clip);
            }
        }
        tracks.push_back(trackChanged ? track->copyWith({.clips = std::move(clips)}) : track);
        changed = changed || trackChanged;
    }

    std::vector<OutputDefPtr> outputs;
    for (const OutputDefPtr& output : scene->outputs) {
        std::optional<QString> next;
        if (output->reference) next = rewrite(output->reference->path);
        if (next && *next != output->reference->path) {
            ReferencePhoto photo = *output->reference;
            photo.path = *next;
            outputs.push_back(output->copyWith({.reference = photo}));
            changed = true;
        } else {
            outputs.push_back(output);
        }
    }

    // The lists built above are dropped here, and the caller can tell from the pointer that
    // nothing was rewritten.
    if (!changed) return scene;
    return scene->copyWith({.outputs = std::move(outputs), .mappings = std::move(layers), .audioTracks = std::move(tracks)});
}

std::optional<QString> replacePathPrefix(const QString& path, const QString& from, const QString& to) {
    if (path == from) return to;
    // The slash is added for the test only and stays in the part kept: with `from`
    // "projects/a/media" (16 characters) and `to` "projects/b/media", "projects/a/media/x" gives
    // "projects/b/media" + "/x". `from` must therefore come without a slash at its end.
    if (path.startsWith(from + u'/')) return to + path.mid(from.size());
    return std::nullopt;
}

ScenePtr withPathPrefix(const ScenePtr& scene, const QString& from, const QString& to) {
    return withMediaPaths(scene, [&](const QString& path) { return replacePathPrefix(path, from, to); });
}

}  // namespace brivon
