#include "LibraryTile.h"

#include "PosterPane.h"
#include "editor/controls/ElidedLabel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace brivon {

LibraryTile::LibraryTile(LibraryEffectPtr effect, PosterPane* picture, const QString& name, QWidget* parent)
    : QWidget(parent), effect_(std::move(effect)), picture_(picture), name_(new ElidedLabel(name, this)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(name);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    picture_->setParent(this);
    column->addWidget(picture_, 1);
    name_->setProperty("textStyle", QStringLiteral("bodySmall"));
    name_->setFixedHeight(captionHeight - 4);
    column->addWidget(name_);
}

QString LibraryTile::name() const {
    return name_->fullText();
}

void LibraryTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit tapped();
}

void LibraryTile::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        emit tapped();
    else
        QWidget::keyPressEvent(event);
}

}  // namespace brivon
