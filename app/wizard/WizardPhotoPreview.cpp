/*
 * Loads the reference photo in the background and paints it with the projected area and the
 * surface drawn on top. `setPhoto` stores what to draw and starts a load only when the path
 * changes, so moving corners or toggling busy is just a repaint. `photoBox` gives the rectangle
 * everything is drawn in, and the spinner is a child widget placed apart from the painting.
 */
#include "WizardPhotoPreview.h"

#include "widgets/BusySpinner.h"
#include "editor/reference/QuadOverlayPainter.h"
#include "editor/reference/ReferenceFile.h"
#include "editor/reference/UiImageLoader.h"
#include "state/Container.h"
#include "state/WhenFinished.h"
#include "theme/BrivonColors.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace brivon {

namespace {

constexpr double photoCorner = 12;
constexpr double defaultPhotoRatio = 4.0 / 3.0;
constexpr int minPhotoHeight = 220;

}  // namespace

WizardPhotoPreview::WizardPhotoPreview(state::Container& container, QWidget* parent)
    : QWidget(parent), container_(container), accent_(QColor::fromRgba(brivonColors::primary)),
      spinner_(new BusySpinner(32, this)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    spinner_->hide();
}

void WizardPhotoPreview::setPhoto(const QString& mediaPath, const Quad& projected, const std::optional<Quad>& surface,
                              bool busy) {
    projected_ = projected;
    surface_ = surface;
    busy_ = busy;
    if (mediaPath != path_) {
        path_ = mediaPath;
        // The old picture is dropped at once, so it can't appear under the new photo's corners. If
        // the path has no file, `loading_` stays false and the box is painted without a picture.
        image_ = QImage();
        loading_ = false;
        if (const std::optional<QString> file = referenceFile(container_, mediaPath)) {
            loading_ = true;
            const QString asked = mediaPath;
            state::whenFinished(container_.read(uiImageLoaderProvider)->load(*file), this,
                                [this, asked](QFuture<QImage> loaded) {
                                    // Another photo may have been set while this one loaded. The
                                    // late picture is then ignored, and `loading_` is left to the
                                    // newer request.
                                    if (asked != path_) return;
                                    loading_ = false;
                                    // A load without a result leaves a null image, which
                                    // `photoBox` handles with its default ratio.
                                    image_ = loaded.resultCount() > 0 ? loaded.result() : QImage();
                                    placeSpinner();
                                    update();
                                });
        }
    }
    placeSpinner();
    update();
}

QSize WizardPhotoPreview::sizeHint() const {
    // It grows into the height the step leaves; the page scrolls only below the minimum.
    return {560, minPhotoHeight};
}

QSize WizardPhotoPreview::minimumSizeHint() const {
    return {160, minPhotoHeight};
}

QRectF WizardPhotoPreview::photoBox() const {
    // The null test also prevents a division by the zero height of an empty image.
    const double ratio = image_.isNull() ? defaultPhotoRatio : double(image_.width()) / image_.height();
    // Fits the width first and falls back to the height. At 560 x 220 with ratio 4:3 the height
    // would be 420, so the box becomes about 293 x 220 and starts near x = 133; it is centred
    // across but stays at the top.
    QSizeF box(width(), width() / ratio);
    if (box.height() > height()) box = QSizeF(height() * ratio, height());
    return {QPointF((width() - box.width()) / 2, 0), box};
}

void WizardPhotoPreview::placeSpinner() {
    // One spinner serves both loading and busy, and has to be placed again whenever either flag or
    // the size changes.
    spinner_->setVisible(loading_ || busy_);
    spinner_->move(rect().center() - QPoint(spinner_->width() / 2, spinner_->height() / 2));
    spinner_->raise();
}

void WizardPhotoPreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeSpinner();
}

void WizardPhotoPreview::paintEvent(QPaintEvent*) {
    // While loading only the spinner is seen, as the photo's ratio and so its box are not known
    // yet.
    if (loading_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = photoBox();
    QPainterPath rounded;
    rounded.addRoundedRect(box, photoCorner, photoCorner);
    painter.setClipPath(rounded);
    painter.fillRect(box, QColor::fromRgba(brivonColors::surfaceHigh));
    // The clip was set before this shift and stays on the rounded box; from here on, drawing
    // starts at the box's corner.
    painter.translate(box.topLeft());
    QuadOverlayPainter(image_, projected_, false, accent_).paint(painter, box.size());
    if (surface_) {
        QPolygonF outline;
        // Corners are fractions of the photo: (0.5, 0.25) in a 400 x 300 box lands on (200, 75).
        for (const QPointF& p : *surface_) outline << QPointF(p.x() * box.width(), p.y() * box.height());
        QColor fill = QColor::fromRgba(surfaceColour);
        fill.setAlphaF(0.25);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawPolygon(outline);
        painter.setPen(QPen(QColor::fromRgba(surfaceColour), surfaceStroke));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolygon(outline);
    }
    // Drawn last so that it dims the outlines along with the photo.
    if (busy_) painter.fillRect(QRectF(QPointF(0, 0), box.size()), QColor(0, 0, 0, 140));
}

}  // namespace brivon
