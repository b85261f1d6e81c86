/*
 * Works on 8-bit masks and 32-bit premultiplied pictures: blurs, grows, multiplies, tints,
 * compares and crops them. OpenCV calls run on views laid straight over the QImage memory, so
 * their results need no copying back. The heavier hand-written loops go through forRowBands, which
 * spreads rows over the global thread pool. Rasters carry their position, and two of them are
 * lined up in shared coordinates before their pixels meet.
 */
#include "NativePixels.h"

#include <QtConcurrent>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace brivon::nativePixels {

namespace {

// The least work worth a band of its own; an image under twice this stays on the calling thread.
constexpr long long bandPixels = 256 * 256;

// The Mat is a view that owns nothing, so the image must outlive it. bits() detaches first, which
// keeps writes out of other images sharing the pixels.
cv::Mat matOf(QImage& image) {
    const int type = image.depth() == 8 ? CV_8UC1 : CV_8UC4;
    return cv::Mat(image.height(), image.width(), type, image.bits(), static_cast<std::size_t>(image.bytesPerLine()));
}

// For reading only.
cv::Mat constMatOf(const QImage& image) {
    const int type = image.depth() == 8 ? CV_8UC1 : CV_8UC4;
    // constBits does not detach; the cast is there only because the Mat constructor takes a plain
    // pointer.
    return cv::Mat(image.height(), image.width(), type, const_cast<uchar*>(image.constBits()),
                   static_cast<std::size_t>(image.bytesPerLine()));
}

// x · m / 255, rounded.
inline uchar scale(uint x, uint m) {
    // Divides by 255 with shifts alone: 200 · 128 gives 25728, plus 100 is 25828, and shifted down
    // 100. With m = 255 x comes back unchanged.
    const uint t = x * m + 128;
    return static_cast<uchar>((t + (t >> 8)) >> 8);
}

}  // namespace

// Calls work with half-open row ranges [top, bottom) and returns once all are done. Ranges may run
// at the same time, so work must write only its own rows and must not detach an image inside.
void forRowBands(const QImage& image, const std::function<void(int, int)>& work) {
    const int height = image.height();
    const long long pixels = static_cast<long long>(image.width()) * height;
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    if (pixels < 2 * bandPixels || threads < 2 || height < 2) {
        work(0, height);
        return;
    }
    // 1280 × 720 pixels make 14 bands when the pool has at least four threads. Up to four bands
    // per thread let a quick thread take over more of them.
    const int count = static_cast<int>(std::clamp<long long>(pixels / bandPixels, 2, 4LL * threads));
    std::vector<std::pair<int, int>> bands;
    for (int i = 0; i < count; ++i) {
        // Each band's bottom is the next one's top, so no row is missed or done twice: 720 rows in
        // 14 bands start 0 to 51, 51 to 102.
        const int top = height * i / count;
        const int bottom = height * (i + 1) / count;
        if (bottom > top) bands.emplace_back(top, bottom);
    }
    QtConcurrent::blockingMap(bands, [&work](const std::pair<int, int>& band) { work(band.first, band.second); });
}

void gaussian(QImage& image, double sigma) {
    // Written as a negated comparison so that a NaN sigma also leaves the image alone.
    if (!(sigma >= 0.3) || image.isNull()) return;
    cv::Mat pixels = matOf(image);
    // A wide blur is worked out on a coarser grid: the kernel stays short and the result is as
    // smooth.
    constexpr double widest = 12;
    if (sigma <= widest) {
        // A zero size lets OpenCV derive the kernel from sigma; repeating the border pixels keeps
        // the edges from fading.
        cv::GaussianBlur(pixels, pixels, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
        return;
    }
    // Sigma 30 gives a factor of 2.5, so 1280 × 720 shrinks to 512 × 288 and is blurred there with
    // sigma 12.
    const double factor = sigma / widest;
    const cv::Size coarse(std::max(1, static_cast<int>(std::lround(image.width() / factor))),
                          std::max(1, static_cast<int>(std::lround(image.height() / factor))));
    cv::Mat small;
    cv::resize(pixels, small, coarse, 0, 0, cv::INTER_AREA);
    // Taken per axis from the rounded sizes, so that rounding does not make the blur uneven.
    const double sx = sigma * coarse.width / image.width();
    const double sy = sigma * coarse.height / image.height();
    cv::GaussianBlur(small, small, cv::Size(0, 0), sx, sy, cv::BORDER_REPLICATE);
    // The target already has this size and type, so OpenCV writes into the image's own memory
    // instead of allocating.
    cv::resize(small, pixels, pixels.size(), 0, 0, cv::INTER_LINEAR);
}

void morphology(QImage& grey, double radius, bool maximum) {
    // A radius under 0.5 rounds to nothing; 2.6 gives 3 and a disc 7 pixels across, odd so that it
    // has a centre.
    const int r = static_cast<int>(std::lround(radius));
    if (r < 1 || grey.isNull()) return;
    cv::Mat pixels = matOf(grey);
    const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * r + 1, 2 * r + 1));
    if (maximum)
        cv::dilate(pixels, pixels, disc, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    else
        cv::erode(pixels, pixels, disc, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
}

// Scales all four channels alike, as premultiplied pixels need; whatever lies outside the mask
// becomes transparent.
void multiply(NativeRaster& picture, const NativeRaster& mask) {
    QImage& image = picture.image;
    if (image.isNull()) return;
    const QRect overlap = picture.rect() & mask.rect();
    const int width = image.width();
    // Detached here, once: a picture sharing its pixels (a cached image drawn as it is) would
    // otherwise be copied by every band at once, and the mask land in copies thrown away.
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    forRowBands(image, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            auto* line = reinterpret_cast<uint*>(bits + y * stride);
            const int sy = y + picture.at.y();
            // QRect's bottom() is the last row inside. An empty overlap has its bottom above its
            // top, so every row is cleared.
            if (sy < overlap.top() || sy > overlap.bottom()) {
                std::fill(line, line + width, 0u);
                continue;
            }
            const uchar* m = mask.image.constScanLine(sy - mask.at.y());
            for (int x = 0; x < width; ++x) {
                const int sx = x + picture.at.x();
                if (sx < overlap.left() || sx > overlap.right()) {
                    line[x] = 0;
                    continue;
                }
                const uint g = m[sx - mask.at.x()];
                // Full and zero mask values are the common case inside and outside a shape and
                // skip the arithmetic.
                if (g == 255) continue;
                const uint p = line[x];
                if (g == 0 || p == 0) {
                    line[x] = 0;
                    continue;
                }
                line[x] = (uint(scale(p >> 24, g)) << 24) | (uint(scale((p >> 16) & 0xff, g)) << 16) |
                          (uint(scale((p >> 8) & 0xff, g)) << 8) | scale(p & 0xff, g);
            }
        }
    });
}

