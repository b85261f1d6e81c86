/*
 * Builds the body shared by two wizard steps: an intro, three buttons, and a stack that shows
 * either a placeholder or the photo preview. The owner calls `setTexts` to give the step its
 * wording and icons, then `refresh` for each change of photo, surface, hint or busy state. Button
 * presses leave as `clicked` with the button's index, so what they do is decided outside.
 * `refresh` relies on the icons stored by `setTexts`, so that call has to come first.
 */
#include "WizardPhotoStep.h"

#include "WizardButtonRow.h"
#include "WizardPhotoPreview.h"
#include "WizardStepIntro.h"
#include "widgets/BusySpinner.h"
#include "l10n/AppLocalizations.h"
#include "theme/BrivonColors.h"
#include "theme/BrivonIcons.h"
#include "theme/ThemeStyle.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

namespace brivon {

namespace {

constexpr int photoButtonIcon = 18;
constexpr int placeholderHeight = 260;

}  // namespace

WizardPhotoStep::WizardPhotoStep(state::Container& container, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    intro_ = new WizardStepIntro(this);
    column->addWidget(intro_);

    auto* row = new WizardButtonRow(this);
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        auto* button = new QPushButton(row);
        // Only the first button keeps the default filled look, which marks it as the main action.
        button->setProperty("variant", i == 0 ? QString() : QStringLiteral("outlined"));
        button->setIconSize(QSize(photoButtonIcon, photoButtonIcon));
        connect(button, &QPushButton::clicked, this, [this, i] { emit clicked(int(i)); });
        buttons_[i] = button;
        row->addButton(button);
    }
    column->addWidget(row);
    // Sits over the first button's icon while it works.
    spinner_ = new BusySpinner(photoButtonIcon, buttons_[0]);
    spinner_->hide();

    area_ = new QStackedWidget(this);
    auto* placeholder = new QWidget(area_);
    placeholder->setObjectName(QStringLiteral("wizardPhotoPlaceholder"));
    placeholder->setMinimumHeight(placeholderHeight);
    // Lets a plain widget paint the border given in its style sheet.
    placeholder->setAttribute(Qt::WA_StyledBackground);
    // The name in the selector keeps the border off the labels inside.
    placeholder->setStyleSheet(QStringLiteral("#wizardPhotoPlaceholder { border: 1px dashed %1; border-radius: 12px; }")
                                   .arg(QColor::fromRgba(brivonColors::outlineVariant).name()));
    auto* inside = new QVBoxLayout(placeholder);
    inside->addStretch(1);
    auto* camera = new QLabel(placeholder);
    camera->setPixmap(brivonIcon(QStringLiteral("photo-camera"), brivonColors::onSurfaceDim).pixmap(48, 48));
    camera->setAlignment(Qt::AlignCenter);
    placeholderText_ = styledLabel("secondary", placeholder);
    placeholderText_->setAlignment(Qt::AlignCenter);
    inside->addWidget(camera);
    inside->addWidget(placeholderText_);
    inside->addStretch(1);
    preview_ = new WizardPhotoPreview(container, area_);
    // The order of adding fixes the indices: 0 is the placeholder and 1 the preview, as `refresh`
    // and `showsPlaceholder` expect.
    area_->addWidget(placeholder);
    area_->addWidget(preview_);
    column->addWidget(area_, 1);
}

void WizardPhotoStep::setTexts(const Texts& texts) {
    intro_->setTexts(texts.title, texts.text);
    // Kept because `refresh` takes the first icon away while spinning and has to put it back
    // afterwards.
    icons_ = texts.icons;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setText(texts.buttons[i]);
        buttons_[i]->setIcon(brivonIcon(icons_[i], i == 0 ? brivonColors::onPrimary : brivonColors::onSurface));
    }
}

void WizardPhotoStep::refresh(const AppLocalizations& l10n, const std::optional<ReferencePhoto>& photo,
                              const std::optional<Quad>& surface, const std::optional<QString>& hint, bool busy,
                              bool busyFirst) {
    placeholderText_->setText(l10n.wizardPhotoPlaceholder());
    intro_->setHint(hint.value_or(QString()));
    for (QPushButton* button : buttons_) button->setEnabled(!busy);
    // With `thirdNeedsPhoto_` set and no photo the button is hidden; without the flag it shows in
    // both cases.
    buttons_[2]->setVisible(!thirdNeedsPhoto_ || photo.has_value());
    const bool spinning = busy && busyFirst;
    // An empty icon clears the place where the spinner is drawn.
    buttons_[0]->setIcon(spinning ? QIcon() : brivonIcon(icons_[0], brivonColors::onPrimary));
    spinner_->setVisible(spinning);
    // Centred by height: an 18 pixel spinner in a 40 pixel button sits at y = 11. It is worked out
    // on each refresh, since the button's height depends on the layout.
    spinner_->move(12, (buttons_[0]->height() - spinner_->height()) / 2);
    // The preview is not touched without a photo; it keeps its last content, hidden behind the
    // placeholder.
    if (!photo) {
        area_->setCurrentIndex(0);
        return;
    }
    preview_->setPhoto(photo->path, photo->quad, surface, busy);
    area_->setCurrentIndex(1);
}

bool WizardPhotoStep::showsPlaceholder() const {
    return area_->currentIndex() == 0;
}

}  // namespace brivon
