#pragma once

#include "NativePicture.h"
#include "NativeRaster.h"
#include "NativeScene.h"
#include "NativeVideoUse.h"
#include "SequentialVideoSource.h"
#include "TextPictureCache.h"
#include "media/MediaStore.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QSet>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace brivon {

struct NativeLayerDrawing;
struct NativeLayerMemo;

// The host's renderer of a NativeScene: the pictures of paints on the 1280 × 720 design canvas,
// with caches of decoded images, video readers and text pictures; masks, outlines and effects;
// and whole frames for the native export. GPU outputs take its text pictures by key. One instance
// is used by one thread at a time (an output's render thread, holding its text rasterizer's lock,
// or an export's worker); instances share nothing but the fonts.
//
// Pictures are in pixels with the origin at the top-left and y down: a normalised scene point
// (x, y) lies at (x·W, y·H) on a W × H output.
class NativeCompositor {
public:
    static constexpr QSize srcSize{1280, 720};

    // What a GPU output gets for a text key: the recipe string, and the picture unless the output
    // already holds that very recipe string or nothing could be drawn (then it keeps its texture).
    struct TextAnswer {
        QString recipe;
        std::optional<QImage> image;
    };

    // The most memory the pictures of still layers kept from frame to frame take together.
    static constexpr qint64 defaultStillBudget = qint64(256) << 20;

    // A null scene counts as an empty one. Registers the asset folder's fonts, once per process.
    NativeCompositor(std::shared_ptr<const NativeScene> scene, QString mediaRoot,
                     qint64 textBudgetBytes = TextPictureCache::defaultBudget,
                     qint64 stillBudgetBytes = defaultStillBudget);
    ~NativeCompositor();
    NativeCompositor(const NativeCompositor&) = delete;
    NativeCompositor& operator=(const NativeCompositor&) = delete;

    const NativeScene& scene() const { return *scene_; }
    const QString& mediaRoot() const { return root_; }

    // The text picture for a key of the scene: none when the key names no layer or a paint
    // without text; else the recipe string, with the picture (1280 × 720, RGBA8888 premultiplied)
    // unless it equals `knownRecipe` or the text gives nothing to draw. A clip index that is not a
    // number or out of range falls back to the layer's own paint; a clip's text is drawn with its
    // layer's effects.
    std::optional<TextAnswer> textImage(const QString& key, const NativeScene& scene,
                                        const std::optional<QString>& knownRecipe);
    // The picture of a text paint through the cache of text pictures, drawn only on a miss.
    std::optional<QImage> textPicture(const NativeTextRecipe& recipe, quint32 argb, const NativeEffects& effects);
    const TextPictureCache& texts() const { return texts_; }

    // Every ".ttf" file (in any letter case) of the asset folder's "fonts", for this process, at
    // most once however many threads ask.
    static void registerFonts();
    // The ids of the ".ttf" files of the folder that registered; nothing when it cannot be listed.
    static QList<int> registerFontFolder(const QString& folder);

    // The file a media path names, by the media store's rules: "assets/" paths in the asset
    // folder, others inside the media root; none (missing media) for anything else.
    std::optional<QString> resolvePath(const QString& mediaPath) const;

    // The picture of a paint covering the design canvas: a colour plane, an image or the video
    // frame at `mediaUs` (at 0 without one) scaled to cover it, or the text picture; none for
    // other types and for media that cannot be read (tried again on the next call). A video is
    // read by the reader of its use, unless another use of the same file was given the same media
    // time (to the microsecond) in this frame: that use's picture is taken, and this use's reader
    // let go until their times part.
    std::optional<NativePicture> source(const NativePaint& paint, std::optional<qint64> mediaUs,
                                        const NativeEffects& effects, const NativeVideoUse& use);
    // Moved, scaled and turned clockwise about the canvas centre, cropped to the canvas.
    static NativePicture applyContent(const NativePicture& picture, const NativeContent& content);

