#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace brivon {

// Pictures decoded at a given width (height in proportion, never enlarged), for tiles and posters:
// through the image plugins with the camera's orientation, HEIF/HEIC through libheif. A null image
// when the bytes are no picture. Safe on any thread.
class ScaledImage {
public:
    static QImage fromFile(const QString& file, int width);
    static QImage fromBytes(const QByteArray& bytes, int width);
};

}  // namespace brivon
