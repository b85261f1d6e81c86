/*
 * Small helpers that tie widgets to the style sheet through dynamic properties.
 */
#include "ThemeStyle.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QStyle>
#include <QWidget>

namespace brivon {

void setStyleProperty(QWidget& widget, const char* name, const QVariant& value) {
    if (widget.property(name) == value) return;
    widget.setProperty(name, value);
    // Qt does not evaluate property selectors again when a property changes; without this pair the
    // old look would stay.
    widget.style()->unpolish(&widget);
    widget.style()->polish(&widget);
    widget.update();
}

void makeFloatingPanel(QWidget& widget) {
    setStyleProperty(widget, "panel", true);
    auto* shadow = new QGraphicsDropShadowEffect(&widget);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 140));
    widget.setGraphicsEffect(shadow);
}

QLabel* styledLabel(const char* textStyle, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setProperty("textStyle", QString::fromLatin1(textStyle));
    label->setWordWrap(true);
    // Fixes the format, since a label would otherwise detect markup in its text and render it.
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace brivon
