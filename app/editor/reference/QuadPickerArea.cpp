/*
 * Shows a photo with an editable quad and lets the mouse drag its corners. The quad is kept in
 * fractions of the photo, so resizing the widget leaves it unchanged. photoSizeFor() is the single
 * source of the photo's size: the layout height, painting and hit testing all derive from it,
 * which keeps the drawn corners and the grabbed ones in the same place. A press chooses the
 * corner, and moves then write it back and emit quadChanged().
 */
#include "QuadPickerArea.h"

#include "QuadOverlayPainter.h"
#include "widgets/BusySpinner.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace brivon {

namespace {
constexpr int pickerSpinnerSize = 32;
constexpr int pickerPreferredWidth = 672;
}  // namespace

QuadPickerArea::QuadPickerArea(const Quad& quad, QWidget* parent)
    : QWidget(parent), quad_(quad), spinner_(new BusySpinner(pickerSpinnerSize, this)) {
    // The height is fixed for a given width, and the layout asks heightForWidth() for it only when
    // the policy carries this flag.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::CrossCursor);
}

void QuadPickerArea::setImage(const QImage& image) {
    image_ = image;
    spinner_->setVisible(image_.isNull());
    // The preferred height changes from the loading height to the photo's, so the layout has to
    // ask again.
    updateGeometry();
    update();
}

void QuadPickerArea::setQuad(const Quad& quad) {
    quad_ = quad;
    update();
    // The signal is sent for quads set from code too, even when the new one equals the old.
    emit quadChanged();
}

QSizeF QuadPickerArea::photoSizeFor(int width) const {
    if (image_.isNull() || image_.width() <= 0) return {};
    const double aspect = double(image_.height()) / image_.width();
    // A photo of 1000 by 2000 at width 672 has aspect 2: 1344 is cut to 540, and the width becomes
    // 270 to keep the proportions.
    const double height = std::min(double(maxPhotoHeight), width * aspect);
    return {height / aspect, height};
}

int QuadPickerArea::heightForWidth(int width) const {
    if (image_.isNull()) return loadingHeight;
    // Rounding up keeps the last partial pixel row of the photo inside the widget.
    return int(std::ceil(photoSizeFor(width).height()));
}

QSize QuadPickerArea::sizeHint() const {
    return {pickerPreferredWidth, heightForWidth(pickerPreferredWidth)};
}

QRectF QuadPickerArea::photoBox() const {
    const QSizeF size = photoSizeFor(width());
    if (size.isEmpty()) return {};
    // The photo is centred across and sits at the top; a 270-pixel-wide photo in a 672-pixel
    // widget starts at x = 201.
    return {QPointF((width() - size.width()) / 2, 0), size};
}

int QuadPickerArea::cornerAt(const Quad& quad, const QSizeF& size, const QPointF& point) {
    int found = -1;
    // Starting at the radius makes one comparison cover both tests; a corner exactly 30 pixels
    // away is not taken.
    double nearest = grabRadius;
    for (int i = 0; i < int(quad.size()); ++i) {
        const QPointF corner(quad[std::size_t(i)].x() * size.width(), quad[std::size_t(i)].y() * size.height());
        const double distance = std::hypot(corner.x() - point.x(), corner.y() - point.y());
        if (distance < nearest) {
            nearest = distance;
            found = i;
        }
    }
    return found;
}

void QuadPickerArea::paintEvent(QPaintEvent*) {
    const QRectF box = photoBox();
    if (box.isEmpty()) return;
    QPainter painter(this);
    painter.translate(box.topLeft());
    QuadOverlayPainter(image_, quad_, true, quadColour_).paint(painter, box.size());
}

void QuadPickerArea::resizeEvent(QResizeEvent*) {
    spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
}

void QuadPickerArea::mousePressEvent(QMouseEvent* event) {
    const QRectF box = photoBox();
    // The point is made relative to the photo's box, the space cornerAt() works in. The choice
    // stays until the next press, so a drag keeps its corner even when it passes near another.
    activeCorner_ = box.isEmpty() ? -1 : cornerAt(quad_, box.size(), event->position() - box.topLeft());
}

void QuadPickerArea::mouseMoveEvent(QMouseEvent* event) {
    const QRectF box = photoBox();
    if (activeCorner_ < 0 || box.isEmpty() || !(event->buttons() & Qt::LeftButton)) return;
    const QPointF at = event->position() - box.topLeft();
    // Dividing by the box turns pixels back into fractions, and the clamp pins the rest: in a
    // 600-pixel-wide box, x = -20 gives 0 and x = 650 gives 1. The empty-box test above rules out
    // a division by zero.
    quad_[std::size_t(activeCorner_)] =
        QPointF(std::clamp(at.x() / box.width(), 0.0, 1.0), std::clamp(at.y() / box.height(), 0.0, 1.0));
    update();
    emit quadChanged();
}

}  // namespace brivon
