/*
 * Draws an SVG at a size settled once, in the constructor: the caller gives the width and the view
 * box the proportions.
 */
#include "SvgPicture.h"

#include <QPainter>
#include <QSvgRenderer>

namespace brivon {

SvgPicture::SvgPicture(const QString& path, int width, QWidget* parent)
    : QWidget(parent), renderer_(std::make_unique<QSvgRenderer>(path)) {
    // An unreadable file counts as 1 by 1, so the widget still gets a definite size, a square of
    // the given width.
    const QSizeF natural = renderer_->isValid() ? renderer_->viewBoxF().size() : QSizeF(1, 1);
    size_ = QSize(width, qRound(width * natural.height() / natural.width()));
    setFixedSize(size_);
}

SvgPicture::~SvgPicture() = default;

bool SvgPicture::isValid() const {
    return renderer_->isValid();
}

QSize SvgPicture::sizeHint() const {
    return size_;
}

void SvgPicture::paintEvent(QPaintEvent*) {
    if (!renderer_->isValid()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect target(QPoint((width() - size_.width()) / 2, (height() - size_.height()) / 2), size_);
    renderer_->render(&painter, target);
}

}  // namespace brivon
