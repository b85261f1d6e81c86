/*
 * Turns layer masks into coverage images and keeps the latest ones for reuse. A lookup builds a
 * text key from the mask's content, so two equal masks share one image and a changed mask finds no
 * old one. The entries stand in a vector in order of use, and both a hit and a new image go to its
 * end, which leaves the least recently used entry at the front to be dropped.
 */
#include "MaskImages.h"

#include "BlurredRaster.h"
#include "ImageFilters.h"
#include "model/DesignSurface.h"
#include "model/LayerMask.h"
#include "model/SceneJsonWriter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace brivon {

QString MaskImages::keyOf(const LayerMask& mask) {
    return QString::fromUtf8(encodeJson(toJson(mask), JsonStyle::compact, NonFinite::asNull)) +
           QStringLiteral("@%1x%2").arg(designWidth, 0, 'f', 1).arg(designHeight, 0, 'f', 1);
}

MaskImages::Image MaskImages::get(const LayerMask& mask) {
    const QString key = keyOf(mask);
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
    if (found != entries_.end()) {
        // The entry is moved out before the erase, which destroys the element and invalidates the
        // iterator.
        auto entry = std::move(*found);
        entries_.erase(found);
        entries_.push_back(std::move(entry));
        return entries_.back().second;
    }
    entries_.emplace_back(key, std::make_shared<const QImage>(render(mask)));
    Image image = entries_.back().second;
    // The new entry stands at the back, so the ninth image pushes out the oldest and not itself.
    if (entries_.size() > capacity) entries_.erase(entries_.begin());
    return image;
}

QImage MaskImages::render(const LayerMask& mask) {
    // A negative feather counts as none, which makes sigma zero.
    const double feather = std::max(mask.feather, 0.0);
    QPainterPath path = mask.path();
    // The filled area reaches 2 × feather, that is four sigma, past the surface, so the blur of
    // its outer edge does not fade the picture's borders. A feather of 10 gives sigma 5 and a
    // margin of 20.
    if (mask.inverted)
        path = outsideOf(
            path, QRectF(0, 0, designWidth, designHeight).adjusted(-2 * feather, -2 * feather, 2 * feather, 2 * feather));
    const QRectF surface(0, 0, designWidth, designHeight);
    const BlurredRaster raster =
        BlurredRaster::render({.path = path, .color = Qt::white, .sigma = feather / 2}, 1.0, surface);
    QImage image(static_cast<int>(designWidth), static_cast<int>(designHeight), QImage::Format_Alpha8);
    // A new QImage holds arbitrary bytes. If the raster is null, the zeros remain as the mask and
    // hide everything.
    image.fill(0);
    if (!raster.isNull()) {
        QPainter p(&image);
        raster.draw(p);
    }
    return image;
}

// Leaves the order of use alone, unlike get.
bool MaskImages::contains(const QString& key) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
}

std::vector<QString> MaskImages::keys() const {
    std::vector<QString> result;
    for (const auto& e : entries_) result.push_back(e.first);
    return result;
}

}  // namespace brivon
