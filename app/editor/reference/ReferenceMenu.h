#pragma once

#include "model/ReferencePhoto.h"

#include <QIcon>
#include <QMenu>
#include <QString>
#include <QStringList>

#include <optional>

class QWidgetAction;

namespace brivon {

namespace state {
class Container;
}

// The canvas toolbar's reference photo menu: take or choose a photo, the network camera's items,
// and, for an output with a photo, calibration, surface detection, opacity and removal. The items
// are built each time it opens, from the edited output's photo, the camera link and the live
// switch as they are then; a chosen item runs once the menu has closed, with what the menu was
// built from. Each item's action is named after its value ("camera", "file", "netcam", "panel",
// "netphoto", "live", "netcam-off", "calibrate", "detect", "remove"); the opacity row is the
// action "ref-op", which cannot be chosen, so using its slider leaves the menu open.
class ReferenceMenu : public QMenu {
    Q_OBJECT

public:
    static constexpr int rowWidth = 440;
    static constexpr QRgb connectedColour = 0xFF43D69D;
    static constexpr QRgb photoColour = 0xFF42C8F5;
    static constexpr QRgb removeColour = 0xFFFF6666;
    // History key of the opacity row: one drag is one undo step.
    static inline const QString opacityKey = QStringLiteral("ref-op");

    ReferenceMenu(state::Container& container, QWidget* parent);

    // The toolbar button's icon, by name and colour: a green video camera while a network camera
    // is linked, else a photo camera, blue while the edited output has a photo.
    struct ButtonLook {
        QString icon;
        QRgb colour;
        bool operator==(const ButtonLook&) const = default;
    };
    static ButtonLook buttonLook(state::Container& container);

    // Rebuilds the items from the current state (opening the menu does this).
    void rebuild();
    // The values of the items built, top to bottom, "ref-op" for the opacity row.
    QStringList values() const;
    QWidgetAction* item(const QString& value) const;

    // Runs an item's action now; errors are shown, never thrown.
    void choose(const QString& value);

private:
    QWidget* view();
    void chooseLater(const QString& value);
    void run(const QString& value);
    void usePickedPhoto(bool camera);
    void tell(const QString& text);

    state::Container& container_;
    // What the items were built from.
    std::optional<ReferencePhoto> photo_;
    bool live_ = false;
};

}  // namespace brivon
