#pragma once

#include <QString>

class QBoxLayout;
class QLineEdit;
class QWidget;

namespace brivon {

// A dense one-line text field under its label, added to the layout. A number field asks for the
// decimal keyboard without a sign key.
QLineEdit* addLabelledField(QBoxLayout& layout, const QString& label, const QString& text, QWidget* parent,
                            bool number = false);

}  // namespace brivon
