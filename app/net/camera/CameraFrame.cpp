/*
 * Turns a raw camera frame into a small JPEG for live viewing. The encoder picks a sampling step
 * from the width, checks that each plane it uses reaches the last byte it will read, converts the
 * sampled pixels to RGB and compresses them. BGRA and planar YUV frames take separate branches
 * that fill the same kind of picture. The asynchronous form runs the same function on a pool
 * thread with a frame of its own.
 */
#include "CameraFrame.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace brivon {

namespace {

constexpr int previewWidth = 640;
constexpr int previewQuality = 60;

inline uchar clampByte(double value) {
    return static_cast<uchar>(std::clamp(std::round(value), 0.0, 255.0));
}

// Offsets grow with row and column, so checking the last sampled byte once covers the whole loop.
bool planeHolds(const QByteArray& plane, qsizetype lastByte) {
    return lastByte < plane.size();
}

}  // namespace

QByteArray jpegBytes(const QImage& picture, int quality) {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(picture)) return {};
    return jpeg;
}

std::optional<CameraJpeg> encodePreview(const CameraFrame& frame) {
    if (frame.width <= 0 || frame.height <= 0 || frame.planes.empty() || frame.rowStrides.empty()) return std::nullopt;
    // Division rounded up: a width of 1920 gives 2559 / 640 = 3 and a 640 pixel preview, while
    // 1000 gives 1639 / 640 = 2 and a 500 pixel one.
    const int step = std::clamp((frame.width + previewWidth - 1) / previewWidth, 1, 8);
    const int w = frame.width / step;
    const int h = frame.height / step;
    if (w <= 0 || h <= 0) return std::nullopt;
    QImage picture(w, h, QImage::Format_RGB888);

    if (frame.bgra) {
        const QByteArray& plane = frame.planes[0];
        const qsizetype stride = frame.rowStrides[0];
        // The + 3 reaches the fourth byte of the last sampled pixel. For 1280x720 with a stride of
        // 5120 the step is 2 and the last byte 718 * 5120 + 1278 * 4 + 3 = 3681275, within the
        // plane's 3686400.
        if (!planeHolds(plane, qsizetype(step) * (h - 1) * stride + qsizetype(step) * (w - 1) * 4 + 3)) return std::nullopt;
        const auto* bytes = reinterpret_cast<const uchar*>(plane.constData());
        for (int y = 0; y < h; ++y) {
            uchar* out = picture.scanLine(y);
            const uchar* row = bytes + qsizetype(step) * y * stride;
            for (int x = 0; x < w; ++x) {
                const uchar* px = row + qsizetype(step) * x * 4;
                // BGRA stores blue first and RGB888 red first, so the outer channels swap; alpha
                // is dropped.
                out[3 * x] = px[2];
                out[3 * x + 1] = px[1];
                out[3 * x + 2] = px[0];
            }
        }
    } else {
        if (frame.planes.size() < 3 || frame.rowStrides.size() < 3) return std::nullopt;
        const qsizetype yStride = frame.rowStrides[0];
        const qsizetype cStride = frame.rowStrides[1];
        // A missing or non-positive pixel stride counts as 1, tightly packed chroma; 2 would skip
        // every other byte.
        const qsizetype cPixel = frame.pixelStrides.size() > 1 ? std::max(frame.pixelStrides[1], 1) : 1;
        const qsizetype lastY = qsizetype(step) * (h - 1) * yStride + qsizetype(step) * (w - 1);
        // Chroma has half the resolution both ways, so full-size coordinates are halved after the
        // step is applied: with step 3, x = 5 reads luma column 15 and chroma column 7.
        const qsizetype lastC = cStride * ((step * (h - 1)) / 2) + cPixel * ((step * (w - 1)) / 2);
        if (!planeHolds(frame.planes[0], lastY) || !planeHolds(frame.planes[1], lastC) || !planeHolds(frame.planes[2], lastC))
            return std::nullopt;
        const auto* yPlane = reinterpret_cast<const uchar*>(frame.planes[0].constData());
        const auto* uPlane = reinterpret_cast<const uchar*>(frame.planes[1].constData());
        const auto* vPlane = reinterpret_cast<const uchar*>(frame.planes[2].constData());
        for (int y = 0; y < h; ++y) {
            uchar* out = picture.scanLine(y);
            const uchar* yRow = yPlane + qsizetype(step) * y * yStride;
            const qsizetype cRow = cStride * ((step * y) / 2);
            for (int x = 0; x < w; ++x) {
                const double luma = yRow[qsizetype(step) * x];
                const qsizetype c = cRow + cPixel * ((step * x) / 2);
                const double u = double(uPlane[c]) - 128.0;
                const double v = double(vPlane[c]) - 128.0;
                // Chroma is centred on 128, and the sums can leave the byte range: luma 255 with v
                // = 100 gives 395.2, which is clamped to 255 instead of wrapping.
                out[3 * x] = clampByte(luma + 1.402 * v);
                out[3 * x + 1] = clampByte(luma - 0.344136 * u - 0.714136 * v);
                out[3 * x + 2] = clampByte(luma + 1.772 * u);
            }
        }
    }

    QByteArray jpeg = jpegBytes(picture, previewQuality);
    if (jpeg.isEmpty()) return std::nullopt;
    return CameraJpeg{.jpeg = std::move(jpeg), .w = w, .h = h};
}

QFuture<std::optional<CameraJpeg>> encodeCameraPreview(CameraFrame frame) {
    return QtConcurrent::run([frame = std::move(frame)] { return encodePreview(frame); });
}

}  // namespace brivon
