#pragma once

#include "model/OutputState.h"
#include "render/OutputRenderer.h"
#include "render/video/VideoPlayer.h"

#include <QString>

class QPainter;

namespace brivon {

class RenderContext;

// What the outputs show in blackout or test pattern, in place of the scene on the canvas: the
// output view of the resolved scene in that mode (stopped), with the caption over black in
// blackout. Keeps the output renderer's fades between frames.
class ModePreview {
public:
    static constexpr QRgb captionColour = 0xFF9E9E9E;
    static constexpr double captionLetterSpacing = 2;
    static constexpr int captionPixelSize = 14;

    explicit ModePreview(RenderContext& context) : renderer_(context) {}

    // The state the preview shows.
    static OutputStatePtr stateFor(OutputMode mode, const ScenePtr& resolved);

    // `size` is the canvas box; `caption` is drawn in blackout only.
    void paint(QPainter& painter, const QSizeF& size, OutputMode mode, const ScenePtr& resolved,
               const VideoPlayers& players, const QString& caption);

    bool isAnimating() const { return renderer_.isAnimating(); }
    std::vector<QString> videosShown() const { return renderer_.videosShown(); }

private:
    OutputRenderer renderer_;
    OutputStatePtr state_;
};

}  // namespace brivon
