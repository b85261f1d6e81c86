#pragma once

#include "model/Scene.h"

#include <QString>
#include <QStringList>

namespace brivon {

class MediaStore;
class PaintSource;

// The file a paint shows: an image's or a video's media path, an asset video's name; empty for
// paints without a file.
QString mediaPathOf(const PaintSource& paint);

// The media files of the scene's layers and clips that cannot be read: paths that name no file
// the media store allows, a file that is gone or unreadable, an image that does not decode, a
// video without a first picture that decodes. Each once, in layer order.
QStringList missingMedia(const Scene& scene, const MediaStore& store);

// The scene with nothing shown where a layer or clip shows one of the files (its paint made the
// none paint); the scene itself when none does.
ScenePtr withoutMedia(const ScenePtr& scene, const QStringList& files);

}  // namespace brivon
