// One frame of the scene: each layer's picture masked, placed on the output, decorated with its
// effects, keyed and faded, then every layer drawn over black in row bands on the worker threads.
#include "NativeCompositor.h"

#include "NativeLayerDrawing.h"
#include "NativeLayerMemo.h"
#include "NativePixels.h"
#include "NativeWarp.h"
#include "model/Homography.h"
#include "render/BandPainter.h"
#include "render/ImageFilters.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace brivon {

namespace {

using Step = NativeLayerDrawing::Step;

// Mesh cells are drawn this much larger on every side, in canvas pixels and at least in output
// pixels, so that neighbours overlap and no seam shows.
constexpr double cellOverlap = 0.75;
constexpr QPainter::RenderHints hints = QPainter::Antialiasing | QPainter::SmoothPixmapTransform;

// Top-left, top-right, bottom-right, bottom-left.
QPolygonF cornersOf(const QRectF& rect) {
    return QPolygonF{rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft()};
}

std::optional<QTransform> quadMap(const QRectF& from, const QPolygonF& to) {
    QTransform map;
    if (!QTransform::quadToQuad(cornersOf(from), to, map) || !nativeWarp::isFinite(map)) return std::nullopt;
    return map;
}

bool allFinite(const QPolygonF& points) {
    for (const QPointF& p : points)
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return false;
    return true;
}

Step::Region regionOf(const QRectF& canvas, const QTransform& map) {
    return {canvas, map, map.mapRect(canvas).adjusted(-1, -1, 1, 1)};
}

// What a painter may still draw, in the coordinates of `base`: a band of the frame.
QRectF visibleArea(const QPainter& painter) {
    return painter.hasClipping() ? painter.clipBoundingRect() : QRectF(-1e9, -1e9, 2e9, 2e9);
}

// The pixels a band's painter writes, for drawing warped pictures without it.
struct WarpTarget {
    QImage* image = nullptr;
    QRect clip;
};

// The painter's image and clip, when it paints straight onto an image's pixels.
std::optional<WarpTarget> warpTargetOf(QPainter& painter) {
    QPaintDevice* device = painter.device();
    // The world transform must be the whole way to the pixels (no window, viewport or pixel ratio).
    if (!device || device->devType() != QInternal::Image || painter.deviceTransform() != painter.transform())
        return std::nullopt;
    auto* image = static_cast<QImage*>(device);
    if (image->format() != QImage::Format_ARGB32_Premultiplied || image->devicePixelRatio() != 1) return std::nullopt;
    QRect clip = image->rect();
    if (painter.hasClipping()) {
        if (painter.clipRegion().rectCount() > 1) return std::nullopt;
        clip &= painter.deviceTransform().mapRect(painter.clipBoundingRect()).toAlignedRect();
    }
    return WarpTarget{image, clip};
}

// The picture over `area` (canvas pixels) through `map`, without perspective.
void drawShape(QPainter& painter, const QTransform& base, const NativePicture& picture, const QTransform& map,
               const QPolygonF& area) {
    painter.setTransform(map * base);
    painter.setPen(Qt::NoPen);
    if (picture.plane) {
        painter.setBrush(*picture.plane);
        painter.drawPolygon(area);
        return;
    }
    // A texture brush repeats: the picture's own rectangle bounds it.
    QBrush brush(picture.image);
    brush.setTransform(picture.toCanvas);
    painter.setBrush(brush);
    painter.drawPolygon(area.intersected(picture.toCanvas.map(QPolygonF(QRectF(picture.image.rect())))));
}

void drawStep(QPainter& painter, const QTransform& base, const QRectF& visible, const Step& step,
              const std::optional<WarpTarget>& warp = std::nullopt) {
    painter.setOpacity(std::min(step.opacity, 1.0));
    painter.setCompositionMode(step.replace ? QPainter::CompositionMode_Source : QPainter::CompositionMode_SourceOver);
    if (step.regions.empty()) {
        if (step.raster.isNull() || !visible.intersects(step.raster.rect())) return;
        painter.setTransform(base);
        painter.drawImage(step.raster.at, step.raster.image);
        return;
    }
    const NativePicture& picture = step.picture;
    for (const auto& [region, map, reach, shape] : step.regions) {
        // A band draws only the cells that reach into it.
        if (!visible.intersects(reach)) continue;
        if (!shape.isEmpty()) {
            drawShape(painter, base, picture, map, shape.intersected(QPolygonF(region)));
        } else if (picture.plane) {
            const QPolygonF area = picture.planeArea(region);
            if (area.size() < 3) continue;
            painter.setTransform(base);
            painter.setPen(Qt::NoPen);
            painter.setBrush(*picture.plane);
            painter.drawPolygon(map.map(area));
        } else if (const std::optional<QRectF> source = picture.imageRegion(region); source && !source->isEmpty()) {
            const QTransform toTarget = picture.toCanvas * map * base;
            if (warp && nativeWarp::drawImage(*warp->image, warp->clip, toTarget, picture.image, *source,
                                              std::min(step.opacity, 1.0),
                                              step.replace ? nativeWarp::Blend::replace : nativeWarp::Blend::over))
                continue;
            painter.setTransform(toTarget);
            painter.drawImage(*source, picture.image, *source);
        }
    }
}

void drawSteps(QPainter& painter, const std::vector<Step>& steps) {
    BandPainter::draw(painter, [&steps](QPainter& band) {
        const QTransform base = band.transform();
        const QRectF visible = visibleArea(band);
        for (const Step& step : steps) drawStep(band, base, visible, step);
    });
}

NativeLayerMemo::StepSource sourceOf(const Step& step) {
    NativeLayerMemo::StepSource source{
        .image = step.picture.image.isNull() ? 0 : step.picture.image.cacheKey(),
        .plane = step.picture.plane ? std::optional<QRgb>(step.picture.plane->rgba()) : std::nullopt,
        .toCanvas = step.picture.toCanvas,
        .raster = step.raster.image.isNull() ? 0 : step.raster.image.cacheKey(),
        .at = step.raster.at,
        .opacity = step.opacity};
    for (const Step::Region& region : step.regions) {
        source.regions.push_back(region.canvas);
        source.maps.push_back(region.map);
    }
    return source;
}

std::vector<NativeLayerMemo::StepSource> sourcesOf(const std::vector<Step>& steps) {
    std::vector<NativeLayerMemo::StepSource> sources;
    sources.reserve(steps.size());
    for (const Step& step : steps) sources.push_back(sourceOf(step));
    return sources;
}

QRect boundsOf(const Step& step, const QRect& space) {
    QRect bounds;
    if (step.regions.empty()) return step.raster.rect() & space;
    for (const Step::Region& region : step.regions) bounds |= region.reach.toAlignedRect();
    return bounds & space;
}

// Sets rows [top, bottom) of the image to one premultiplied value.
void fillRows(QImage& image, uchar* pixels, int top, int bottom, quint32 value) {
    const qsizetype stride = image.bytesPerLine();
    for (int y = top; y < bottom; ++y) {
        auto* line = reinterpret_cast<quint32*>(pixels + y * stride);
        std::fill(line, line + image.width(), value);
    }
}

// Whether what lies under the picture shows through some of the canvas: its alpha, or a canvas it
// does not fill.
bool seeThrough(const NativePicture& picture) {
    if (picture.plane) return picture.plane->alpha() < 255 || !picture.toCanvas.isIdentity();
    if (picture.image.hasAlphaChannel() || picture.toCanvas.type() > QTransform::TxScale) return true;
    const QRectF shown = picture.toCanvas.mapRect(QRectF(picture.image.rect()));
    return !shown.adjusted(-0.01, -0.01, 0.01, 0.01).contains(NativePicture::canvas);
}

// A mesh's cells, which overlap so that no seam shows between them, drawn apart each in place of
// what lies under it: the overlaps of a see-through picture are not covered twice. As in the last
// frame when the cells are the same; the cells themselves, drawn over, when no picture can be made.
Step cellsApart(NativeLayerMemo& memo, Step cells, const QRect& space) {
    cells.replace = true;
    NativeLayerMemo::StepSource drawnFrom = sourceOf(cells);
    if (memo.meshSource == drawnFrom) return Step{.raster = memo.meshCells};
    memo.meshSource.reset();
    memo.meshCells = {};
    const QRect bounds = boundsOf(cells, space);
    NativeRaster drawn{QImage(bounds.size(), QImage::Format_ARGB32_Premultiplied), bounds.topLeft()};
    if (bounds.isEmpty() || drawn.isNull()) {
        cells.replace = false;
        return cells;
    }
    uchar* pixels = drawn.image.bits();
    QPainter painter(&drawn.image);
    painter.setRenderHints(hints);
    painter.setTransform(QTransform::fromTranslate(-bounds.x(), -bounds.y()));
    BandPainter::draw(
        painter,
        [&cells](QPainter& band) {
            const QTransform base = band.transform();
            drawStep(band, base, visibleArea(band), cells, warpTargetOf(band));
        },
        [&drawn, pixels](int top, int bottom) { fillRows(drawn.image, pixels, top, bottom, 0); }, {});
    painter.end();
    memo.meshCells = drawn;
    memo.meshSource = std::move(drawnFrom);
    return Step{.raster = std::move(drawn)};
}

// A group's rows that lie in the output's rows [top, bottom): cleared, drawn, then keyed (alpha
// from the colour: twice the Rec. 601 luma less 0.04).
void drawGroupRows(const NativeLayerDrawing::Group& group, int top, int bottom) {
    const int first = std::max(top, group.at.y()) - group.at.y();
    const int last = std::min(bottom, group.at.y() + group.size.height()) - group.at.y();
    if (last <= first) return;
    QImage rows(group.pixels + first * group.stride, group.size.width(), last - first, group.stride,
                QImage::Format_ARGB32_Premultiplied);
    fillRows(rows, rows.bits(), 0, rows.height(), 0);
    {
        QPainter painter(&rows);
        painter.setRenderHints(hints);
        painter.setClipRect(rows.rect());
        painter.setTransform(QTransform::fromTranslate(-group.at.x(), -group.at.y() - first));
        const QTransform base = painter.transform();
        const QRectF visible = visibleArea(painter);
        const std::optional<WarpTarget> warp = warpTargetOf(painter);
        for (const Step& step : group.steps) drawStep(painter, base, visible, step, warp);
    }
    if (group.lumaKey) applyColorMatrix(rows, lumaKeyMatrix());
}

}  // namespace

