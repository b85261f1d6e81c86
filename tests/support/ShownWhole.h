#pragma once

// What a screen fails to show whole: texts cut short and parts hidden by a scroll area or by the
// edge of what holds them.
#include "widgets/ElidedLabel.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStringList>
#include <QTextDocument>
#include <QToolButton>

namespace brivon::testing {

// The width a combo box shows its current text in.
inline int comboTextRoom(const QComboBox& box) {
    QStyleOptionComboBox option;
    option.initFrom(&box);
    option.editable = box.isEditable();
    option.currentText = box.currentText();
    option.frame = box.hasFrame();
    return box.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box).width();
}

// The visible texts under `root` that do not fit the room they are shown in: labels (an elided
// one by its whole text), drop-downs' current texts and buttons narrower than their text needs.
inline QStringList cutTexts(const QWidget& root) {
    QStringList cut;
    const auto measure = [&cut](const QWidget& widget, const QString& text, int room) {
        const int advance = widget.fontMetrics().horizontalAdvance(text);
        if (advance > room) cut << QString("%1 \"%2\" %3 > %4").arg(widget.metaObject()->className(), text).arg(advance).arg(room);
    };
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&root) || label->wordWrap()) continue;
        const auto* elided = qobject_cast<const ElidedLabel*>(label);
        const QString text = elided ? elided->fullText() : label->text();
        if (text.isEmpty() || Qt::mightBeRichText(text)) continue;
        measure(*label, text, label->contentsRect().width() - 2 * label->margin());
        if (elided && elided->text() != text) cut << QString("ElidedLabel \"%1\" shown as \"%2\"").arg(text, elided->text());
    }
    for (const QComboBox* box : root.findChildren<QComboBox*>())
        if (box->isVisibleTo(&root)) measure(*box, box->currentText(), comboTextRoom(*box));
    for (const QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&root) || button->text().isEmpty()) continue;
        // An icon-only tool button shows no text to cut.
        const auto* tool = qobject_cast<const QToolButton*>(button);
        if (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly) continue;
        if (button->sizeHint().width() > button->width())
            cut << QString("%1 \"%2\" %3 > %4")
                       .arg(button->metaObject()->className(), button->text())
                       .arg(button->sizeHint().width())
                       .arg(button->width());
    }
    return cut;
}

// The visible scroll bars under `root`, and its visible buttons and labels that are not wholly in
// sight: clipped by a scroll area's viewport, or by any widget between them and `root`.
inline QStringList hiddenParts(const QWidget& root) {
    QStringList hidden;
    for (const QScrollBar* bar : root.findChildren<QScrollBar*>())
        if (bar->isVisibleTo(&root)) hidden << QString("scroll bar of %1").arg(bar->parentWidget()->parentWidget()->metaObject()->className());
    const auto check = [&](const QWidget& part, const QString& name) {
        if (!part.isVisibleTo(&root)) return;
        QRect seen = part.rect();
        for (const QWidget* child = &part; child != &root; child = child->parentWidget())
            seen = seen.translated(child->pos()).intersected(child->parentWidget()->rect());
        const QRect whole(part.mapTo(&root, QPoint(0, 0)), part.size());
        if (seen != whole)
            hidden << QString("%1 \"%2\" at %3,%4 %5x%6")
                          .arg(part.metaObject()->className(), name)
                          .arg(whole.x()).arg(whole.y()).arg(whole.width()).arg(whole.height());
    };
    for (const QAbstractButton* button : root.findChildren<QAbstractButton*>())
        check(*button, button->text().isEmpty() ? button->toolTip() : button->text());
    for (const QLabel* label : root.findChildren<QLabel*>()) check(*label, label->text());
    return hidden;
}

}  // namespace brivon::testing
