/*
 * Turns one layer of a scene into a LayerDrawing and draws it. QuadRenderer::prepare advances the
 * cross-fades of content and opacity, has LayerPlacement::of decide where the design surface lands
 * on the output, collects the pictures, colours and text now visible, and flattens them into one
 * cached image when they need a mask, a transform, text or an oval. Fades, held pictures and the
 * cached image live in the renderer between frames, so prepare must be called frame after frame on
 * one renderer per layer. LayerDrawing::draw reads only what prepare put into the drawing.
 */
#include "QuadRenderer.h"

#include "BandPainter.h"
#include "GroupCompositor.h"
#include "MaskedSurface.h"
#include "RenderContext.h"
#include "TextSurface.h"

#include "model/DesignSurface.h"
#include "model/LayerMask.h"
#include "model/LibraryPaint.h"
#include "model/QuadMapping.h"
#include "model/SceneJsonWriter.h"
#include "model/Shape.h"
#include "model/TextPaint.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brivon {

namespace {

// Stands in for a picture whose file is not found or fails to load, and for a video whose player
// is absent or not yet initialised.
constexpr quint32 missingGrey = 0xFF333333;
const QRectF designRect(0, 0, designWidth, designHeight);

bool finiteTransform(const QTransform& t) {
    for (const double v : {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()})
        if (!std::isfinite(v)) return false;
    return true;
}

// An empty list counts as finite, so callers that need a certain number of points test that
// themselves.
bool finitePoints(const std::vector<QPointF>& points) {
    return std::all_of(points.begin(), points.end(), [](const QPointF& p) { return isFinite(p); });
}

// The outline with its handles, the content transform (also where it puts the surface's
// corners) and the mask: what decides where the layer's pixels go.
bool finiteGeometry(const QuadMapping& layer) {
    if (!isFinite(*layer.shape)) return false;
    if (const std::optional<QTransform> content = contentMatrix(layer.content)) {
        if (!finiteTransform(*content)) return false;
        // A matrix of finite numbers can still overflow when multiplied by the surface's size, so
        // the mapped corners are tested as well as the elements.
        const QPolygonF corners = content->map(QPolygonF(QRectF(0, 0, designWidth, designHeight)));
        if (!std::all_of(corners.begin(), corners.end(), [](const QPointF& p) { return isFinite(p); })) return false;
    }
    return !layer.mask || isFinite(*layer.mask);
}

// Shape points are fractions of the output: (0.5, 0.25) on 1920 × 1080 becomes (960, 270).
std::vector<QPointF> scaled(const std::vector<QPointF>& points, const QSizeF& size) {
    std::vector<QPointF> result;
    result.reserve(points.size());
    for (const QPointF& p : points) result.emplace_back(p.x() * size.width(), p.y() * size.height());
    return result;
}

QRectF boundsOf(const std::vector<QPointF>& points) {
    return QPolygonF(QList<QPointF>(points.begin(), points.end())).boundingRect();
}

// The picture scaled to cover the design surface, centred.
QTransform coverOf(const QImage& image) {
    // The larger ratio wins, so one axis fits exactly and the other overhangs equally on both
    // sides. For a surface twice as wide and three times as tall as the picture, s is 3, the x
    // offset is minus half the picture's width and the y offset is 0. The image must not be null,
    // since its width and height are divisors.
    const double s = std::max(designWidth / image.width(), designHeight / image.height());
    return QTransform(s, 0, 0, s, (designWidth - image.width() * s) / 2, (designHeight - image.height() * s) / 2);
}

// Identifies a paint by its content: two separate objects that write the same JSON get the same
// key, which is how updateContent tells a mere copy from a change.
QString keyOf(const PaintSource& paint) {
    return QString::fromUtf8(encodeJson(toJson(paint), JsonStyle::compact, NonFinite::asNull));
}

// The layer's content drawn over `area` of the design surface, through the painter's transform.
void drawPiece(QPainter& painter, const auto& piece, const QRectF& area) {
    if (piece.color) {
        painter.fillRect(area, *piece.color);
    } else if (!piece.image.isNull()) {
        // Only the part of the picture that falls inside the area is drawn, so the overhang of a
        // cover fit does not spill out. With a picture 300 wide scaled by 3 onto a surface 600
        // wide, the offset is -150 and the source runs from x = 50 to x = 250.
        const QRectF source = piece.imageToDesign.inverted().mapRect(area).intersected(QRectF(piece.image.rect()));
        if (!source.isEmpty()) painter.drawImage(piece.imageToDesign.mapRect(source), piece.image, source);
    }
}

// Fills `area` (design-surface coordinates, through the painter's transform) with the content.
void fillPiece(QPainter& painter, const auto& piece, const QPolygonF& area) {
    // A pen would stroke the edge and make the triangle larger than its area.
    painter.setPen(Qt::NoPen);
    if (piece.color) {
        painter.setBrush(*piece.color);
        painter.drawPolygon(area);
    } else if (!piece.image.isNull()) {
        // A texture brush repeats: the picture's own rectangle bounds it.
        QBrush brush(piece.image);
        brush.setTransform(piece.imageToDesign);
        painter.setBrush(brush);
        painter.drawPolygon(area.intersected(piece.imageToDesign.map(QPolygonF(QRectF(piece.image.rect())))));
    }
}

// Whether what lies under the piece shows through some of it: a cover-fitted or composed picture
// fills the design surface.
bool seeThrough(const DesignPiece& piece) {
    if (piece.opacity < 1) return true;
    // A picture is judged by its format alone: one with an alpha channel counts as see-through
    // even if its pixels are all opaque.
    return piece.color ? piece.color->alpha() < 255 : piece.image.hasAlphaChannel();
}

// Device pixels per design unit of a placement, rounded up to a quarter octave so that small
// moves of the corners reuse the composed picture.
double rasterScaleFor(double pixelsPerUnit) {
    // The limits keep the composed picture between a sixteenth and twice the design size per side.
    // A scale of 0.6 has log2 of about -0.74, times 4 about -2.95, rounded up to -2, giving 2^-0.5
    // or about 0.71; 0.7 gives the same, so moving between the two composes nothing anew.
    const double k = std::clamp(pixelsPerUnit, 1.0 / 16, 2.0);
    return std::exp2(std::ceil(std::log2(k) * 4) / 4);
}

}  // namespace

