#pragma once

#include <QByteArray>
#include <QImage>

namespace brivon {

// The picture when the bytes decode as a JPEG of at most `maxPixels` pixels; else a null image.
// The size is read from the header first, so an oversized picture is never allocated.
QImage decodeCameraJpeg(const QByteArray& bytes, qint64 maxPixels);

}  // namespace brivon
