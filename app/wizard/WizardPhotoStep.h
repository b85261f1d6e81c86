#pragma once

#include "model/ReferencePhoto.h"
#include "model/Homography.h"

#include <QWidget>

#include <array>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace brivon {

class AppLocalizations;
class WizardPhotoPreview;
class WizardStepIntro;

namespace state {
class Container;
}

// Steps 2 and 3 share this body: the intro with its hint line, a row of buttons and the reference
// photo (or, on the photo step, a placeholder until there is one).
class WizardPhotoStep : public QWidget {
    Q_OBJECT

public:
    WizardPhotoStep(state::Container& container, QWidget* parent = nullptr);

    // The intro's texts and the three buttons' labels and icons, in order.
    struct Texts {
        QString title;
        QString text;
        std::array<QString, 3> buttons;
        std::array<QString, 3> icons;
    };
    void setTexts(const Texts& texts);
    // Shows the photo with the projected area and the surface when there is one; the buttons
    // are disabled while busy, and the first shows a spinner in place of its icon when `busyFirst`.
    void refresh(const AppLocalizations& l10n, const std::optional<ReferencePhoto>& photo,
                 const std::optional<Quad>& surface, const std::optional<QString>& hint, bool busy, bool busyFirst);
    // The third button only shows with a photo (the photo step's "Adjust corners").
    void setThirdNeedsPhoto(bool needs) { thirdNeedsPhoto_ = needs; }

    QPushButton* button(int index) const { return buttons_[std::size_t(index)]; }
    bool showsPlaceholder() const;

signals:
    void clicked(int index);

private:
    WizardStepIntro* intro_;
    std::array<QPushButton*, 3> buttons_{};
    std::array<QString, 3> icons_;
    QWidget* spinner_;
    QStackedWidget* area_;
    QLabel* placeholderText_;
    WizardPhotoPreview* preview_;
    bool thirdNeedsPhoto_ = false;
};

}  // namespace brivon
