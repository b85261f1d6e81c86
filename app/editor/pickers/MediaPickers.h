#pragma once

#include "model/PaintSource.h"

#include <QFuture>
#include <QStringList>

class QWidget;

namespace brivon {

namespace state {
class Container;
}

// The extensions the pickers offer.
const QStringList& imageExtensions();
const QStringList& videoExtensions();

// Lets the user choose one image (or one video) file, brings it into the media library named by
// its file name, and gives an image (or video) paint of the stored item. The dialog is modal; the
// future then follows the import: null when the dialog was cancelled, failed when the import
// failed.
QFuture<PaintSourcePtr> pickImagePaint(QWidget* view, state::Container& container);
QFuture<PaintSourcePtr> pickVideoPaint(QWidget* view, state::Container& container);

}  // namespace brivon
