#pragma once

#include "model/Scene.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace brivon {

// The media paths a scene references, without repeats and as stored: for each layer bottom to
// top its image, video or library-item path, then its clips' paints' paths; then every audio
// clip's path; then each output's reference photo.
QStringList mediaPathsOf(const Scene& scene);

// The scene with every media path field (image and video paints of layers and clips, audio
// clips, reference photos) passed through `rewrite`; a field for which it answers none keeps its
// path. Nothing else in the scene is read or changed. The very same scene when no path changes.
ScenePtr withMediaPaths(const ScenePtr& scene, const std::function<std::optional<QString>(const QString&)>& rewrite);

// `path` with `from` replaced by `to` when `from` is the whole path or its leading whole segments;
// none otherwise ("projects/a/media/x" under "projects/a/media", never "projects/a/mediax").
std::optional<QString> replacePathPrefix(const QString& path, const QString& from, const QString& to);

// withMediaPaths with replacePathPrefix.
ScenePtr withPathPrefix(const ScenePtr& scene, const QString& from, const QString& to);

}  // namespace brivon
