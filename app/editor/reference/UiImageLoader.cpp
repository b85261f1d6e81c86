/*
 * Keeps a map from path to future, so a request made during a load and one made after it get the
 * same result.
 */
#include "UiImageLoader.h"

#include "media/RegularFile.h"
#include "render/ImageDecoder.h"

#include <QFile>
#include <QtConcurrent>

namespace brivon {

const state::Provider<std::shared_ptr<UiImageLoader>> uiImageLoaderProvider{
    "uiImageLoader", [](state::Ref&) { return std::make_shared<UiImageLoader>(); }};

QImage UiImageLoader::readImage(const QString& absolutePath) {
    const std::unique_ptr<QFile> file = fileops::openRegularFileOrNull(absolutePath);
    if (!file) return {};
    return ImageDecoder::decode(file->readAll());
}

QFuture<QImage> UiImageLoader::load(const QString& absolutePath) {
    if (const auto found = images_.constFind(absolutePath); found != images_.constEnd()) return *found;
    QFuture<QImage> future = QtConcurrent::run([absolutePath] { return readImage(absolutePath); });
    // Stored before the load has ended, which lets callers share it. The worker touches only its
    // copy of the path, never the map.
    images_.insert(absolutePath, future);
    return future;
}

}  // namespace brivon
