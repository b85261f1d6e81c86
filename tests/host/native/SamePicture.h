#pragma once

// One scene drawn by the three renderers that show scenes: the scene renderer (the canvas and the
// app-drawn outputs), the GPU output renderer (an offscreen OpenGL 3.3 core context) and the
// native compositor (the native export), each into an opaque frame of the same size.
#include "GlTarget.h"
#include "RenderTestSupport.h"
#include "TestSupport.h"

#include "GlOutputRenderer.h"
#include "l10n/AppLocalizations.h"
#include "model/SceneJsonReader.h"
#include "model/SceneJsonWriter.h"
#include "native/NativeCompositor.h"
#include "output/GlOutputSink.h"
#include "render/SceneRenderer.h"

#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>

#include <algorithm>
#include <memory>
#include <optional>

namespace brivon::testing {

// A scene of one 1920 × 1080 output with the given "mappings" entries and "groups".
inline Json sceneOfLayers(const std::string& mappings, const std::string& groups = "") {
    return Json::parse(R"({"version": 6, "transitionMs": 0, "outputs": [{"id": "out-1", "resolution": [1920, 1080]}],
        "mappings": [)" + mappings + R"(], "groups": [)" + groups + "]}");
}

// The scene as the app hands it to the views and the outputs: resolved at time 0, groups folded
// into their layers.
inline ScenePtr resolvedScene(const Json& scene) {
    const AppLocalizations l10n(Language::en);
    return sceneFromJson(scene, l10n)->resolveAt(Duration(0));
}

inline QImage drawnByScene(const Json& scene, const QString& mediaRoot, QSize size) {
    const ScenePtr resolved = resolvedScene(scene);
    RenderContext context([mediaRoot](const QString& path) -> std::optional<QString> { return mediaRoot + "/" + path; });
    context.images().setSynchronous(true);
    SceneRenderer renderer(context);
    QImage image = blankImage(size);
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        renderer.paint(painter, size, *resolved, {}, false);
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The scene as the export hands it over: the native compositor resolves it itself.
inline QImage drawnByNative(const Json& scene, const QString& mediaRoot, QSize size) {
    NativeCompositor compositor(std::make_shared<const NativeScene>(scene, size.width(), size.height()), mediaRoot);
    QImage frame;
    compositor.render(0, frame);
    return frame;
}

// The resolved scene, as an output window gets it. None without an OpenGL 3.3 core context.
inline std::optional<QImage> drawnByGpu(const Json& scene, const QString& mediaRoot, QSize size) {
    GlTarget target(size);
    if (!target.isValid()) return std::nullopt;
    auto renderer = std::make_shared<GlOutputRenderer>([mediaRoot] { return mediaRoot; });
    host::GlOutputSink sink(renderer, nullptr);
    target.makeCurrent();
    if (!renderer->initGl(target.context())) return std::nullopt;
    const Json state{{"scene", toJson(*resolvedScene(scene))}, {"mode", "normal"}, {"playing", false}};
    sink.send(QString::fromStdString(state.dump()));
    // Large pictures are decoded on the global pool while frames go on, and go up a strip a
    // frame: each frame after the pool has finished and the strips are up shows what it decoded,
    // until one shows nothing new.
    QImage frame = target.drawn(*renderer);
    for (int i = 0; i < 8; ++i) {
        // Polled: waitForDone would also take the pool's threads away from the drawing that follows.
        runUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; });
        QImage next = target.drawn(*renderer);
        runUntil([&] {
            next = target.drawn(*renderer);
            return !renderer->loadsImages() && !renderer->wantsFrame();
        });
        if (next == frame) break;
        frame = std::move(next);
    }
    target.makeCurrent();
    renderer->releaseGl();
    return frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// How far two frames lie apart over a region: the mean of every pixel's largest channel
// difference, and the largest difference once both frames are averaged over 3 × 3 pixels and each
// pixel may match any pixel of the other frame within one pixel. Edges antialiased a pixel apart,
// or a fine detail sampled another way when a picture is shrunk, are not a different picture; a
// missing or extra area of a few pixels is.
struct Difference {
    double mean = 0;
    int largest = 0;
    QPoint worstAt;
};

inline int channelGap(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// Each channel's mean over the pixel and its neighbours within the frame.
inline QImage boxAveraged(const QImage& frame) {
    QImage out(frame.size(), QImage::Format_RGB32);
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            int r = 0, g = 0, b = 0, n = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= frame.width() || ny >= frame.height()) continue;
                    const QRgb p = frame.pixel(nx, ny);
                    r += qRed(p);
                    g += qGreen(p);
                    b += qBlue(p);
                    ++n;
                }
            out.setPixel(x, y, qRgb(r / n, g / n, b / n));
        }
    return out;
}

inline Difference differenceOf(const QImage& a, const QImage& b, const QImage& region) {
    Difference d;
    double sum = 0;
    qint64 count = 0;
    const QImage smoothA = boxAveraged(a);
    const QImage smoothB = boxAveraged(b);
    const auto gapAt = [](const QImage& from, const QImage& to, int x, int y) {
        const QRgb p = from.pixel(x, y);
        int best = 255;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx;
                const int ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= to.width() || ny >= to.height()) continue;
                best = std::min(best, channelGap(p, to.pixel(nx, ny)));
            }
        return best;
    };
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (qGray(region.pixel(x, y)) == 0) continue;
            sum += channelGap(a.pixel(x, y), b.pixel(x, y));
            ++count;
            const int gap = std::max(gapAt(smoothA, smoothB, x, y), gapAt(smoothB, smoothA, x, y));
            if (gap > d.largest) {
                d.largest = gap;
                d.worstAt = QPoint(x, y);
            }
        }
    d.mean = count ? sum / static_cast<double>(count) : 0;
    return d;
}

// White wherever any of the frames is not black, grown by `grow` pixels: the layers' region.
inline QImage drawnRegion(const std::vector<QImage>& frames, int grow) {
    const QSize size = frames.front().size();
    QImage drawn(size, QImage::Format_Grayscale8);
    drawn.fill(0);
    for (const QImage& frame : frames)
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                if (channelGap(frame.pixel(x, y), qRgb(0, 0, 0)) > 0) drawn.setPixel(x, y, 255);
    QImage grown(size, QImage::Format_Grayscale8);
    grown.fill(0);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            if (qGray(drawn.pixel(x, y)) == 0) continue;
            for (int dy = -grow; dy <= grow; ++dy)
                for (int dx = -grow; dx <= grow; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < size.width() && ny < size.height()) grown.setPixel(nx, ny, 255);
                }
        }
    return grown;
}

// The first pixel brighter than `threshold` farther than `margin` pixels outside the outline (an
// empty outline: anywhere).
inline std::optional<QPoint> drawnOutside(const QImage& frame, const QPainterPath& outline, double margin,
                                          int threshold = 24) {
    QImage inside(frame.size(), QImage::Format_Grayscale8);
    inside.fill(0);
    {
        QPainter painter(&inside);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(Qt::white, 2 * margin, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::white);
        if (!outline.isEmpty()) painter.drawPath(outline);
    }
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (qGray(inside.pixel(x, y)) == 0 && channelGap(frame.pixel(x, y), qRgb(0, 0, 0)) > threshold)
                return QPoint(x, y);
    return std::nullopt;
}

}  // namespace brivon::testing
