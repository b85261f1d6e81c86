/*
 * Draws the small preview tile of a layer, either as a widget of its own or through the static
 * paint() into any painter, as the row delegate does. shownPaint() chooses which paint stands for
 * the layer, lookOf() turns it into a fill, picture path and icons, and paint() draws those by
 * what the picture store answers. A picture that isn't ready leaves an icon in its place; the
 * store's changed signal repaints the widget, while callers of the static paint() must arrange
 * their own repaint.
 */
#include "LayerThumbnail.h"

#include "ThumbnailPictures.h"
#include "model/LibraryPaint.h"
#include "model/TextPaint.h"
#include "theme/BrivonIcons.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <utility>

namespace brivon {

namespace {

constexpr double radius = 4;
constexpr QRgb tileColour = 0xFF111114;
const QString libraryAssets = QStringLiteral("assets/library/");

// What the tile shows: a picture when one is ready, else a dark tile with an icon.
struct Look {
    std::optional<QRgb> fill;
    QString picturePath;
    QString icon;
    QRgb iconColour = brivonColors::onSurfaceVariant;
    // The icon while the picture is missing.
    QString missingIcon;
};

// The first clip is consulted just when the layer's paint is of kind none, and used if that clip
// has a paint. The result is never null, since a layer without a paint gets the shared NonePaint;
// paint() dereferences it unchecked.
PaintSourcePtr shownPaint(const QuadMapping& layer) {
    if (layer.paint && layer.paint->kind() == PaintKind::none && !layer.clips.empty() && layer.clips.front()->paint)
        return layer.clips.front()->paint;
    return layer.paint ? layer.paint : NonePaint::instance();
}

Look lookOf(const PaintSource& paint) {
    const QString film = QStringLiteral("film");
    switch (paint.kind()) {
    case PaintKind::none: return {.icon = QStringLiteral("layers-off")};
    // A colour has neither picture nor icon: the filled tile is the whole preview.
    case PaintKind::color: return {.fill = paint.as<ColorPaint>()->argb};
    case PaintKind::image:
        return {.picturePath = paint.as<ImagePaint>()->path, .icon = QStringLiteral("image"), .missingIcon = QStringLiteral("image-broken")};
    case PaintKind::assetVideo: {
        QString asset = paint.as<AssetVideoPaint>()->asset;
        // Library videos have a still beside them under the same name: assets/library/x.mp4 looks
        // for assets/library/x.jpg. Other asset videos show the film icon.
        if (!asset.startsWith(libraryAssets)) return {.icon = film};
        if (asset.endsWith(QLatin1String(".mp4"))) asset.chop(4);
        return {.picturePath = asset + QStringLiteral(".jpg"), .icon = film, .missingIcon = film};
    }
    case PaintKind::text: return {.icon = QStringLiteral("text"), .iconColour = paint.as<TextPaint>()->argb};
    case PaintKind::video: return {.icon = film};
    case PaintKind::library: {
        const auto* item = paint.as<LibraryPaint>();
        const QString icon = item->libraryKind == LibraryKind::video ? film : QStringLiteral("image");
        return {.picturePath = QStringLiteral("collections/") + item->id + QStringLiteral(".jpg"), .icon = icon, .missingIcon = icon};
    }
    }
    return {.icon = QStringLiteral("layers-off")};
}

}  // namespace

LayerThumbnail::LayerThumbnail(state::Container& container, QuadMappingPtr layer, int size, QWidget* parent)
    : QWidget(parent), layer_(std::move(layer)), pictures_(new ThumbnailPictures(container, this)) {
    setFixedSize(tileSize(size));
    connect(pictures_, &ThumbnailPictures::changed, this, qOverload<>(&QWidget::update));
}

void LayerThumbnail::setLayer(QuadMappingPtr layer) {
    // Compared by pointer, not by content: a layer changed in place under the same pointer would
    // not cause a repaint.
    if (layer == layer_) return;
    layer_ = std::move(layer);
    update();
}

QSize LayerThumbnail::tileSize(int height) {
    // Rounded to the nearest pixel: a height of 28 gives 49.78, so 50.
    return {static_cast<int>(std::lround(height * 16.0 / 9.0)), height};
}

void LayerThumbnail::paint(QPainter& painter, const QRectF& tile, const QuadMapping& layer, ThumbnailPictures& pictures) {
    const Look look = lookOf(*shownPaint(layer));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    // Drawn half a pixel inside the tile, so the one pixel outline stroked on this path stays
    // within its edges instead of spilling over them.
    outline.addRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(outline, QColor::fromRgba(look.fill.value_or(tileColour)));
    QString icon = look.icon;
    if (!look.picturePath.isEmpty()) {
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // Asked for in device pixels, rounded up, so the picture stays sharp on dense screens: a
        // 50 by 28 tile at ratio 1.25 asks for 63 by 35.
        const QSize pixels(static_cast<int>(std::ceil(tile.width() * ratio)), static_cast<int>(std::ceil(tile.height() * ratio)));
        const ThumbnailPictures::Picture picture = pictures.picture(look.picturePath, pixels);
        if (picture.status == ThumbnailPictures::Status::ready) {
            // The clip rounds the picture's corners. It is switched off again so that it doesn't
            // cut the outline drawn below, and restore() brings back whatever clip the caller had.
            painter.setClipPath(outline);
            painter.drawImage(tile, picture.image);
            painter.setClipping(false);
            icon.clear();
        } else if (picture.status == ThumbnailPictures::Status::missing) {
            icon = look.missingIcon;
        }
    }
    if (!icon.isEmpty()) {
        // The icon's side is 60 percent of the height: 17 pixels in a 28 pixel tile.
        const double side = std::round(tile.height() * 0.6);
        const QRectF iconRect(tile.center().x() - side / 2, tile.center().y() - side / 2, side, side);
        brivonIcon(icon, look.iconColour).paint(&painter, iconRect.toRect());
    }
    painter.setPen(QPen(QColor::fromRgba(brivonColors::outlineVariant), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    painter.restore();
}

void LayerThumbnail::paintEvent(QPaintEvent*) {
    if (!layer_) return;
    QPainter painter(this);
    paint(painter, QRectF(rect()), *layer_, *pictures_);
}

}  // namespace brivon
