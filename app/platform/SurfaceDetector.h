#pragma once

#include "model/Homography.h"
#include "uiengine/Messenger.h"

#include <QFuture>
#include <QImage>
#include <QString>

#include <optional>
#include <vector>

namespace brivon {

class Analytics;

namespace state {
class Container;
}

// Rectangular surfaces in a photo, each four points normalised to the photo (y down) in the order
// top-left, top-right, bottom-right, bottom-left, the largest first. The host's detection on
// "app.brivon/vision" answers first; when it finds nothing, has no handler or answers an error,
// the photo's bright region, estimated here, is the one surface (or there is none).
class SurfaceDetector {
public:
    static inline const QString channelName = QStringLiteral("app.brivon/vision");
    // Width of the picture the bright region is estimated on.
    static constexpr int estimateWidth = 320;
    // Larger photos are decoded scaled down to this many pixels.
    static constexpr qint64 maxPhotoPixels = 48'000'000;
    static constexpr qint64 maxPhotoBytes = 256LL * 1024 * 1024;

    // Records "photo.detect". Fails with FileError when the estimate cannot read the photo file;
    // a file that is no picture gives no surface.
    static QFuture<std::vector<Quad>> detectRectangles(state::Container& container, const QString& photoPath);
    static QFuture<std::vector<Quad>> detectRectangles(const ui::Messenger& messenger, Analytics* analytics,
                                                       const QString& photoPath);

    // The corners of the bright pixels of a picture already at the estimate's size; none when
    // fewer than 1 % of its pixels are bright.
    static std::optional<Quad> brightRegionQuad(const QImage& image);
    // Reads and decodes the photo upright (its orientation tag applied), scaled by nearest pixels
    // to the estimate's width; FileError when the file cannot be read, a null picture when it is
    // no picture.
    static QImage estimatePicture(const QString& photoPath);

    // The host's surfaces that are four pairs of finite numbers; other entries are left out.
    static std::vector<Quad> surfacesOf(const ui::ChannelValue& answer);
};

}  // namespace brivon
