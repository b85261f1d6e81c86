#pragma once

#include <QByteArray>
#include <QImage>

namespace brivon {

// Still pictures decoded by their content, not their name: what the image plugins read (JPEG,
// PNG, WebP, …) with the camera's orientation applied, and HEIF/HEIC through libheif. A null
// image when the bytes are no picture it can read.
class ImageDecoder {
public:
    static QImage decode(const QByteArray& bytes);
    static bool isHeif(const QByteArray& bytes);

private:
    static QImage decodeHeif(const QByteArray& bytes);
};

}  // namespace brivon
