/*
 * Stacks a picture pane over a one-line caption and becomes the parent of the pane it is given.
 */
#include "LibraryTile.h"

#include "PosterPane.h"
#include "widgets/ElidedLabel.h"

#include <QVBoxLayout>

namespace brivon {

LibraryTile::LibraryTile(LibraryEffectPtr effect, PosterPane* picture, const QString& name, QWidget* parent)
    : TapTile(parent), effect_(std::move(effect)), picture_(picture), name_(new ElidedLabel(name, this)) {
    setAccessibleName(name);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    picture_->setParent(this);
    column->addWidget(picture_, 1);
    name_->setProperty("textStyle", QStringLiteral("bodySmall"));
    // The label takes 20 of captionHeight's 24 pixels and the column's spacing the other 4; the
    // picture gets the remaining height.
    name_->setFixedHeight(captionHeight - 4);
    column->addWidget(name_);
}

QString LibraryTile::name() const {
    return name_->fullText();
}

}  // namespace brivon
