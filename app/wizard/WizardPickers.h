#pragma once

#include "model/PaintSource.h"
#include "model/Homography.h"
#include "state/Notifier.h"

#include <QColor>
#include <QFuture>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace brivon {

namespace state {
class Container;
}

// Where the quick-projection wizard gets what the user chooses: photos, corners, a colour and
// their own media. The defaults open the editor's pickers; tests put their own.
struct WizardPickers {
    // A reference photo from the camera or a file: its media path, none when cancelled.
    std::function<QFuture<std::optional<QString>>(state::Container&, QWidget*, bool camera)> photo;
    // Four corners placed on the photo (a media path), none when cancelled.
    std::function<std::optional<Quad>(state::Container&, QWidget*, const QString& title, const QString& hint,
                                      const Quad& start, const QString& photoPath)>
        corners;
    std::function<std::optional<QRgb>(QWidget*)> colour;
    // An image or video paint of a file brought into the media library; null when cancelled.
    std::function<QFuture<PaintSourcePtr>(state::Container&, QWidget*)> image;
    std::function<QFuture<PaintSourcePtr>(state::Container&, QWidget*)> video;

    static WizardPickers editorPickers();
};

extern const state::StateProvider<WizardPickers> wizardPickersProvider;

}  // namespace brivon
