#pragma once

#include "CrossFade.h"
#include "model/Homography.h"
#include "ShapeEffectsPainter.h"
#include "video/VideoPlayer.h"

#include "model/ContentTransform.h"
#include "model/Duration.h"
#include "model/LayerEffects.h"
#include "model/PaintSource.h"

#include <QImage>
#include <QPainterPath>
#include <QPolygonF>
#include <QSizeF>
#include <QTransform>

#include <optional>
#include <vector>

class QPainter;

namespace brivon {

class RenderContext;
struct QuadMapping;
struct Shape;

// The projective transform a 4 × 4 canvas matrix (column by column, z passed through) stands for.
QTransform toQTransform(const Matrix4& matrix);

// Offset, rotation and scale of a layer's content about the design surface's centre; none for
// the identity.
std::optional<QTransform> contentMatrix(const ContentTransform& content);

// The outline the effects follow, in pixels of a drawing area of `size`: an ellipse as 64
// points through its homography, every other shape as its path. Empty when it has no finite
// outline.
QPainterPath shapeOutlinePath(const Shape& shape, const QSizeF& size);

// Where a layer's design surface goes in a drawing area: through its homography (warp), its
// mesh cells, or a cover fit into its bounds cut to its outline (also a quad whose corners cross
// or turn in, which its homography would draw beyond its outline; such an ellipse has none).
struct LayerPlacement {
    enum class Kind { none, warp, mesh, fit };

    Kind kind = Kind::none;
    QTransform warp;
    // Design-surface rectangles (cells grown a little so that neighbours overlap) and their
    // transforms.
    std::vector<std::pair<QRectF, QTransform>> cells;
    // Halves of the cells that no homography may draw (concave or folded), as design-surface
    // triangles (grown a little) and their affine transforms.
    std::vector<std::pair<QPolygonF, QTransform>> triangles;
    // For each triangle, how many of `cells` come before it in the mesh: where a fold overlaps,
    // what is drawn later covers what came before, in every renderer.
    std::vector<std::size_t> trianglesAfter;
    QTransform fit;
    QPainterPath clip;
    // Drawing-area pixels the content may cover, and drawing-area pixels per design unit.
    QRectF bounds;
    double pixelsPerUnit = 1;

    // Kind none when the layer has no finite placement: a non-finite number in its outline,
    // its content transform or its mask. `resolution`: device pixels per drawing-area pixel.
    static LayerPlacement of(const QuadMapping& layer, const QSizeF& size, double resolution);
};

// Something shown on the design surface: a colour filling it, or a picture mapped onto it.
struct DesignPiece {
    std::optional<QColor> color;
    QImage image;
    QTransform imageToDesign;
    double opacity = 1;
};

// One layer's drawing for one frame, gathered on the UI thread. Drawing it reads nothing else,
// so that bands of one picture can draw it on several threads at once.
struct LayerDrawing {
    LayerPlacement placement;
    std::vector<DesignPiece> pieces;
    double opacity = 1;
    bool lumaKey = false;
    // Put down as one picture (luma key, or opacity over overlapping parts) within these bounds.
    bool group = false;
    QRectF groupBounds;
    std::shared_ptr<const ShapeEffectsPainter::Prepared> below;
    std::shared_ptr<const ShapeEffectsPainter::Prepared> above;

    void draw(QPainter& painter) const;
};

// Draws one layer into a drawing area: its paint laid out on the 1280 × 720 design surface,
// moved by the content transform, masked, cut to an oval for ellipses, placed by its homography,
// its mesh cells or a cover fit into its bounds, with effects, luma key and opacity. Keeps what
// lives from frame to frame for the layer: the paint cross-fade, the opacity animation and the
// pictures that only change when the layer does. A layer that cannot be placed with finite
// numbers is skipped.
class QuadRenderer {
public:
    using Placement = LayerPlacement::Kind;

