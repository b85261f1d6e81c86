/*
 * Decodes camera pictures from memory, bounding both the declared size and the memory the decoder
 * may take.
 */
#include "CameraJpegDecode.h"

#include <QBuffer>
#include <QImageReader>

namespace brivon {

QImage decodeCameraJpeg(const QByteArray& bytes, qint64 maxPixels) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > maxPixels) return {};
    // The limit is in megabytes at four bytes a pixel: 100,000,000 pixels give 381 + 1. The extra
    // one also avoids 0, which would switch the limit off.
    reader.setAllocationLimit(int(maxPixels * 4 / (1024 * 1024)) + 1);
    return reader.read();
}

}  // namespace brivon
