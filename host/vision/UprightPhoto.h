#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace brivon::host {

// Reads the first picture of a photo file as it is meant to be seen: its orientation tag (1 to 8;
// any other value counts as upright) applied, scaled down to a working size. Only regular files
// are opened, and photos above maxPixels are refused before they are decoded.
class UprightPhoto {
public:
    static constexpr qint64 maxPixels = 100'000'000;

    // None when the file is missing, no regular file, no picture, too large or undecodable.
    // `longestSide` bounds the picture's longer side; smaller photos keep their size.
    static std::optional<QImage> read(const QString& path, int longestSide);
};

}  // namespace brivon::host