QTransform toQTransform(const Matrix4& m) {
    // Column-major 4 × 4 with z passed through: rows (h0, h1, 0, h2), (h3, h4, 0, h5), (h6, h7, 0, h8).
    return QTransform(m[0], m[1], m[3], m[4], m[5], m[7], m[12], m[13], m[15]);
}

// Returns nothing for an identity transform, so that callers can skip the mapping altogether.
std::optional<QTransform> contentMatrix(const ContentTransform& content) {
    if (content.isIdentity()) return std::nullopt;
    QTransform t;
    // QTransform applies the last call first: the surface's centre goes to the origin, is scaled
    // and rotated there, then moves back plus the offset. The offset is a fraction of the surface,
    // so 0.25 in x puts the centre at three quarters of the width.
    t.translate(content.offset.x() * designWidth + designWidth / 2,
                content.offset.y() * designHeight + designHeight / 2);
    t.rotate(content.rotation);
    t.scale(content.scale, content.scale);
    t.translate(-designWidth / 2, -designHeight / 2);
    return t;
}

// An empty path means that no outline can be given, because a point is not finite or the ellipse's
// corners allow no homography; prepare then draws no shape effects.
QPainterPath shapeOutlinePath(const Shape& shape, const QSizeF& size) {
    if (shape.kind != ShapeKind::ellipse) {
        if (!finitePoints(shape.points())) return {};
        return shape.path(size);
    }
    const std::optional<Quad> quad = quadOf(shape.points());
    const std::optional<Homography> h = quad ? unitSquareToQuad(*quad) : std::nullopt;
    if (!h) return {};
    QPainterPath path;
    // The circle inscribed in the unit square is sampled and each sample goes through the
    // homography, so the outline follows the perspective of the corners. Before mapping, i = 0 is
    // (1, 0.5) and i = 16 is (0.5, 1).
    for (int i = 0; i < 64; ++i) {
        const double a = i * 2 * std::numbers::pi / 64;
        const QPointF p = applyHomography(*h, QPointF(0.5 + 0.5 * std::cos(a), 0.5 + 0.5 * std::sin(a)));
        if (!isFinite(p)) return {};
        const QPointF pixel(p.x() * size.width(), p.y() * size.height());
        if (i == 0)
            path.moveTo(pixel);
        else
            path.lineTo(pixel);
    }
    path.closeSubpath();
    return path;
}

