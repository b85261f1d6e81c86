#pragma once

#include "SceneRenderer.h"
#include "model/OutputState.h"
#include "video/VideoPlayer.h"

#include <QRectF>
#include <QSizeF>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace brivon {

class RenderContext;

// Draws an output state: its scene, black, or the test pattern, in a box of the scene's aspect
// ratio centred on black. A change of mode cross-fades over the scene's transition; the old
// picture keeps what it showed while it fades out.
class OutputRenderer {
public:
    explicit OutputRenderer(RenderContext& context) : context_(context) {}

    // `windowSize`: the physical pixel size of the window shown in, for the test pattern.
    void paint(QPainter& painter, const QSizeF& size, const OutputStatePtr& state, const VideoPlayers& players,
               const std::optional<QSizeF>& windowSize = std::nullopt);

    bool isAnimating() const { return animating_; }
    std::vector<QString> videosShown() const;

    // The largest box of the aspect ratio centred in the area.
    static QRectF aspectBox(const QSizeF& area, double aspect);

private:
    struct Child {
        QString key;
        OutputStatePtr state;
        double from = 1;
        double target = 1;
        qint64 start = 0;
        std::unique_ptr<SceneRenderer> scene;
        double value(qint64 now, qint64 durationMs) const;
    };

    void drawChild(QPainter& painter, Child& child, const QSizeF& size, const VideoPlayers& players,
                   const std::optional<QSizeF>& windowSize);

    RenderContext& context_;
    std::vector<Child> children_;
    bool animating_ = false;
};

}  // namespace brivon