    explicit QuadRenderer(RenderContext& context) : context_(context) {}

    // The layer's drawing in an area of `size` for a painter of `resolution` device pixels per
    // pixel; none when nothing shows. Raises the media store's error when an image paint is
    // drawn before the store is ready.
    std::optional<LayerDrawing> prepare(const QuadMapping& layer, const QSizeF& size, Duration transition,
                                        const VideoPlayers& players, double resolution);

    // Prepares and draws at once; `painter` has the drawing area at (0, 0)–(size).
    void paint(QPainter& painter, const QuadMapping& layer, const QSizeF& size, Duration transition,
               const VideoPlayers& players);

    // A fade was under way at the last paint.
    bool isAnimating() const { return animating_; }
    // Keys of the videos drawn at the last paint, or waited for while their players open.
    const std::vector<QString>& videosShown() const { return videos_; }
    // Files of the pictures the last paint left out because they were still loading; empty when
    // it showed every picture of the layer.
    const std::vector<QString>& picturesLoading() const { return loading_; }
    Placement lastPlacement() const { return lastPlacement_; }

private:
    struct Entry {
        PaintSourcePtr paint;
        QString key;
        FadeLevel fade;
        // The last picture of this paint's file, shown while the file loads again.
        QImage lastImage;
        // What a video paint showed at the last paint while it was the layer's content, held
        // while it fades out: its player runs on past the clip, loops or is sought elsewhere.
        std::optional<DesignPiece> lastVideo;
    };

    struct Piece : DesignPiece {
        const class TextPaint* text = nullptr;
        QString key;
        // Keeps `text` alive while the piece is held.
        PaintSourcePtr paint;
    };

    void updateContent(const QuadMapping& layer, qint64 now, qint64 durationMs);
    void updateOpacity(const QuadMapping& layer, qint64 now, qint64 durationMs);
    std::vector<Piece> piecesOf(const VideoPlayers& players, qint64 now, qint64 durationMs);
    // An image paint whose file loads and that has no picture of its own yet.
    bool waitsForPicture(const Entry& entry);
    // While the layer's new picture loads (an image file, or a video's picture after a seek), its
    // fades stand still and it shows what it last showed; the fades go on from where they stood
    // once the picture is there.
    std::vector<Piece> holdWhileLoading(std::vector<Piece> pieces, qint64 now);
    // The fades go on from where they stood once the awaited picture is there.
    void resumeOnceLoaded(qint64 now);
    DesignPiece compose(const QuadMapping& layer, const std::vector<Piece>& pieces, double rasterScale);

    RenderContext& context_;
    std::vector<Entry> entries_;
    // The opacity animation.
    bool opacityStarted_ = false;
    double opacityFrom_ = 0;
    double opacityTo_ = 0;
    qint64 opacityStart_ = 0;

    // The composed design surface while its inputs stay the same.
    struct Composed {
        std::vector<std::pair<QString, double>> pieces;
        std::vector<qint64> images;
        ContentTransform content;
        QString mask;
        bool ellipse = false;
        std::optional<LayerEffects> textEffects;
        QString family;
        QSize size;
        QImage image;
    };
    std::optional<Composed> composed_;
    // Held, so that its address cannot come back as another mask's.
    std::shared_ptr<const struct LayerMask> maskObject_;
    QString maskKey_;

    ShapeEffectsPainter below_;
    ShapeEffectsPainter above_;
    bool animating_ = false;
    std::vector<QString> videos_;
    std::vector<QString> loading_;
    // The newest paint's picture is loading and it has none of its own yet, or its video's player
    // has not decoded the picture of its last seek.
    bool newestLoading_ = false;
    // Since when the layer waits for its new picture.
    std::optional<qint64> waitingSince_;
    // What the layer showed at its last paint that waited for nothing.
    std::vector<Piece> shown_;
    Placement lastPlacement_ = Placement::none;
};

}  // namespace brivon