void NativeCompositor::render(qint64 atUs, QImage& frame) {
    const QSize size(static_cast<int>(scene_->width()), static_cast<int>(scene_->height()));
    if (frame.size() != size || frame.format() != QImage::Format_ARGB32_Premultiplied)
        frame = QImage(size, QImage::Format_ARGB32_Premultiplied);
    if (frame.isNull()) return;
    const std::vector<NativeLayer>& sceneLayers = scene_->layers();
    const std::size_t count = sceneLayers.size();
    memos_.resize(count);
    stillBytes_ = 0;
    // Each layer as it stands at t; none where there is nothing to draw.
    std::vector<std::optional<NativeResolved>> resolved(count);
    for (std::size_t i = 0; i < count; ++i)
        if (sceneLayers[i].vertices.size() >= 3) resolved[i] = scene_->resolveUs(sceneLayers[i], atUs);
    openMediaAhead(resolved);
    // Layers showing a video come last, in their order: their readers decode meanwhile, and the
    // first of two uses at one time is still the one that reads.
    std::vector<std::optional<NativeLayerDrawing>> drawings(count);
    for (const bool video : {false, true})
        for (std::size_t i = 0; i < count; ++i)
            if (resolved[i] && resolved[i]->paint.isVideo() == video) drawings[i] = prepareLayer(i, *resolved[i]);
    std::vector<NativeLayerDrawing> layers;
    layers.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (drawings[i])
            layers.push_back(std::move(*drawings[i]));
        else
            // A layer left out of this frame keeps no picture, which the budget would not count.
            memos_[i].forgetGroup();
    }
    dropIdleVideos(atUs);

    // Each band of rows is made opaque black on its own thread just before its layers are drawn,
    // and the pictures of layers drawn apart get their rows of that band.
    uchar* pixels = frame.bits();
    QPainter painter(&frame);
    painter.setRenderHints(hints);
    BandPainter::draw(
        painter,
        [&layers](QPainter& band) {
            const QTransform base = band.transform();
            const QRectF visible = visibleArea(band);
            const std::optional<WarpTarget> warp = warpTargetOf(band);
            for (const NativeLayerDrawing& layer : layers)
                for (const Step& step : layer.steps) drawStep(band, base, visible, step, warp);
        },
        [&frame, &layers, pixels](int top, int bottom) {
            fillRows(frame, pixels, top, bottom, 0xff000000u);
            for (const NativeLayerDrawing& layer : layers)
                if (layer.group) drawGroupRows(*layer.group, top, bottom);
        },
        {});
}

