#pragma once

#include "MakeMedia.h"

#include <QImage>
#include <QString>

#include <cmath>

namespace brivon::testing {

// A video whose frames show their own number n, stored losslessly (32 × 16): n mod 90 in steps of
// two luma levels on the left half, n div 90 in steps of 100 on the right.
inline void makeNumberedVideo(const QString& file, int fps, double seconds) {
    makeMedia(file, {"-f", "lavfi", "-i",
                     QStringLiteral("nullsrc=s=32x16:r=%1:d=%2,geq=lum='if(lt(X,16),16+2*mod(N,90),16+100*floor(N/90))'"
                                    ":cb=128:cr=128")
                         .arg(fps)
                         .arg(seconds),
                     "-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p"});
}

// The number a picture of the video shows, read at a point of each half.
inline int frameNumberOf(const QImage& picture, QPoint left, QPoint right) {
    const double level = 255.0 / 219.0;
    return static_cast<int>(std::lround(qGray(picture.pixel(left)) / level / 2) +
                            90 * std::lround(qGray(picture.pixel(right)) / level / 100));
}

// The number of a picture of the video at its own size.
inline int frameNumberOf(const QImage& picture) {
    return frameNumberOf(picture, QPoint(8, 8), QPoint(24, 8));
}

}  // namespace brivon::testing