// Picks how the design surface reaches the output: a mesh of cells, one perspective warp, or a
// cover fit clipped to the shape. The kind is assigned last on each path, so an early return hands
// back a placement whose kind was not set.
LayerPlacement LayerPlacement::of(const QuadMapping& layer, const QSizeF& size, double resolution) {
    using Placement = Kind;
    LayerPlacement g;
    const Shape& shape = *layer.shape;
    const std::vector<QPointF> points = shape.points();
    if (!finiteGeometry(layer) || !finitePoints(points) || size.isEmpty()) return g;
    // The count of four is tested here because quadOf's result is dereferenced below without a
    // check.
    const bool fourCorners = usesHomography(shape.kind) && points.size() == 4;
    // Crossed or concave corners send part of the surface through infinity: such a quad is drawn
    // as the polygon of its outline, and such an ellipse, which has no outline there, not at all.
    const bool folded = fourCorners && drawsBeyondOutline(*quadOf(points));
    if (folded && shape.kind == ShapeKind::ellipse) return g;
    if (fourCorners && !folded) {
        const std::vector<QPointF> pixels = scaled(points, size);
        const auto length = [](QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); };
        // Of each pair of opposite edges the longer one counts, so that a composed picture has
        // enough pixels for the side drawn largest. With a top edge of 800 pixels and a bottom
        // edge of 960, the width's share is 960 / designWidth.
        g.pixelsPerUnit = std::max(std::max(length(pixels[0], pixels[1]), length(pixels[3], pixels[2])) / designWidth,
                                   std::max(length(pixels[0], pixels[3]), length(pixels[1], pixels[2])) / designHeight);
        if (layer.mesh && !layer.mesh->isFlat()) {
            // Cells overlap by 1.5 design units, and by at least 1.5 device pixels where the
            // surface or the cell is drawn smaller, so that anti-aliased cell edges leave no seams.
            const double grow = std::max(0.75, 0.75 / std::max(g.pixelsPerUnit * resolution, 1e-3));
            std::vector<QPointF> corners;
            for (const MeshCell& cell : layer.mesh->subCells(points)) {
                const std::vector<QPointF> q = scaled({cell.points.begin(), cell.points.end()}, size);
                const QRectF r(cell.rect.left() * designWidth, cell.rect.top() * designHeight,
                               cell.rect.width() * designWidth, cell.rect.height() * designHeight);
                // As many device pixels too where the cell is drawn smaller.
                const std::optional<QPointF> least = cell.growthFor(0.75, size * resolution);
                const double growU = std::max(grow, least ? least->x() * r.width() : 0.0);
                const double growV = std::max(grow, least ? least->y() * r.height() : 0.0);
                // A cell that has no known growth, or would no longer be projective once grown,
                // cannot be drawn as one warped rectangle and is split into triangles, each with
                // its own transform.
                if (!least || !cell.isProjective(growU / r.width(), growV / r.height())) {
                    for (const MeshCell::Triangle& half : cell.triangles()) {
                        const std::optional<QTransform> t = half.map(designRect.size(), size);
                        if (!t) continue;
                        const QPolygonF area = half.grownSource(designRect.size(), 2 * grow);
                        g.triangles.emplace_back(area.intersected(QPolygonF(designRect)), *t);
                        // Records how many whole cells were placed before this triangle, so that
                        // drawPlaced can keep the mesh's order. With three cells placed so far the
                        // value is 3, and the triangle is drawn just before cells[3].
                        g.trianglesAfter.push_back(g.cells.size());
                        for (const QPointF& p : half.points)
                            corners.emplace_back(p.x() * size.width(), p.y() * size.height());
                    }
                    continue;
                }
                const std::optional<Matrix4> m = quadTransform(*quadOf(q), r.width(), r.height());
                if (!m) continue;
                // The quad transform expects the cell's corner at the origin, so the cell is moved
                // there first; the left factor of a QTransform product is applied first.
                const QTransform t = QTransform::fromTranslate(-r.left(), -r.top()) * toQTransform(*m);
                if (!finiteTransform(t)) continue;
                // The rectangle grows but the transform still maps the original cell, so the extra
                // strip continues the picture over the neighbour. Clipping to the surface keeps
                // the mesh's outer edge where it was.
                g.cells.emplace_back(r.adjusted(-growU, -growV, growU, growV).intersected(designRect), t);
                corners.insert(corners.end(), q.begin(), q.end());
            }
            // Cells without a usable transform were skipped above; if none is left there is
            // nothing to place.
            if (g.cells.empty() && g.triangles.empty()) return g;
            g.bounds = boundsOf(corners);
            g.kind = Placement::mesh;
            return g;
        }
        const std::optional<Matrix4> m = quadTransform(*quadOf(pixels), designWidth, designHeight);
        if (!m || !finiteTransform(toQTransform(*m))) return g;
        g.warp = toQTransform(*m);
        g.bounds = boundsOf(pixels);
        g.kind = Placement::warp;
        return g;
    }
    // Triangles, polygons, malformed and folded quads: the surface covers the shape's bounds.
    const QRectF b = shape.bounds();
    const QRectF r(b.left() * size.width(), b.top() * size.height(), b.width() * size.width(),
                   b.height() * size.height());
    // Takes the larger ratio as coverOf does, so the surface reaches every side of the shape's
    // bounds and the clip cuts off the rest.
    const double s = std::max(r.width() / designWidth, r.height() / designHeight);
    // Written as a negation so that NaN is rejected along with zero and negative scales.
    if (!(s > 0) || !std::isfinite(s)) return g;
    g.fit = QTransform(s, 0, 0, s, r.left() + (r.width() - designWidth * s) / 2,
                       r.top() + (r.height() - designHeight * s) / 2);
    g.clip = shape.path(size);
    if (!finiteTransform(g.fit) || g.clip.isEmpty()) return g;
    g.bounds = r;
    g.pixelsPerUnit = s;
    g.kind = Placement::fit;
    return g;
}