// The one-byte counterpart of multiply. It stays on the calling thread, so scanLine may detach on
// its first call without racing.
void multiplyGrey(NativeRaster& grey, const NativeRaster& mask) {
    QImage& image = grey.image;
    if (image.isNull()) return;
    const QRect overlap = grey.rect() & mask.rect();
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        const int sy = y + grey.at.y();
        if (sy < overlap.top() || sy > overlap.bottom()) {
            std::fill(line, line + width, uchar(0));
            continue;
        }
        const uchar* m = mask.image.constScanLine(sy - mask.at.y());
        for (int x = 0; x < width; ++x) {
            const int sx = x + grey.at.x();
            line[x] = sx < overlap.left() || sx > overlap.right() ? 0 : scale(line[x], m[sx - mask.at.x()]);
        }
    }
}

QImage colorize(const QImage& grey, const QColor& color) {
    QImage out(grey.size(), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return out;
    // The output format is premultiplied, so alpha goes into the colour before the grey scales it:
    // opaque red at grey 128 gives alpha 128 and red 128.
    const QRgb premultiplied = qPremultiply(color.rgba());
    const uint a = qAlpha(premultiplied), r = qRed(premultiplied), g = qGreen(premultiplied), b = qBlue(premultiplied);
    const int width = grey.width();
    // Fetched before the bands start, so that no band calls the detaching bits() itself.
    uchar* const bits = out.bits();
    const qsizetype stride = out.bytesPerLine();
    forRowBands(out, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            const uchar* m = grey.constScanLine(y);
            auto* line = reinterpret_cast<uint*>(bits + y * stride);
            for (int x = 0; x < width; ++x) {
                const uint v = m[x];
                line[x] = v == 0 ? 0u
                                 : (uint(scale(a, v)) << 24) | (uint(scale(r, v)) << 16) | (uint(scale(g, v)) << 8) |
                                       scale(b, v);
            }
        }
    });
    return out;
}

QImage difference(const QImage& a, const QImage& b) {
    QImage out(a.size(), QImage::Format_Grayscale8);
    cv::Mat result = matOf(out);
    // Both inputs must have the same size and channels. The result view already fits, so the
    // differences land in out.
    cv::absdiff(constMatOf(a), constMatOf(b), result);
    return out;
}

NativeRaster crop(const NativeRaster& raster, const QRect& rect) {
    const QImage::Format format = raster.image.format();
    NativeRaster out{QImage(rect.size(), format), rect.topLeft()};
    if (out.image.isNull()) return out;
    // Parts of rect beyond the raster keep this zero: black in a mask, transparent in a picture.
    out.image.fill(0);
    const QRect overlap = rect & raster.rect();
    if (overlap.isEmpty()) return out;
    const int bytes = raster.image.depth() / 8;
    // Offsets are counted from each image's own left edge: a raster at x = 10 cropped from x = 15
    // is read from its fifth pixel on, 20 bytes in at 32 bits.
    for (int y = overlap.top(); y <= overlap.bottom(); ++y)
        std::copy_n(raster.image.constScanLine(y - raster.at.y()) + (overlap.left() - raster.at.x()) * bytes,
                    overlap.width() * bytes, out.image.scanLine(y - rect.top()) + (overlap.left() - rect.left()) * bytes);
    return out;
}

}  // namespace brivon::nativePixels
