/*
 * Asks for a custom width and height in a modal dialog. The chosen sides live in w_ and h_: each
 * slider's callback writes its own side, and refresh copies both back into the sliders and the
 * summary.
 */
#include "CustomResolutionDialog.h"

#include "ToolbarFigures.h"
#include "widgets/DialogButtons.h"
#include "widgets/ValueSlider.h"
#include "l10n/AppLocalizations.h"
#include "theme/ThemeStyle.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace brivon {

CustomResolutionDialog::CustomResolutionDialog(const QSizeF& start, QWidget* parent)
    : QDialog(parent), w_(start.width()), h_(start.height()) {
    const auto l10n = AppLocalizations::of(parent);
    setWindowTitle(l10n->customResolutionTitle());
    setModal(true);
    setFixedWidth(dialogWidth);

    auto* fields = new QWidget(this);
    auto* column = new QVBoxLayout(fields);
    column->setContentsMargins(0, 0, 0, 0);
    const auto side = [this](double& stored) {
        return [this, &stored](double value) {
            // A value that customSide turns down leaves the stored side alone, and the refresh
            // then puts that side back in the slider.
            if (const auto kept = toolbarFigures::customSide(value)) stored = *kept;
            refresh();
        };
    };
    // The minimum and maximum bound the slider's travel, while largestTyped lets the number field
    // go beyond 4096.
    width_ = new ValueSlider({.label = l10n->customResolutionWidth(), .min = 320, .max = 4096, .unit = QStringLiteral("px"),
                              .decimals = 0, .step = 8.0, .largestTyped = toolbarFigures::maxCustomSide},
                             w_, side(w_), nullptr, fields);
    height_ = new ValueSlider({.label = l10n->customResolutionHeight(), .min = 240, .max = 2304, .unit = QStringLiteral("px"),
                               .decimals = 0, .step = 8.0, .largestTyped = toolbarFigures::maxCustomSide},
                              h_, side(h_), nullptr, fields);
    summary_ = styledLabel("caption", fields);
    column->addWidget(width_);
    column->addWidget(height_);
    column->addWidget(summary_);

    const DialogButtons buttons = makeDialogButtons(*this, l10n->cancelButton(), l10n->rangeApplyButton());
    connect(buttons.confirm, &QPushButton::clicked, this, &QDialog::accept);
    layOutPrompt(*this, l10n->customResolutionTitle(), *fields, buttons);
    // Has to come after both sliders and the summary exist, since it writes to all three.
    refresh();
}

QSize CustomResolutionDialog::chosen() const {
    // The sides stay doubles until here, so rounding never feeds back into the stored values.
    return {static_cast<int>(toolbarFigures::roundAway(w_)), static_cast<int>(toolbarFigures::roundAway(h_))};
}

void CustomResolutionDialog::refresh() {
    width_->setValue(w_);
    height_->setValue(h_);
    summary_->setText(toolbarFigures::customSummary(w_, h_));
}

}  // namespace brivon
