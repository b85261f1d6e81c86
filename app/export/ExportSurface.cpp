/*
 * Draws the export state into an image in memory and lets callers wait for a drawn frame. Changes
 * of state, content or video and the ticker all lead to scheduleDraw, which queues at most one
 * draw on the event loop. That draw stores the frame, tells the ticker what it showed, and then
 * finishes every promise that nextFrame had queued. Clearing the state releases those who wait
 * without a frame.
 */
#include "ExportSurface.h"

#include "ExportHolders.h"
#include "show/SharedVideoPool.h"
#include "render/RenderContext.h"
#include "render/VideoPool.h"

#include <QDebug>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace brivon {

// The renderer is built from *context_, so context_ must not be null and must stay declared before
// renderer_. The pool may be null; drawing then gets no players.
ExportSurface::ExportSurface(std::shared_ptr<RenderContext> context, std::shared_ptr<VideoPool> pool, QObject* parent)
    : QObject(parent),
      context_(std::move(context)),
      pool_(std::move(pool)),
      renderer_(*context_),
      ticker_([this] { scheduleDraw(); }) {
    connect(context_.get(), &RenderContext::contentChanged, this, &ExportSurface::scheduleDraw);
    if (pool_) connect(pool_.get(), &VideoPool::changed, this, &ExportSurface::scheduleDraw);
}

void ExportSurface::setState(OutputStatePtr state) {
    state_ = std::move(state);
    if (!state_) {
        frame_ = QImage();
        ticker_.painted(false, {}, {});
        // Nothing more will be drawn for those who wait.
        for (const auto& promise : std::exchange(waiting_, {})) promise->finish();
        return;
    }
    scheduleDraw();
}

QSize ExportSurface::size() const {
    if (!state_) return {};
    const QSizeF resolution = state_->scene->resolution();
    return QSize(static_cast<int>(std::lround(resolution.width())), static_cast<int>(std::lround(resolution.height())));
}

QFuture<void> ExportSurface::nextFrame() {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    if (!state_) {
        promise->finish();
        return future;
    }
    waiting_.push_back(std::move(promise));
    scheduleDraw();
    return future;
}

std::vector<QString> ExportSurface::picturesLoading() const {
    return state_ ? renderer_.picturesLoading() : std::vector<QString>{};
}

std::optional<QImage> ExportSurface::capture(const QSize& size) {
    if (!state_ || size.isEmpty()) return std::nullopt;
    // A frame of another size is drawn for this call only: frame_ and the count of drawn frames
    // stay as they are.
    if (frame_.size() != size) return paint(size);
    return frame_;
}

void ExportSurface::scheduleDraw() {
    // Several changes before the event loop runs again share one draw.
    if (drawPending_ || !state_) return;
    drawPending_ = true;
    QTimer::singleShot(0, this, &ExportSurface::draw);
}

void ExportSurface::draw() {
    drawPending_ = false;
    // The state may have been cleared after this draw was queued.
    if (!state_) return;
    const VideoPlayers players = pool_ ? pool_->players() : VideoPlayers{};
    ticker_.aboutToPaint(players);
    frame_ = paint(size());
    ++framesDrawn_;
    ticker_.painted(renderer_.isAnimating(), renderer_.videosShown(), players);
    emit frameDrawn();
    // The list is emptied before any promise finishes, so a continuation that calls nextFrame
    // waits for the next draw and does not alter the list being walked.
    for (const auto& promise : std::exchange(waiting_, {})) promise->finish();
}

QImage ExportSurface::paint(const QSize& size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Null for an empty size or when the pixels cannot be allocated; there is nothing to paint on.
    if (image.isNull()) return image;
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    try {
        renderer_.paint(painter, QSizeF(size), state_, pool_ ? pool_->players() : VideoPlayers{});
    } catch (const std::exception& error) {
        // The frame stays black rather than the export stopping.
        qWarning().noquote() << "[export] quadro não desenhado:" << error.what();
    }
    return image;
}

const state::Provider<std::shared_ptr<ExportSurface>> exportSurfaceProvider{
    "exportSurface", [](state::Ref& ref) {
        auto surface = std::make_shared<ExportSurface>(ref.read(renderContextProvider), ref.read(videoPoolProvider));
        // The listener holds a plain pointer: a shared one would keep the surface alive for as
        // long as the listener exists.
        ref.listen(exportSurfaceStateProvider, [raw = surface.get()](const OutputStatePtr& state) { raw->setState(state); },
                   true);
        return surface;
    }};

}  // namespace brivon
