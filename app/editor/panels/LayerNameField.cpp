#include "LayerNameField.h"

#include "widgets/FieldEdit.h"
#include "widgets/OutsidePressUnfocus.h"
#include "l10n/AppLocalizations.h"
#include "theme/ThemeStyle.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <utility>

namespace brivon {

LayerNameField::LayerNameField(std::function<void(const QString&, const QString&)> onSubmit, QWidget* parent)
    : QWidget(parent), onSubmit_(std::move(onSubmit)) {
    label_ = styledLabel("caption", this);
    field_ = new QLineEdit(this);
    field_->setProperty("dense", true);
    new OutsidePressUnfocus(field_);
    // The loss of focus ends the edit, and Enter takes the focus away; a text left as it was
    // writes nothing.
    edit_ = new FieldEdit(field_, {.begin = [this] { editedId_ = layerId_; },
                                   .submit = [this] {
                                       edit_->finish();
                                       const QString id = std::exchange(editedId_, {});
                                       if (!id.isEmpty()) onSubmit_(id, field_->text());
                                   },
                                   .refresh = [this] { showName(); }});
    connect(field_, &QLineEdit::returnPressed, field_, [this] { field_->clearFocus(); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(label_);
    column->addWidget(field_);
}

// The edit goes first: a focused field loses its focus as it is destroyed, after this row.
LayerNameField::~LayerNameField() {
    delete edit_;
}

void LayerNameField::show(const QString& layerId, const QString& displayName) {
    const bool another = layerId != layerId_;
    layerId_ = layerId;
    name_ = displayName;
    if (edit_->mayShow(another)) showName();
}

void LayerNameField::showName() {
    if (field_->text() == name_) return;
    field_->setText(name_);
    field_->setCursorPosition(0);
}

void LayerNameField::retranslate(const AppLocalizations& l10n) {
    label_->setText(l10n.propertiesName());
    field_->setAccessibleName(l10n.propertiesName());
}

}  // namespace brivon
