/*
 * Holds the reference photo and decides which picture stands for it at the moment. setPhoto()
 * starts a load when the path changes, the loaded still is kept for painter(), and painter()
 * prefers a live frame. The changed() signal tells the owner to draw again.
 */
#include "ReferenceLayer.h"

#include "LiveReference.h"
#include "ReferenceFile.h"
#include "UiImageLoader.h"
#include "net/CameraLink.h"
#include "state/Container.h"

namespace brivon {

ReferenceLayer::ReferenceLayer(state::Container& container, QObject* parent) : QObject(parent), container_(container) {
    liveSubscription_ = container_.listen(liveReferenceProvider, [this](bool) { emit changed(); });
    frames_ = connect(container_.read(cameraLinkProvider).get(), &CameraLink::changed, this, [this] {
        if (container_.read(liveReferenceProvider)) emit changed();
    });
}

ReferenceLayer::~ReferenceLayer() {
    disconnect(frames_);
}

void ReferenceLayer::setPhoto(const std::optional<ReferencePhoto>& photo) {
    // A new opacity or quad for the same path keeps the loaded still; such a change emits no
    // changed() from here.
    const bool samePath = photo && photo_ && photo->path == photo_->path;
    photo_ = photo;
    if (!samePath) load();
}

void ReferenceLayer::load() {
    // The old still goes first, so it is not drawn with the new photo's quad while the load runs.
    still_ = {};
    loadedPath_.clear();
    if (!photo_) return;
    const std::optional<QString> absolute = referenceFile(container_, photo_->path);
    if (!absolute) return;
    const QString path = photo_->path;
    QFuture<QImage> future = container_.read(uiImageLoaderProvider)->load(*absolute);
    const auto take = [this, path](const QImage& image) {
        // A photo replaced while its file loaded is not drawn.
        if (!photo_ || photo_->path != path) return;
        still_ = image;
        loadedPath_ = path;
        if (!image.isNull()) emit changed();
    };
    // A load that is already finished is taken at once, without waiting for the event loop.
    if (future.isFinished()) {
        take(future.result());
        return;
    }
    // With this layer as context, the continuation runs in its thread and is dropped if the layer
    // is destroyed first.
    future.then(this, [take](const QImage& image) { take(image); });
}

std::optional<ReferencePainter> ReferenceLayer::painter() const {
    if (!photo_) return std::nullopt;
    if (container_.read(liveReferenceProvider)) {
        const std::shared_ptr<CameraLink> link = container_.read(cameraLinkProvider);
        // The frame count serves as the repaint key; a null frame falls through to the still.
        if (QImage frame = link->frame(); !frame.isNull())
            return ReferencePainter(std::move(frame), *photo_, link->frameCount());
    }
    if (still_.isNull()) return std::nullopt;
    return ReferencePainter(still_, *photo_, 0);
}

bool ReferenceLayer::paint(QPainter& painter, const QSizeF& box) const {
    const std::optional<ReferencePainter> picture = this->painter();
    return picture && picture->paint(painter, box);
}

}  // namespace brivon
