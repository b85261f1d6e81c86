#pragma once

#include "CrossFade.h"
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

// An output's drawing for one frame; drawing it reads nothing else.
struct OutputDrawing {
    QSizeF size;
    // Where the scene's aspect ratio puts the picture.
    QRectF box;
    struct Child {
        QString key;
        double opacity = 1;
        // The test pattern's.
        QSizeF resolution;
        std::optional<QSizeF> windowSize;
        QString fontFamily;
        std::optional<SceneDrawing> scene;
    };
    // Bottom to top; more than one while the mode cross-fades.
    std::vector<Child> children;

    // Text is laid out as it is drawn, which only the painter's own thread may do.
    bool drawsText() const;
    void draw(QPainter& painter) const;
};

// Draws an output state: its scene, black, or the test pattern, in a box of the scene's aspect
// ratio centred on black. A change of mode cross-fades over the scene's transition; the old
// picture keeps what it showed while it fades out.
class OutputRenderer {
public:
    explicit OutputRenderer(RenderContext& context) : context_(context) {}

    // For a painter of `resolution` device pixels per pixel. `windowSize`: the physical pixel
    // size of the window shown in, for the test pattern.
    OutputDrawing prepare(const QSizeF& size, const OutputStatePtr& state, const VideoPlayers& players,
                          const std::optional<QSizeF>& windowSize, double resolution);

    // Prepares and draws; a large raster image is drawn in bands on several threads.
    void paint(QPainter& painter, const QSizeF& size, const OutputStatePtr& state, const VideoPlayers& players,
               const std::optional<QSizeF>& windowSize = std::nullopt);

    bool isAnimating() const { return animating_; }
    std::vector<QString> videosShown() const;
    // Files of the pictures the last paint left out because they were still loading; empty when
    // it showed every picture of its state.
    const std::vector<QString>& picturesLoading() const { return loading_; }

    // The largest box of the aspect ratio centred in the area.
    static QRectF aspectBox(const QSizeF& area, double aspect);

private:
    struct Child {
        QString key;
        OutputStatePtr state;
        FadeLevel fade;
        std::unique_ptr<SceneRenderer> scene;
    };

    RenderContext& context_;
    std::vector<Child> children_;
    bool animating_ = false;
    std::vector<QString> loading_;
};

}  // namespace brivon
