/*
 * Finds the surfaces in a photo by asking the host first and falling back on the photo's
 * brightness. detectRectangles sends the path over the channel and filters the answer with
 * surfacesOf; when nothing usable comes back, a pool thread reads and shrinks the photo in
 * estimatePicture and takes one quad from brightRegionQuad. Both ways end in the same promise, so
 * the caller sees one future whichever path ran.
 */
#include "SurfaceDetector.h"

#include "HostMessenger.h"
#include "analytics/Analytics.h"
#include "media/FileOps.h"
#include "render/ImageDecoder.h"
#include "state/Container.h"
#include "uiengine/MethodChannel.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QPromise>
#include <QThreadPool>

#include <cmath>
#include <limits>

namespace brivon {

namespace {

// Levels run from 0 to 1, so a threshold above 1 would let no pixel pass; this cap keeps white
// pixels bright in a mostly white photo.
constexpr double maxBrightThreshold = 0.95;
constexpr double minBrightShare = 0.01;

// Reads x and y from the first two items and ignores further ones; a missing number, NaN or
// infinity gives no point.
std::optional<QPointF> pointOf(const ui::ChannelValue& pair) {
    const auto& items = pair.list();
    if (items.size() < 2) return std::nullopt;
    const auto x = items[0].asDouble();
    const auto y = items[1].asDouble();
    if (!x || !y || !std::isfinite(*x) || !std::isfinite(*y)) return std::nullopt;
    return QPointF(*x, *y);
}

// Decodes under the pixel cap: a larger picture comes out scaled down, keeping its shape.
QImage decodeCapped(const QByteArray& bytes) {
    if (ImageDecoder::isHeif(bytes)) return ImageDecoder::decode(bytes);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    const qint64 pixels = qint64(size.width()) * size.height();
    if (size.isValid() && pixels > SurfaceDetector::maxPhotoPixels) {
        // The root turns a ratio of areas into one of sides. A photo of 12000 x 8000 has
        // 96,000,000 pixels, so the factor is about 0.707 and it decodes at 8485 x 5656, just
        // under the cap.
        const double factor = std::sqrt(double(SurfaceDetector::maxPhotoPixels) / double(pixels));
        reader.setScaledSize(QSize(std::max(1, int(size.width() * factor)), std::max(1, int(size.height() * factor))));
    }
    return reader.read();
}

}  // namespace

// One bad point drops its whole entry, while the entries around it are kept. The points stay in
// the order the host gave them.
std::vector<Quad> SurfaceDetector::surfacesOf(const ui::ChannelValue& answer) {
    std::vector<Quad> surfaces;
    for (const ui::ChannelValue& entry : answer.list()) {
        const auto& pairs = entry.list();
        if (pairs.size() != 4) continue;
        Quad quad;
        bool complete = true;
        for (std::size_t i = 0; i < 4 && complete; ++i) {
            const auto point = pointOf(pairs[i]);
            complete = point.has_value();
            if (complete) quad[i] = *point;
        }
        if (complete) surfaces.push_back(quad);
    }
    return surfaces;
}

QFuture<std::vector<Quad>> SurfaceDetector::detectRectangles(state::Container& container, const QString& photoPath) {
    // The raw analytics pointer is enough: the overload uses it before returning and no lambda
    // keeps it.
    return detectRectangles(container.read(hostMessengerProvider), container.read(analyticsProvider).get(), photoPath);
}

QFuture<std::vector<Quad>> SurfaceDetector::detectRectangles(const ui::Messenger& messenger, Analytics* analytics,
                                                             const QString& photoPath) {
    if (analytics) analytics->track(QStringLiteral("photo.detect"));
    // QPromise can only be moved, while settle is copied into the reply's lambda, so the promise
    // is shared.
    auto promise = std::make_shared<QPromise<std::vector<Quad>>>();
    promise->start();
    QFuture<std::vector<Quad>> future = promise->future();
    // The host's surfaces when it gave any; otherwise the estimate, off the UI thread.
    const auto settle = [promise, photoPath](std::vector<Quad> found) {
        if (!found.empty()) {
            promise->addResult(std::move(found));
            promise->finish();
            return;
        }
        // Only the promise and the path travel to the pool, so the estimate does not depend on the
        // messenger still being there.
        QThreadPool::globalInstance()->start([promise, photoPath] {
            try {
                const std::optional<Quad> estimate = brightRegionQuad(estimatePicture(photoPath));
                promise->addResult(estimate ? std::vector<Quad>{*estimate} : std::vector<Quad>{});
            } catch (...) {
                // The error is stored in the future, since an exception must not leave a pool
                // thread.
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
    };
    // Without a host there is no one to ask.
    if (!messenger.isConnected()) {
        settle({});
        return future;
    }
    const ui::MethodChannel channel(channelName, messenger);
    const ui::ChannelValue arguments = ui::ChannelValue::Map{{QStringLiteral("path"), photoPath}};
    // Not implemented and error answers find nothing, as an empty answer does.
    channel.invokeMethod(QStringLiteral("detectRectangles"), arguments, [settle](ui::MethodReply reply) {
        settle(reply.isSuccess() ? surfacesOf(reply.value()) : std::vector<Quad>{});
    });
    return future;
}

QImage SurfaceDetector::estimatePicture(const QString& photoPath) {
    QByteArray bytes;
    try {
        bytes = fileops::readFile(photoPath, maxPhotoBytes);
    } catch (const FileError& error) {
        // Other kinds pass through as they are; Unexpected becomes FileUnreadable with the file's
        // name, its text kept.
        if (error.kind() != FailureKind::Unexpected) throw;
        throw FileError(QString::fromUtf8(error.what()), FailureKind::FileUnreadable, QFileInfo(photoPath).fileName());
    }
    const QImage decoded = decodeCapped(bytes);
    if (decoded.isNull() || decoded.width() <= 0) return {};
    // The height follows the photo's shape: 4000 x 3000 gives 320 * 3000 / 4000 = 240. A very wide
    // panorama still gets one row.
    const int height = std::max(1, int(std::lround(double(estimateWidth) * decoded.height() / decoded.width())));
    return decoded.scaled(estimateWidth, height, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

std::optional<Quad> SurfaceDetector::brightRegionQuad(const QImage& picture) {
    if (picture.isNull()) return std::nullopt;
    // The loop below reads each row as QRgb, which needs 32-bit pixels whatever format the caller
    // passed.
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const int width = image.width();
    const int height = image.height();
    const auto count = std::size_t(width) * std::size_t(height);
    std::vector<double> levels;
    levels.reserve(count);
    double sum = 0;
    double squares = 0;
    for (int row = 0; row < height; ++row) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(row));
        for (int column = 0; column < width; ++column) {
            const QRgb pixel = line[column];
            const double level = (0.299 * qRed(pixel) + 0.587 * qGreen(pixel) + 0.114 * qBlue(pixel)) / 255.0;
            levels.push_back(level);
            sum += level;
            squares += level * level;
        }
    }
    const double mean = sum / double(count);
    // Rounding can bring the difference slightly below zero, and its root would then be NaN.
    const double variance = std::max(0.0, squares / double(count) - mean * mean);
    // Bright means at least one standard deviation above the mean. With 90 % white and 10 % black
    // pixels that is 0.9 + 0.3 = 1.2, lowered to 0.95, so the white ones still count.
    const double threshold = std::min(mean + std::sqrt(variance), maxBrightThreshold);

    constexpr double inf = std::numeric_limits<double>::infinity();
    double minSum = inf, maxSum = -inf, maxDiff = -inf, minDiff = inf;
    std::optional<QPointF> topLeft, bottomRight, topRight, bottomLeft;
    std::size_t bright = 0;
    std::size_t index = 0;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column, ++index) {
            if (levels[index] < threshold) continue;
            const QPointF point(double(column) / width, double(row) / height);
            ++bright;
            const double pointSum = point.x() + point.y();
            const double pointDiff = point.x() - point.y();
            // With y down, the smallest x + y lies nearest the top left and the largest x - y
            // nearest the top right. A bright square from 0.2 to 0.8 has sums from 0.4 to 1.6 and
            // differences from -0.6 to 0.6, each extreme at one corner. On a tie the first pixel
            // in row order stays.
            if (pointSum < minSum) minSum = pointSum, topLeft = point;
            if (pointSum > maxSum) maxSum = pointSum, bottomRight = point;
            if (pointDiff > maxDiff) maxDiff = pointDiff, topRight = point;
            if (pointDiff < minDiff) minDiff = pointDiff, bottomLeft = point;
        }
    }
    if (double(bright) < minBrightShare * double(count) || !topLeft || !topRight || !bottomRight || !bottomLeft)
        return std::nullopt;
    return Quad{*topLeft, *topRight, *bottomRight, *bottomLeft};
}

}  // namespace brivon
