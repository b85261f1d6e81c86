/*
 * Draws a whole output, be it the scene, the test pattern or black, and fades between them when
 * the mode changes. prepare updates the list of children, one per mode being shown, and turns the
 * visible ones into an OutputDrawing; draw then paints that from its own members. The animation
 * flag and the list of loading pictures are rebuilt by each prepare, so they describe the latest
 * frame.
 */
#include "OutputRenderer.h"

#include "BandPainter.h"
#include "BlurredRaster.h"
#include "GroupCompositor.h"
#include "RenderContext.h"
#include "TestPattern.h"

#include <QPainter>

#include <algorithm>

namespace brivon {

namespace {

QString keyOf(OutputMode mode) {
    switch (mode) {
        case OutputMode::testPattern:
            return QStringLiteral("pattern");
        case OutputMode::blackout:
            return QStringLiteral("blackout");
        case OutputMode::normal:
            break;
    }
    return QStringLiteral("scene");
}

}  // namespace

QRectF OutputRenderer::aspectBox(const QSizeF& area, double aspect) {
    // An aspect that is zero, negative or NaN, or an empty area, gives the whole area instead of a
    // division by zero.
    if (!(aspect > 0) || area.isEmpty()) return QRectF(QPointF(0, 0), area);
    QSizeF box(area.width(), area.width() / aspect);
    // The full width is tried first. An area of 1920 × 1200 at 16:9 gives 1920 × 1080 placed at y
    // = 60; 1920 × 800 at 2:1 would need a height of 960, so it becomes 1600 × 800 placed at x =
    // 160.
    if (box.height() > area.height()) box = QSizeF(area.height() * aspect, area.height());
    return QRectF(QPointF((area.width() - box.width()) / 2, (area.height() - box.height()) / 2), box);
}

OutputDrawing OutputRenderer::prepare(const QSizeF& size, const OutputStatePtr& state, const VideoPlayers& players,
                                      const std::optional<QSizeF>& windowSize, double resolution) {
    // Read once, so that all fades of this frame are measured at the same moment.
    const qint64 now = context_.now();
    const qint64 durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(state->scene->transition).count();
    const QString key = keyOf(state->mode);
    if (children_.empty() || children_.back().key != key) {
        // With nothing on show yet, or a transition of zero length, the new mode appears at once
        // and whatever was there is discarded.
        if (children_.empty() || durationMs <= 0) {
            children_.clear();
            children_.push_back({.key = key, .state = state});
        } else {
            crossFadeTo(children_, {.key = key, .state = state}, now, durationMs);
        }
    } else {
        // In the same mode the child and its SceneRenderer stay and just receive the new state, so
        // a change of scene starts no fade at this level.
        children_.back().state = state;
    }
    dropFadedOut(children_, now, durationMs);
    animating_ = std::any_of(children_.begin(), children_.end(),
                             [&](const Child& c) { return !c.fade.isSettled(now, durationMs); });

    OutputDrawing drawing{.size = size, .box = aspectBox(size, state->scene->aspectRatio())};
    loading_.clear();
    for (Child& child : children_) {
        const double value = child.fade.value(now, durationMs);
        // An invisible child is not prepared, so it adds neither frames to animate nor pictures to
        // wait for.
        if (value <= 0) continue;
        OutputDrawing::Child shown{.key = child.key,
                                   .opacity = value,
                                   .resolution = child.state->scene->resolution(),
                                   .windowSize = windowSize,
                                   .fontFamily = context_.defaultFontFamily()};
        if (child.key == QStringLiteral("scene")) {
            // Made when the scene is first visible and kept in the child, so it lasts from frame
            // to frame.
            if (!child.scene) child.scene = std::make_unique<SceneRenderer>(context_);
            shown.scene = child.scene->prepare(drawing.box.size(), *child.state->scene, players, false, resolution);
            // A layer whose content or opacity is fading needs frames too, not only a mode change.
            animating_ = animating_ || child.scene->isAnimating();
            for (const QString& file : child.scene->picturesLoading())
                if (std::find(loading_.begin(), loading_.end(), file) == loading_.end()) loading_.push_back(file);
        }
        drawing.children.push_back(std::move(shown));
    }
    return drawing;
}

bool OutputDrawing::drawsText() const {
    // Decides in paint whether the drawing goes straight to the painter or through BandPainter.
    return std::any_of(children.begin(), children.end(),
                       [](const Child& c) { return c.key == QStringLiteral("pattern"); });
}

void OutputDrawing::draw(QPainter& painter) const {
    painter.save();
    // Covers the full size before the move to the box, which leaves black bars wherever the box
    // does not reach.
    painter.fillRect(QRectF(QPointF(0, 0), size), Qt::black);
    painter.translate(box.topLeft());
    // Set after the translation, so the rectangle is in the box's coordinates; intersecting keeps
    // a clip that the caller has set.
    painter.setClipRect(QRectF(QPointF(0, 0), box.size()), Qt::IntersectClip);
    for (const Child& child : children) {
        // Fully shown over the black just drawn, a scene need not draw its own black again: on
        // software OpenGL a full-screen fill is a good part of the frame.
        const bool overBlack = &child == &children.front() && child.opacity >= 1;
        // A child without a scene or the pattern key is the blackout and fills the box with black.
        const auto drawChild = [&](QPainter& p) {
            if (child.scene)
                child.scene->draw(p, overBlack);
            else if (child.key == QStringLiteral("pattern"))
                TestPattern::paint(p, box.size(), child.resolution, child.windowSize, child.fontFamily);
            else
                p.fillRect(QRectF(QPointF(0, 0), box.size()), Qt::black);
        };
        // A fully shown child is drawn directly, and only there can overBlack be true. One in
        // mid-fade is handed to GroupCompositor with its opacity.
        if (child.opacity >= 1)
            drawChild(painter);
        else
            GroupCompositor::composite(painter, QRectF(QPointF(0, 0), box.size()), child.opacity, false, drawChild);
    }
    painter.restore();
}

// Calling this also advances the state, since prepare starts and drops fades.
void OutputRenderer::paint(QPainter& painter, const QSizeF& size, const OutputStatePtr& state,
                           const VideoPlayers& players, const std::optional<QSizeF>& windowSize) {
    const OutputDrawing drawing = prepare(size, state, players, windowSize, paintResolution(painter));
    if (drawing.drawsText())
        drawing.draw(painter);
    else
        BandPainter::draw(painter, [&](QPainter& p) { drawing.draw(p); });
}

std::vector<QString> OutputRenderer::videosShown() const {
    std::vector<QString> keys;
    // During a fade several children may show the same video, so each key is kept once, in the
    // order first met. Children without a scene are passed over.
    for (const Child& c : children_)
        if (c.scene)
            for (const QString& key : c.scene->videosShown())
                if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    return keys;
}

}  // namespace brivon
