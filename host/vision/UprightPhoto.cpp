#include "UprightPhoto.h"

#include "media/RegularFile.h"

#include <QFile>
#include <QImageReader>

#include <cmath>

namespace brivon::host {

namespace {

// Decoding buffers of a photo at the pixel cap, in megabytes; most decoders stay far below it.
constexpr int photoAllocationLimit = 512;

}  // namespace

std::optional<QImage> UprightPhoto::read(const QString& path, int longestSide) {
    // A pipe or a device would keep the reader waiting; only plain files are photos.
    const std::unique_ptr<QFile> file = fileops::openRegularFileOrNull(path);
    if (!file) return std::nullopt;
    QImageReader reader(file.get(), fileops::imageFormatOf(path));
    reader.setAllocationLimit(photoAllocationLimit);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty()) return std::nullopt;
    if (static_cast<qint64>(stored.width()) * stored.height() > maxPixels) return std::nullopt;
    const int longer = std::max(stored.width(), stored.height());
    if (longestSide > 0 && longer > longestSide) {
        const double scale = static_cast<double>(longestSide) / longer;
        reader.setScaledSize(QSize(std::max(1, static_cast<int>(std::lround(stored.width() * scale))),
                                   std::max(1, static_cast<int>(std::lround(stored.height() * scale)))));
    }
    reader.setAutoTransform(true);
    QImage picture = reader.read();
    if (picture.isNull()) return std::nullopt;
    return picture;
}

}  // namespace brivon::host
