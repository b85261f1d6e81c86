#include "LayerNameField.h"

#include "widgets/OutsidePressUnfocus.h"
#include "l10n/AppLocalizations.h"
#include "theme/ThemeStyle.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace brivon {

LayerNameField::LayerNameField(std::function<void(const QString&, const QString&)> onSubmit, QWidget* parent)
    : QWidget(parent), onSubmit_(std::move(onSubmit)) {
    label_ = styledLabel("caption", this);
    field_ = new QLineEdit(this);
    field_->setProperty("dense", true);
    new OutsidePressUnfocus(field_);
    // Enter and the loss of focus both end the edit; a text left as it was writes nothing.
    connect(field_, &QLineEdit::editingFinished, this, [this] {
        if (field_->isModified() && !layerId_.isEmpty()) {
            field_->setModified(false);
            onSubmit_(layerId_, field_->text());
        }
    });
    connect(field_, &QLineEdit::returnPressed, field_, [this] { field_->clearFocus(); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(label_);
    column->addWidget(field_);
}

void LayerNameField::show(const QString& layerId, const QString& displayName) {
    if (layerId == layerId_) {
        // Text typed and not yet submitted stays; otherwise the field follows the layer's name.
        if (field_->isModified() || field_->text() == displayName) return;
        const int cursor = field_->cursorPosition();
        field_->setText(displayName);
        field_->setCursorPosition(std::min(cursor, static_cast<int>(displayName.size())));
        return;
    }
    layerId_ = layerId;
    field_->setText(displayName);
    field_->setCursorPosition(0);
    field_->setModified(false);
}

void LayerNameField::retranslate(const AppLocalizations& l10n) {
    label_->setText(l10n.propertiesName());
    field_->setAccessibleName(l10n.propertiesName());
}

}  // namespace brivon
