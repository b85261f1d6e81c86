/*
 * Decodes a picture no wider than asked, choosing the route by its bytes rather than its file
 * name. HEIF is decoded whole and then shrunk, while other formats let Qt's reader scale during
 * decoding. A file that cannot be opened gives a null image.
 */
#include "ScaledImage.h"

#include "ImageDecoder.h"
#include "media/RegularFile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <algorithm>

namespace brivon {

QImage ScaledImage::fromFile(const QString& file, int width) {
    const std::unique_ptr<QFile> in = fileops::openRegularFileOrNull(file);
    if (!in) return {};
    return fromBytes(in->readAll(), width);
}

QImage ScaledImage::fromBytes(const QByteArray& bytes, int width) {
    if (ImageDecoder::isHeif(bytes)) {
        const QImage full = ImageDecoder::decode(bytes);
        return full.isNull() || full.width() <= width ? full : full.scaledToWidth(width, Qt::SmoothTransformation);
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (size.isValid() && size.width() > width) {
        // The stored size is before the orientation; a quarter turn swaps the sides.
        const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        const int across = turned ? size.height() : size.width();
        if (across > width) {
            const double factor = double(width) / across;
            // The reader scales before it turns, so the size is given in stored orientation. For
            // width 400, a turned 4000 × 3000 picture has factor 400 / 3000, is scaled to 533 ×
            // 400 and comes out 400 × 533. The minimum of 1 keeps a very thin picture from
            // rounding to an empty size.
            reader.setScaledSize(QSize(std::max(1, qRound(size.width() * factor)), std::max(1, qRound(size.height() * factor))));
        }
    }
    return reader.read();
}

}  // namespace brivon
