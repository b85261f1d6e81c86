#pragma once

#include <QVariant>

class QLabel;
class QWidget;

namespace brivon {

// Sets a dynamic property that the style sheet selects on and polishes the widget again, so the
// new look shows at once.
void setStyleProperty(QWidget& widget, const char* name, const QVariant& value);

// A rounded panel that floats over other views, with a shadow under it.
void makeFloatingPanel(QWidget& widget);

// A word-wrapped label of plain text in one of the theme's text styles ("textStyle").
QLabel* styledLabel(const char* textStyle, QWidget* parent);

}  // namespace brivon
