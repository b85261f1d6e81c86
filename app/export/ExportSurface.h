#pragma once

#include "model/OutputState.h"
#include "render/FrameTicker.h"
#include "render/OutputRenderer.h"
#include "state/Provider.h"

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QPromise>
#include <QSize>

#include <memory>
#include <optional>
#include <vector>

namespace brivon {

class RenderContext;
class VideoPool;

// The picture that the fast and precise exports capture: the export surface's state drawn as an
// output view straight into an image of the export size, nothing of it on screen. It draws a new
// frame when its state changes, when a video it shows has a new picture, when an image has
// loaded, while something moves (the app's frame ticker), and on request. Nothing is drawn while
// no export runs. UI thread only.
class ExportSurface : public QObject {
    Q_OBJECT

public:
    ExportSurface(std::shared_ptr<RenderContext> context, std::shared_ptr<VideoPool> pool, QObject* parent = nullptr);

    // The state to draw; null while no export runs.
    void setState(OutputStatePtr state);
    const OutputStatePtr& state() const { return state_; }
    bool isActive() const { return state_ != nullptr; }
    // The export resolution, nearest whole pixels.
    QSize size() const;

    // Finishes at the end of the next drawn frame, which it asks for; at once while no export runs.
    QFuture<void> nextFrame();
    // The last drawn frame at that size, drawn anew when it has another size; none while no export
    // runs.
    std::optional<QImage> capture(const QSize& size);
    // Frames drawn so far.
    quint64 framesDrawn() const { return framesDrawn_; }
    // Files of the pictures the last drawn frame left out because they were still loading; empty
    // when it shows every picture of its state, and while no export runs.
    std::vector<QString> picturesLoading() const;

signals:
    void frameDrawn();

private:
    void scheduleDraw();
    void draw();
    QImage paint(const QSize& size);

    std::shared_ptr<RenderContext> context_;
    std::shared_ptr<VideoPool> pool_;
    OutputRenderer renderer_;
    OutputStatePtr state_;
    FrameTicker ticker_;
    QImage frame_;
    bool drawPending_ = false;
    std::vector<std::shared_ptr<QPromise<void>>> waiting_;
    quint64 framesDrawn_ = 0;
};

// The engine's one export surface, drawing exportSurfaceStateProvider.
extern const state::Provider<std::shared_ptr<ExportSurface>> exportSurfaceProvider;

}  // namespace brivon
