#pragma once

#include <QByteArray>
#include <QFuture>

class QImage;

#include <optional>
#include <vector>

namespace brivon {

// One raw camera frame as it crosses to the encoding worker; a copy that shares nothing.
struct CameraFrame {
    int width = 0;
    int height = 0;
    // Each plane's bytes, in the camera's plane order.
    std::vector<QByteArray> planes;
    std::vector<int> rowStrides;
    // 1 where the camera gives none.
    std::vector<int> pixelStrides;
    // 32-bit BGRA in plane 0; otherwise YUV 4:2:0 in three planes.
    bool bgra = false;
};

// A JPEG picture with its size.
struct CameraJpeg {
    QByteArray jpeg;
    int w = 0;
    int h = 0;
};

// The picture as JPEG of that quality (0..100); empty when it cannot be encoded.
QByteArray jpegBytes(const QImage& picture, int quality);

// The live preview: at most 640 pixels wide, every step-th pixel (step = ceil(width / 640) in
// 1..8), as a JPEG of quality 60. None for a frame whose planes do not fit.
std::optional<CameraJpeg> encodePreview(const CameraFrame& frame);
// The same on a worker thread.
QFuture<std::optional<CameraJpeg>> encodeCameraPreview(CameraFrame frame);

}  // namespace brivon