namespace {

void drawPlaced(QPainter& painter, const LayerPlacement& placement, const std::vector<DesignPiece>& pieces) {
    using Placement = LayerPlacement::Kind;
    const Placement kind = placement.kind;
    const QTransform& warp = placement.warp;
    const QTransform& fit = placement.fit;
    const QPainterPath clip = kind == Placement::fit ? ownCopy(placement.clip) : QPainterPath();
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QTransform base = painter.transform();
    const double baseOpacity = painter.opacity();
    for (const DesignPiece& piece : pieces) {
        painter.setOpacity(baseOpacity * piece.opacity);
        switch (kind) {
            case Placement::warp:
                // The placement comes first and the painter's own transform after it, so the layer
                // follows whatever scaling or offset the caller has set.
                painter.setTransform(warp * base);
                drawPiece(painter, piece, designRect);
                break;
            case Placement::mesh: {
                const auto drawCells = [&placement, &piece](QPainter& p, const QTransform& to) {
                    // In the mesh's order, the halves of a split cell where that cell stood.
                    std::size_t half = 0;
                    // The index carries on between calls, so each triangle is drawn once. With two
                    // cells and trianglesAfter of 0, 0, 2, 2, the first two triangles come before
                    // cell 0 and the last two after cell 1, through the closing call below.
                    const auto drawHalvesBefore = [&](std::size_t cell) {
                        for (; half < placement.triangles.size() && placement.trianglesAfter[half] <= cell; ++half) {
                            const auto& [area, transform] = placement.triangles[half];
                            p.setTransform(transform * to);
                            fillPiece(p, piece, area);
                        }
                    };
                    for (std::size_t i = 0; i < placement.cells.size(); ++i) {
                        drawHalvesBefore(i);
                        const auto& [rect, transform] = placement.cells[i];
                        p.setTransform(transform * to);
                        drawPiece(p, piece, rect);
                    }
                    drawHalvesBefore(placement.cells.size());
                };
                // An opaque piece may cover its overlaps twice without a visible change. A mesh
                // layer that is itself translucent is grouped by prepare, so its opacity applies
                // to the finished picture rather than to each cell.
                if (!seeThrough(piece)) {
                    drawCells(painter, base);
                    break;
                }
                // The cells overlap so that no seam shows between them: over see-through content
                // they are drawn apart, each in place of what lies under it, so that the overlaps
                // are not covered twice.
                painter.setTransform(base);
                // The piece's opacity is handed to the compositor below, so it is taken off the
                // painter here; otherwise it would count twice.
                painter.setOpacity(baseOpacity);
                const auto drawApart = [&](QPainter& apart) {
                    const QTransform to = apart.transform();
                    // Drawn straight onto the painter where no layer can be made.
                    if (&apart != &painter) {
                        apart.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
                        apart.setCompositionMode(QPainter::CompositionMode_Source);
                    }
                    drawCells(apart, to);
                };
                // One extra pixel on each side leaves room for the anti-aliased outer edge.
                GroupCompositor::composite(painter, placement.bounds.adjusted(-1, -1, 1, 1), piece.opacity, false,
                                           drawApart);
                break;
            }
            case Placement::fit: {
                painter.setTransform(base);
                if (piece.color) {
                    painter.fillPath(clip, *piece.color);
                } else if (!piece.image.isNull()) {
                    // The brush takes the picture to design space and then to the output. A
                    // texture brush repeats, but a piece that covers the surface, which in turn
                    // covers the shape's bounds, shows no repeat inside the clip.
                    QBrush brush(piece.image);
                    brush.setTransform(piece.imageToDesign * fit);
                    painter.fillPath(clip, brush);
                }
                break;
            }
            case Placement::none:
                break;
        }
    }
    painter.restore();
}

}  // namespace

