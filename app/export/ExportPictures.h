#pragma once

#include "model/Duration.h"
#include "model/Scene.h"

#include <QFuture>
#include <QStringList>

namespace brivon {

class RenderContext;

// The media paths of the pictures (image files, library images) that the scene's visible layers
// may show from `from` until before `to`, each once in scene order: each layer's own paint and
// the paints of its clips that overlap the span.
QStringList picturesBetween(const Scene& scene, Duration from, Duration to);

// Has the context's image cache load those pictures; finishes once each one that was loading has
// loaded or failed. A path that does not resolve is left to the drawing, which shows it missing.
QFuture<void> loadPicturesBetween(RenderContext& context, const Scene& scene, Duration from, Duration to);

}  // namespace brivon