qint64 NativeCompositor::keptBytes() const {
    qint64 bytes = 0;
    for (const NativeLayerMemo& memo : memos_) bytes += memo.group.sizeInBytes();
    return bytes;
}

std::optional<NativeLayerDrawing> NativeCompositor::prepareLayer(std::size_t index, const NativeResolved& r) {
    const NativeLayer& layer = scene_->layers()[index];
    std::optional<NativePicture> sourced = source(r.paint, r.mediaUs, r.effects, NativeVideoUse{index, r.clip});
    if (!sourced) return std::nullopt;
    NativePicture picture = applyContent(*sourced, r.content);
    if (!nativeWarp::isFinite(picture.toCanvas)) return std::nullopt;

    NativeLayerMemo& memo = memos_[index];
    const QSize space(static_cast<int>(scene_->width()), static_cast<int>(scene_->height()));
    const QRect frameRect(QPoint(0, 0), space);
    const double s = space.height() / 1080.0;

    const bool hasMask = layer.mask && layer.mask->vertices.size() >= 3;
    const bool ellipse = layer.kind == u"ellipse";
    if (hasMask && memo.mask != layer.mask) {
        memo.mask = layer.mask;
        memo.maskImage = maskImage(path(layer.mask->vertices, srcSize), srcSize, layer.mask->inverted, layer.mask->feather);
        memo.masked.reset();
    }
    if ((hasMask && memo.maskImage) || ellipse) {
        // A still image or a plane masked the same way as in the last frame is not masked again.
        const qint64 image = picture.plane ? 0 : picture.image.cacheKey();
        const std::optional<QRgb> plane = picture.plane ? std::optional<QRgb>(picture.plane->rgba()) : std::nullopt;
        if (!memo.masked || memo.maskedImage != image || memo.maskedPlane != plane ||
            memo.maskedPlacement != picture.toCanvas || memo.maskedEllipse != ellipse) {
            memo.maskedImage = image;
            memo.maskedPlane = plane;
            memo.maskedPlacement = picture.toCanvas;
            memo.maskedEllipse = ellipse;
            if (hasMask && memo.maskImage) picture = masked(picture, *memo.maskImage);
            if (ellipse) {
                static const std::optional<QImage> ellipseClip = [] {
                    QPainterPath inscribed;
                    inscribed.addEllipse(NativePicture::canvas);
                    return maskImage(inscribed, srcSize, false, 0);
                }();
                if (ellipseClip) picture = masked(picture, *ellipseClip);
            }
            memo.masked = picture;
        }
        picture = *memo.masked;
    }
    if (!picture.plane && !picture.imageRegion(NativePicture::canvas)) picture = picture.flattened();

    // Placement on the output.
    Step content{.picture = picture};
    bool apart = false;
    const bool quadLike = (layer.kind == u"quad" || layer.kind == u"ellipse") && r.vertices.size() == 4;
    // Crossed or concave corners: a quad is drawn as its polygon, an ellipse not at all.
    const bool folded =
        quadLike && drawsBeyondOutline({r.vertices[0].p, r.vertices[1].p, r.vertices[2].p, r.vertices[3].p});
    if (folded && ellipse) return std::nullopt;
    if (quadLike && !folded) {
        std::vector<QPointF> corners;
        QPolygonF target;
        for (const NativeVertex& v : r.vertices) {
            corners.push_back(v.p);
            target << QPointF(v.p.x() * space.width(), v.p.y() * space.height());
        }
        const bool warped = layer.mesh && !layer.mesh->offsets.empty() &&
                            std::any_of(layer.mesh->offsets.begin(), layer.mesh->offsets.end(),
                                        [](const QPointF& o) { return o.x() != 0 || o.y() != 0; });
        if (warped) {
            for (const MeshCell& cell : layer.mesh->subCells(corners)) {
                const QRectF src(cell.rect.x() * srcSize.width(), cell.rect.y() * srcSize.height(),
                                 cell.rect.width() * srcSize.width(), cell.rect.height() * srcSize.height());
                if (!(src.width() > 0 && src.height() > 0)) continue;
                // As many output pixels too where the cell is drawn smaller.
                const std::optional<QPointF> least = cell.growthFor(cellOverlap, space);
                const double eu = std::max(cellOverlap / src.width(), least ? least->x() : 0.0);
                const double ev = std::max(cellOverlap / src.height(), least ? least->y() : 0.0);
                if (!least || !cell.isProjective(eu, ev)) {
                    // Concave or folded: two flat halves, as no homography may draw it.
                    for (const MeshCell::Triangle& half : cell.triangles()) {
                        const std::optional<QTransform> map = half.map(srcSize, space);
                        if (!map) continue;
                        const QPolygonF shape = half.grownSource(srcSize, 2 * cellOverlap)
                                                    .intersected(QPolygonF(NativePicture::canvas));
                        const QRectF canvas = shape.boundingRect() & NativePicture::canvas;
                        content.regions.push_back(
                            {canvas, *map, map->mapRect(canvas).adjusted(-1, -1, 1, 1), shape});
                    }
                    continue;
                }
                const std::optional<NativeScene::Homography> h =
                    NativeScene::homography({cell.points[0], cell.points[1], cell.points[2], cell.points[3]});
                if (!h) continue;
                QPolygonF grownTarget;
                for (const QPointF& unit : {QPointF(-eu, -ev), QPointF(1 + eu, -ev), QPointF(1 + eu, 1 + ev), QPointF(-eu, 1 + ev)}) {
                    const QPointF p = NativeScene::apply(*h, unit);
                    grownTarget << QPointF(p.x() * space.width(), p.y() * space.height());
                }
                const QRectF grown =
                    src.adjusted(-eu * src.width(), -ev * src.height(), eu * src.width(), ev * src.height());
                if (!allFinite(grownTarget)) continue;
                if (const std::optional<QTransform> map = quadMap(grown, grownTarget))
                    content.regions.push_back(regionOf(grown & NativePicture::canvas, *map));
            }
            apart = !content.regions.empty() && seeThrough(picture);
            if (apart) content = cellsApart(memo, std::move(content), frameRect);
        } else if (allFinite(target)) {
            if (const std::optional<QTransform> map = quadMap(NativePicture::canvas, target))
                content.regions.push_back(regionOf(NativePicture::canvas, *map));
        }
        if (content.regions.empty() && content.raster.isNull()) return std::nullopt;
    } else {
        const QPainterPath outline = path(r.vertices, space);
        const QRectF box = outline.boundingRect();
        if (!(box.width() > 0 && box.height() > 0) || !std::isfinite(box.width()) || !std::isfinite(box.height()))
            return std::nullopt;
        const QRect area = box.toAlignedRect() & frameRect;
        if (area.isEmpty()) return std::nullopt;
        if (!memo.fillMask || memo.fillVertices != r.vertices || memo.fillSpace != space) {
            memo.fillMask = maskRaster(outline, area);
            memo.fillVertices = r.vertices;
            memo.fillSpace = space;
            memo.fillArgb.reset();
        }
        if (!memo.fillMask) return std::nullopt;
        if (picture.plane && picture.toCanvas.isIdentity()) {
            // A plane scaled to cover the box covers all of it.
            const quint32 argb = picture.plane->rgba();
            if (memo.fillArgb != argb) {
                memo.fillColour = colorize(*memo.fillMask, argb);
                memo.fillArgb = argb;
            }
            content = Step{.raster = memo.fillColour};
        } else {
            const double k = std::max(box.height() / srcSize.height(), box.width() / srcSize.width());
            const QTransform fit(k, 0, 0, k, box.x() + (box.width() - srcSize.width() * k) / 2,
                                 box.y() + (box.height() - srcSize.height() * k) / 2);
            NativeRaster filled{QImage(area.size(), QImage::Format_ARGB32_Premultiplied), area.topLeft()};
            if (filled.isNull()) return std::nullopt;
            filled.image.fill(Qt::transparent);
            {
                QPainter painter(&filled.image);
                painter.setRenderHints(hints);
                painter.setClipRect(box.translated(-area.topLeft()));
                painter.setTransform(QTransform::fromTranslate(-area.x(), -area.y()));
                drawSteps(painter, {Step{.picture = picture, .regions = {regionOf(NativePicture::canvas, fit)}}});
            }
            nativePixels::multiply(filled, *memo.fillMask);
            content = Step{.raster = std::move(filled)};
        }
    }

    if (!apart) {
        memo.meshSource.reset();
        memo.meshCells = {};
    }

    // Shape effects: beneath the layer, shadow lowest, and over it.
    const NativeEffects& e = r.effects;
    const bool anyEffect = e.strokeWidth > 0 || e.hasShadow || e.glowRadius > 0 || e.bevelDepth > 0;
    std::vector<Step> steps;
    if (anyEffect && r.paint.type != u"text") {
        if (!memo.hasEffects || memo.effectsEllipse != ellipse || memo.effectsVertices != r.vertices ||
            !(memo.effects == e) || memo.effectsSpace != space) {
            memo.hasEffects = true;
            memo.effectsEllipse = ellipse;
            memo.effectsVertices = r.vertices;
            memo.effects = e;
            memo.effectsSpace = space;
            memo.below.clear();
            memo.above.clear();
            const QPainterPath outline = ellipse ? ellipseOutline(r.vertices, space) : path(r.vertices, space);
            const QRectF bounds = outline.boundingRect();
            if (std::isfinite(bounds.width()) && std::isfinite(bounds.height()) && !outline.isEmpty()) {
                const int margin = silhouetteMargin(e, s);
                const QRect area = bounds.toAlignedRect().adjusted(-margin, -margin, margin, margin) & frameRect;
                if (const std::optional<NativeRaster> silhouette = maskRaster(outline, area)) {
                    memo.below = shapeEffects(*silhouette, frameRect, e, s, false);
                    memo.above = shapeEffects(*silhouette, frameRect, e, s, true);
                }
            }
        }
        // In the list's order, as the canvas and the GPU outputs draw them: the glow over the shadow.
        for (const NativeRaster& below : memo.below) steps.push_back(Step{.raster = below});
        steps.push_back(std::move(content));
        for (const NativeRaster& above : memo.above) steps.push_back(Step{.raster = above});
    } else {
        steps.push_back(std::move(content));
    }

    const double opacity = r.opacity;
    std::vector<NativeLayerMemo::StepSource> sources = sourcesOf(steps);
    const bool asLastFrame = memo.lastSources == sources;
    memo.stillFrames = asLastFrame ? memo.stillFrames + 1 : 0;
    memo.lastSources = std::move(sources);
    // Twice the same, so that a layer changing every other frame (a video at half the frame
    // rate) does not make a picture it never puts down again.
    const bool still = memo.stillFrames >= 2;
    QRect bounds;
    for (const Step& step : steps) bounds |= boundsOf(step, frameRect);
    // Luma key and opacity apply to the layer as a whole: drawn apart first when they must.
    const bool mustGroup = layer.lumaKey || (opacity < 1 && (steps.size() > 1 || steps.front().regions.size() > 1));
    // A layer drawn as in the last two frames is drawn apart too when that spares work, sampling a
    // picture or putting down several steps, and its picture fits in what is left of the budget:
    // the picture is then kept, and only put down again.
    const bool costly = steps.size() > 1 || std::any_of(steps.begin(), steps.end(), [](const Step& step) {
                            return !step.regions.empty() && !step.picture.plane;
                        });
    const qint64 bytes = static_cast<qint64>(bounds.width()) * bounds.height() * 4;
    const bool kept = !mustGroup && still && costly && !bounds.isEmpty() && stillBytes_ + bytes <= stillBudget_;
    const auto direct = [&memo, &steps, opacity] {
        memo.forgetGroup();
        if (opacity < 1) steps.front().opacity = opacity;
        return NativeLayerDrawing{.steps = std::move(steps)};
    };
    if (!mustGroup && !kept) return direct();
    if (bounds.isEmpty()) return std::nullopt;
    NativeLayerDrawing drawing;
    // A kept picture was drawn from the last frame's steps: a layer left out of a frame, or drawn
    // directly, lets go of it.
    const bool unchanged = memo.groupKeyed && asLastFrame && memo.groupBounds == bounds &&
                           memo.group.size() == bounds.size() && memo.group.isDetached();
    if (!unchanged) {
        memo.groupKeyed = false;
        if (memo.group.size() != bounds.size() || !memo.group.isDetached())
            memo.group = QImage(bounds.size(), QImage::Format_ARGB32_Premultiplied);
        if (memo.group.isNull()) {
            if (mustGroup) return std::nullopt;
            return direct();
        }
        // Drawn in the frame's bands (see render).
        drawing.group = NativeLayerDrawing::Group{.pixels = memo.group.bits(),
                                                  .stride = memo.group.bytesPerLine(),
                                                  .size = bounds.size(),
                                                  .at = bounds.topLeft(),
                                                  .steps = std::move(steps),
                                                  .lumaKey = layer.lumaKey};
        memo.groupBounds = bounds;
        memo.groupKeyed = true;
    }
    if (kept) stillBytes_ += bytes;
    drawing.steps.push_back(Step{.raster = {memo.group, bounds.topLeft()}, .opacity = std::min(opacity, 1.0)});
    return drawing;
}

}  // namespace brivon