    // The closed outline of vertices at scale (w, h), each point placed at (x·w − ox, y·h − oy):
    // straight edges, cubic curves where a handle leaves or enters.
    static QPainterPath path(const std::vector<NativeVertex>& vertices, const QSizeF& scale,
                             const QPointF& origin = {});
    // The 64-segment ellipse that the projective map of the unit square onto four vertices makes
    // of the inscribed circle, at the size's scale; empty for any other number of vertices.
    static QPainterPath ellipseOutline(const std::vector<NativeVertex>& vertices, const QSizeF& size);
    // A grey mask of the size: 1 inside the outline (non-zero winding), 0 outside, swapped when
    // inverted; blurred with sigma feather / 2, edges extended, when feather > 0.
    static std::optional<QImage> maskImage(const QPainterPath& outline, const QSize& size, bool inverted,
                                           double feather);
    // The outline's grey mask (not inverted, no feather) over the part `within` of a larger space.
    static std::optional<NativeRaster> maskRaster(const QPainterPath& outline, const QRect& within);
    // The picture where the canvas-sized grey mask is white, transparent where it is black.
    static NativePicture masked(const NativePicture& picture, const QImage& mask);
    // The colour, with its alpha, seen through the grey mask.
    static NativeRaster colorize(const NativeRaster& grey, quint32 argb);
    // Disc-shaped morphological maximum and minimum; unchanged for a radius of 0 or below.
    static NativeRaster dilate(const NativeRaster& grey, double radius);
    static NativeRaster erode(const NativeRaster& grey, double radius);
    // White from `halfWidth` outside the outline to `halfWidth` inside it.
    static NativeRaster ring(const NativeRaster& silhouette, double halfWidth);
    // The shape effects of a silhouette in an output space: below the layer (shadow, glow) or
    // above it (bevel light side, bevel dark side, stroke), lengths times `scale`. The silhouette
    // must reach far enough around its outline for the effects' spread (silhouetteMargin).
    static std::vector<NativeRaster> shapeEffects(const NativeRaster& silhouette, const QRect& space,
                                                  const NativeEffects& effects, double scale, bool above);
    // How far around an outline the effects can spread, in output pixels.
    static int silhouetteMargin(const NativeEffects& effects, double scale);

    // One frame of the scene at t (in microseconds) into `frame` (made W × H, Format_ARGB32_Premultiplied, when it
    // is not): opaque black, then every layer bottom to top. Never fails: a layer that cannot be
    // drawn is left out. A layer drawn as in the last two frames may be put down as the picture
    // kept from them, within the still budget: the same pixels but for rounding (within 1, within
    // 2 where the layer is faded, since its opacity is then applied in 8 bits). The reader of a
    // use that is not active at t any more (its clip has ended, or a clip covers the layer's own
    // paint) is let go.
    void render(qint64 atUs, QImage& frame);
    // What the pictures kept from the last frame for the next one take, in bytes.
    qint64 keptBytes() const;
    // The video readers open, one for each use of a video that reads for itself.
    const std::map<NativeVideoUse, std::unique_ptr<SequentialVideoSource>>& videos() const { return videos_; }
    // Ends every video reader's reading.
    void stopVideos();
    // The media paths of image and video paints that were to be drawn but could not be read (no
    // such file, or one that does not open or decode), since the compositor was made.
    const QSet<QString>& unreadMedia() const { return unreadMedia_; }

    // ARGB, alpha in the top byte.
    static QColor color(quint32 argb);
    // A Gaussian blur of sigma = radius with the picture's edges extended, in a premultiplied
    // 32-bit format (grey stays grey), the same size; the picture itself for a radius of 0 or below.
    static QImage blur(const QImage& picture, double radius);
    static NativeRaster blur(const NativeRaster& picture, double radius);
    // The picture scaled to cover the design canvas, centred and cropped to it; one without width
    // or height is returned as it is.
    static QImage cover(const QImage& picture);

private:
    std::optional<QImage> textPicture(const QString& recipeString, const NativeTextRecipe& recipe, quint32 argb,
                                      const NativeEffects& effects);
    // The drawing of layer `index` as it stands at the frame's time.
    std::optional<NativeLayerDrawing> prepareLayer(std::size_t index, const NativeResolved& resolved);
    // Opens the readers the frame's videos still lack, side by side, and starts their reading,
    // while this thread reads the images not read yet; by layer, as each stands at the frame's time.
    void openMediaAhead(const std::vector<std::optional<NativeResolved>>& layers);
    // An image paint's picture from the cache, else read from its file and kept; none when it
    // cannot be read (logged once per file).
    std::optional<QImage> image(const QString& mediaPath);
    // Lets go of the readers of uses not active at t; ends the frame's sharing of video pictures.
    void dropIdleVideos(qint64 atUs);

    std::shared_ptr<const NativeScene> scene_;
    QString root_;
    MediaStore store_;
    TextPictureCache texts_;
    std::map<NativeVideoUse, std::unique_ptr<SequentialVideoSource>> videos_;
    // The uses whose reader could not be opened ahead of this frame: not tried again until the next.
    std::set<NativeVideoUse> unopenedVideos_;
    // The video pictures given so far in this frame, by media path and media time in microseconds.
    std::map<std::pair<QString, qint64>, QImage> shownVideos_;
    QHash<QString, QImage> images_;
    // Image files that could not be read, logged once each; they are tried again on every call.
    QSet<QString> unreadImages_;
    QSet<QString> unreadMedia_;
    // What a layer's masks, outline and effects gave at the last frame, by layer index.
    std::vector<NativeLayerMemo> memos_;
    qint64 stillBudget_;
    // What the pictures of still layers kept so far in this frame take.
    qint64 stillBytes_ = 0;
};

}  // namespace brivon
