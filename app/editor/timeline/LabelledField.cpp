/*
 * Builds a captioned text field as a small column and adds it to the caller's layout.
 */
#include "LabelledField.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace brivon {

QLineEdit* addLabelledField(QBoxLayout& layout, const QString& label, const QString& text, QWidget* parent, bool number) {
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* caption = new QLabel(label, parent);
    caption->setProperty("textStyle", QStringLiteral("caption"));
    auto* field = new QLineEdit(text, parent);
    field->setProperty("dense", true);
    field->setAccessibleName(label);
    // This is only a hint to input methods and not a validator, so the caller must still parse the
    // text.
    if (number) field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    column->addWidget(caption);
    column->addWidget(field);
    // With a stretch of 1, fields added side by side to a horizontal layout share its width.
    layout.addLayout(column, 1);
    return field;
}

}  // namespace brivon