void LayerDrawing::draw(QPainter& painter) const {
    const auto parts = [this](QPainter& p) {
        if (below) below->draw(p);
        drawPlaced(p, placement, pieces);
        if (above) above->draw(p);
    };
    // As a group the parts are combined first, and the opacity and luma key then apply once to the
    // result. Otherwise the opacity is multiplied into the painter and reaches each part
    // separately.
    if (group) {
        GroupCompositor::composite(painter, groupBounds, opacity, lumaKey, parts);
        return;
    }
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    parts(painter);
    painter.restore();
}

// Keeps entries_ in step with the layer's paint: the last entry is the current content and those
// before it are fading out. The layer's paint must not be null.
void QuadRenderer::updateContent(const QuadMapping& layer, qint64 now, qint64 durationMs) {
    const PaintSourcePtr& paint = layer.paint;
    if (entries_.empty()) {
        entries_.push_back({.paint = paint, .key = keyOf(*paint)});
        return;
    }
    Entry& current = entries_.back();
    // Comparing pointers first avoids writing the paint as JSON on frames where nothing changed.
    if (current.paint.get() != paint.get()) {
        QString key = keyOf(*paint);
        if (key == current.key) {
            // Same content in a new object: the entry keeps its fade and its held pictures, and
            // takes the new pointer so that the next frame matches at once.
            current.paint = paint;
        } else if (durationMs <= 0) {
            // Without a transition the new content replaces everything, including entries still
            // fading out.
            entries_.clear();
            entries_.push_back({.paint = paint, .key = std::move(key)});
        } else {
            crossFadeTo(entries_, {.paint = paint, .key = std::move(key)}, now, durationMs);
        }
    }
    dropFadedOut(entries_, now, durationMs);
}

void QuadRenderer::updateOpacity(const QuadMapping& layer, qint64 now, qint64 durationMs) {
    // An undefined opacity hides the layer rather than leave the animation undefined for good.
    const double target = layer.visible && std::isfinite(layer.opacity) ? std::clamp(layer.opacity, 0.0, 1.0) : 0.0;
    // On the first frame, without a transition, or while the opacity itself is animated, the value
    // is taken at once; fading towards a target that moves each frame would trail behind it.
    if (!opacityStarted_ || durationMs <= 0 || layer.isPropAnimated(AnimProp::opacity())) {
        opacityStarted_ = true;
        opacityFrom_ = opacityTo_ = target;
        return;
    }
    // An unchanged target lets a running fade go on from its original start time.
    if (target == opacityTo_) return;
    const double progress =
        std::clamp(static_cast<double>(now - opacityStart_) / static_cast<double>(durationMs), 0.0, 1.0);
    // A new target starts from the value reached so far, so the layer does not jump. If a 400 ms
    // fade from 0 to 1 is turned back after 100 ms, progress is 0.25 and the new fade runs from
    // 0.25 to 0. After an immediate change both ends are equal, so the old start time has no
    // effect.
    opacityFrom_ = opacityFrom_ + (opacityTo_ - opacityFrom_) * progress;
    opacityTo_ = target;
    opacityStart_ = now;
}

