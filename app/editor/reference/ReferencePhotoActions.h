#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace brivon {

namespace state {
class Container;
}

// The file types a reference photo may have (either case is offered).
const QStringList& referencePhotoExtensions();

// A photo for the edited output: from the webcam dialog (`camera`) or an image file, imported
// into the media library as a copy. Its media-relative path, or none when no project is open or
// the user chose nothing; fails as the import fails. The webcam's temporary still is deleted once
// the import has ended.
QFuture<std::optional<QString>> pickReferencePhoto(state::Container& container, QWidget* view, bool camera);

// Lets the user place the reference photo's corners of the projector's area and stores them;
// nothing without a reference photo or when the user cancels.
void showCalibrationDialog(QWidget* view, state::Container& container);

}  // namespace brivon