// Builds what each entry shows at this moment, in the order of entries_, and refills the lists of
// videos and loading files. It also sets newestLoading_, which holdWhileLoading reads right
// afterwards.
std::vector<QuadRenderer::Piece> QuadRenderer::piecesOf(const VideoPlayers& players, qint64 now, qint64 durationMs) {
    std::vector<Piece> pieces;
    videos_.clear();
    loading_.clear();
    // Checked apart from the fades: a picture due the instant its fade begins is waited for too.
    newestLoading_ = !entries_.empty() && waitsForPicture(entries_.back());
    for (Entry& entry : entries_) {
        const double value = entry.fade.value(now, durationMs);
        if (value <= 0) continue;
        PaintSourcePtr paint = entry.paint;
        if (const auto* library = paint->as<LibraryPaint>()) paint = library->resolved();
        Piece piece;
        piece.opacity = value;
        piece.key = entry.key;
        const auto grey = [&] { piece.color = QColor::fromRgba(missingGrey); };
        switch (paint->kind()) {
            case PaintKind::color:
                piece.color = QColor::fromRgba(paint->as<ColorPaint>()->argb);
                break;
            case PaintKind::image: {
                const std::optional<QString> file = context_.resolve(paint->as<ImagePaint>()->path);
                if (!file) {
                    grey();
                    break;
                }
                const ImageCache::Entry loaded = context_.images().get(*file);
                if (loaded.status == ImageCache::Status::ready) {
                    // Kept so that the entry goes on showing this picture if the cache later
                    // reports the file as loading again.
                    entry.lastImage = loaded.image;
                } else if (loaded.status == ImageCache::Status::failed) {
                    // Forgetting the old picture means that a later load is waited for like a
                    // first one.
                    entry.lastImage = QImage();
                    grey();
                    break;
                }
                if (entry.lastImage.isNull()) {
                    loading_.push_back(*file);
                    continue;
                }
                piece.image = entry.lastImage;
                piece.imageToDesign = coverOf(piece.image);
                break;
            }
            case PaintKind::video:
            case PaintKind::assetVideo: {
                // Fading out, it holds what it last showed, whatever its player does next.
                if (entry.fade.target == 0) {
                    // An entry that never showed a picture has nothing to hold and simply
                    // vanishes.
                    if (!entry.lastVideo) continue;
                    // Only the drawable part is copied, so the piece's key stays; the stored
                    // opacity is then replaced by the fade's current value.
                    static_cast<DesignPiece&>(piece) = *entry.lastVideo;
                    piece.opacity = value;
                    break;
                }
                const QString key = paint->kind() == PaintKind::video ? paint->as<VideoPaint>()->path
                                                                      : paint->as<AssetVideoPaint>()->asset;
                const VideoPlayerPtr player = players.value(key);
                // Followed while it opens too, so that its first picture replaces the grey.
                if (player) videos_.push_back(key);
                const bool initialised = player && player->value().initialised;
                // Asked before the picture is taken: one decoded meanwhile is still counted as
                // from before the seek, and the next frame shows it.
                if (initialised && player->seeking()) {
                    player->currentFrame();
                    // Another time's picture: the layer keeps what it showed until the sought one
                    // is decoded.
                    if (&entry == &entries_.back()) newestLoading_ = true;
                    continue;
                }
                // Cleared first so that, if no frame comes, the fade-out does not bring back an
                // older picture.
                entry.lastVideo.reset();
                if (!initialised) {
                    grey();
                } else {
                    piece.image = player->currentFrame();
                    if (piece.image.isNull()) continue;
                    piece.imageToDesign = coverOf(piece.image);
                }
                entry.lastVideo = static_cast<const DesignPiece&>(piece);
                break;
            }
            case PaintKind::text:
                piece.text = paint->as<TextPaint>();
                // The text pointer refers into the paint, so the piece keeps the paint too: held
                // pieces can outlive the entry they came from.
                piece.paint = paint;
                break;
            case PaintKind::none:
            case PaintKind::library:
                continue;
        }
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

// True only while an image is still loading and the entry has none to show. A missing file or a
// failed load is not waited for, since grey is drawn instead.
bool QuadRenderer::waitsForPicture(const Entry& entry) {
    if (!entry.lastImage.isNull()) return false;
    PaintSourcePtr paint = entry.paint;
    if (const auto* library = paint->as<LibraryPaint>()) paint = library->resolved();
    const auto* image = paint->as<ImagePaint>();
    if (!image) return false;
    const std::optional<QString> file = context_.resolve(image->path);
    return file && context_.images().get(*file).status == ImageCache::Status::loading;
}

void QuadRenderer::resumeOnceLoaded(qint64 now) {
    if (!waitingSince_ || (!entries_.empty() && waitsForPicture(entries_.back()))) return;
    const qint64 waited = now - *waitingSince_;
    // Shifting the starts by the wait leaves each fade's elapsed time as it was: with a start at
    // 900 and a wait from 1000 to 1600, the start becomes 1500 and the fade has again run for 100
    // ms. A seeking video passes the test above, so its wait ends here and begins again in the
    // same frame, which shifts the starts frame by frame.
    for (Entry& entry : entries_) entry.fade.start += waited;
    waitingSince_.reset();
}

// While the newest content is not ready, the last complete set of pieces is repeated, so the layer
// neither blinks nor fades to nothing. If there is no such set yet, whatever is available is
// returned.
std::vector<QuadRenderer::Piece> QuadRenderer::holdWhileLoading(std::vector<Piece> pieces, qint64 now) {
    if (newestLoading_) {
        // Only the first waiting frame sets the time, which resumeOnceLoaded later measures from.
        if (!waitingSince_) waitingSince_ = now;
        if (!shown_.empty()) return shown_;
        return pieces;
    }
    shown_ = pieces;
    return pieces;
}

// Flattens the pieces, with content transform, mask and oval applied, into one image of the design
// surface. The image is reused until one of the inputs gathered in the key changes.
DesignPiece QuadRenderer::compose(const QuadMapping& layer, const std::vector<Piece>& pieces, double rasterScale) {
    const QSize size(static_cast<int>(std::ceil(designWidth * rasterScale)),
                     static_cast<int>(std::ceil(designHeight * rasterScale)));
    // The mask's key is worked out only when the mask object changes, not on each frame.
    if (layer.mask != maskObject_) {
        maskObject_ = layer.mask;
        maskKey_ = layer.mask ? MaskImages::keyOf(*layer.mask) : QString();
    }
    Composed key{.content = layer.content,
                 .mask = maskKey_,
                 .ellipse = layer.shape->kind == ShapeKind::ellipse,
                 .family = context_.defaultFontFamily(),
                 .size = size};
    bool text = false;
    for (const Piece& piece : pieces) {
        key.pieces.emplace_back(piece.key, piece.opacity);
        // An image's cache key changes with its pixels, so a new video frame or a reloaded picture
        // composes anew although the paint is the same.
        key.images.push_back(piece.image.cacheKey());
        text = text || piece.text;
    }
    // Effects go into this image only through text, so for other content a changed effect need not
    // redraw it.
    if (text) key.textEffects = layer.effects;
    const auto sameKey = [&](const Composed& c) {
        const ContentTransform& a = c.content;
        const ContentTransform& b = key.content;
        return c.pieces == key.pieces && c.images == key.images && a.offset == b.offset && a.scale == b.scale &&
               a.rotation == b.rotation && c.mask == key.mask && c.ellipse == key.ellipse && c.family == key.family &&
               c.size == key.size && c.textEffects.has_value() == key.textEffects.has_value() &&
               (!c.textEffects || sameEffects(*c.textEffects, *key.textEffects));
    };
    if (!composed_ || !sameKey(*composed_)) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and the parts the pieces leave uncovered must be
        // transparent.
        image.fill(Qt::transparent);
        {
            // The inner block ends this painter before the image is moved into the cache.
            QPainter p(&image);
            p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            // The size was rounded up to whole pixels, so the exact ratio is taken for each axis
            // rather than rasterScale; the returned piece uses the inverse.
            const QTransform toImage = QTransform::fromScale(size.width() / designWidth, size.height() / designHeight);
            const std::optional<QTransform> content = contentMatrix(layer.content);
            p.setTransform(content ? *content * toImage : toImage);
            for (const Piece& piece : pieces) {
                p.setOpacity(piece.opacity);
                if (piece.text)
                    TextSurface::paint(p, designSurfaceSize(), *piece.text, layer.effects,
                                       context_.defaultFontFamily());
                else
                    drawPiece(p, piece, designRect);
            }
            p.setOpacity(1);
            // The mask and the oval belong to the surface, not to its content, so the content
            // transform and the last piece's opacity are taken off first.
            p.setTransform(toImage);
            if (layer.mask) MaskedSurface::apply(p, *layer.mask, designSurfaceSize(), context_.masks());
            if (layer.shape->kind == ShapeKind::ellipse) {
                // The oval fills the flat surface; the warp then bends it to the same curve that
                // shapeOutlinePath samples.
                QPainterPath oval;
                oval.addEllipse(designRect);
                MaskedSurface::keepOnly(p, oval, designSurfaceSize());
            }
        }
        key.image = std::move(image);
        composed_ = std::move(key);
    }
    return DesignPiece{
        .image = composed_->image,
        .imageToDesign = QTransform::fromScale(designWidth / size.width(), designHeight / size.height())};
}

// Advances the fades even when nothing is drawn, so a hidden layer is up to date when it returns.
// An empty result means nothing to draw, yet animating_ may be true: a fade-in begins at opacity 0
// and needs further frames.
std::optional<LayerDrawing> QuadRenderer::prepare(const QuadMapping& layer, const QSizeF& size, Duration transition,
                                                  const VideoPlayers& players, double resolution) {
    const qint64 now = context_.now();
    // The fades stand still while the layer waits for a picture.
    resumeOnceLoaded(now);
    // During a wait the content's clock stays at the moment the wait began, so a cross-fade
    // started meanwhile is shifted together with the others. The layer's own opacity below uses
    // the real time and keeps moving.
    const qint64 fadeNow = waitingSince_.value_or(now);
    const qint64 durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(transition).count();
    updateContent(layer, fadeNow, durationMs);
    updateOpacity(layer, now, durationMs);
    const double progress =
        durationMs > 0
            ? std::clamp(static_cast<double>(now - opacityStart_) / static_cast<double>(durationMs), 0.0, 1.0)
            : 1.0;
    const double opacity = opacityFrom_ + (opacityTo_ - opacityFrom_) * progress;
    animating_ = progress < 1 && opacityFrom_ != opacityTo_;
    for (const Entry& e : entries_) animating_ = animating_ || !e.fade.isSettled(fadeNow, durationMs);

    LayerDrawing drawing{
        .placement = LayerPlacement::of(layer, size, resolution), .opacity = opacity, .lumaKey = layer.lumaKey};
    // QTransform works out its kind lazily; doing it here keeps threads that draw from writing it.
    drawing.placement.warp.type();
    drawing.placement.fit.type();
    for (const auto& cell : drawing.placement.cells) cell.second.type();
    for (const auto& half : drawing.placement.triangles) half.second.type();
    lastPlacement_ = drawing.placement.kind;
    // Nothing is visible, so no video is reported as shown and no picture as awaited.
    if (drawing.placement.kind == Placement::none || !(opacity > 0)) {
        videos_.clear();
        loading_.clear();
        return std::nullopt;
    }

    std::vector<Piece> pieces = holdWhileLoading(piecesOf(players, fadeNow, durationMs), now);
    const bool text = std::any_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.text != nullptr; });
    // These cases cannot be drawn piece by piece through the placement, which knows only colours
    // and images spread over the surface.
    const bool composed = text || !layer.content.isIdentity() || layer.mask || layer.shape->kind == ShapeKind::ellipse;
    if (composed && !pieces.empty()) {
        drawing.pieces = {compose(layer, pieces, rasterScaleFor(drawing.placement.pixelsPerUnit * resolution))};
    } else {
        // The cached image is released once the layer no longer needs composing, but kept when
        // there are merely no pieces this frame.
        if (!composed) composed_.reset();
        drawing.pieces.assign(pieces.begin(), pieces.end());
    }

    const PaintKind kind = layer.paint->kind();
    const QRectF area(QPointF(0, 0), size);
    // Effects scale with the output's height: 1080 gives 1, and a preview 540 high gives 0.5.
    const double effectScale = size.height() / 1080;
    // Text has its effects drawn into the composed image already, so the outline ones are left to
    // the other kinds of content.
    const QPainterPath outline = !layer.effects.isEmpty() && kind != PaintKind::text && kind != PaintKind::none
                                     ? shapeOutlinePath(*layer.shape, size)
                                     : QPainterPath();
    const bool effects = !outline.isEmpty();
    for (const DesignPiece& piece : drawing.pieces) piece.imageToDesign.type();
    if (effects) {
        drawing.below = below_.prepare(outline, layer.effects, effectScale, false, resolution, area);
        drawing.above = above_.prepare(outline, layer.effects, effectScale, true, resolution, area);
    }
    // Translucent parts that overlap would show through each other: two layers of 0.5 drawn one
    // over the other cover 0.75. They are therefore combined first; a single piece without effects
    // can skip that cost.
    drawing.group =
        layer.lumaKey ||
        (opacity < 1 && (effects || drawing.placement.kind == Placement::mesh || drawing.pieces.size() > 1));
    if (drawing.group) {
        QRectF bounds = drawing.placement.bounds;
        // Effects can extend past the shape, and a group limited to the placement's bounds would
        // cut them off.
        if (effects) bounds |= ShapeEffectsPainter::reach(outline.boundingRect(), layer.effects, effectScale);
        drawing.groupBounds = bounds.intersected(area);
    }
    return drawing;
}

// Prepares at the resolution of the given painter and draws at once; a layer with nothing to show
// leaves the painter untouched.
void QuadRenderer::paint(QPainter& painter, const QuadMapping& layer, const QSizeF& size, Duration transition,
                         const VideoPlayers& players) {
    if (const std::optional<LayerDrawing> drawing = prepare(layer, size, transition, players, paintResolution(painter)))
        drawing->draw(painter);
}

}  // namespace brivon
