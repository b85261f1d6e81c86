/*
 * Lays out buttons in one row and turns the row into a column when their natural widths no longer
 * fit. `arrange` makes that choice again after an added button, a resize or a layout request.
 */
#include "WizardButtonRow.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QEvent>

namespace brivon {

WizardButtonRow::WizardButtonRow(QWidget* parent) : QWidget(parent), row_(new QBoxLayout(QBoxLayout::LeftToRight, this)) {
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(spacing_);
    row_->addStretch(1);
}

void WizardButtonRow::addButton(QAbstractButton* button) {
    button->setParent(this);
    // Goes before the stretch, which has to stay last; a stacked row has none, so the button is
    // appended.
    row_->insertWidget(stretchIndex() < 0 ? row_->count() : stretchIndex(), button);
    arrange();
}

int WizardButtonRow::stretchIndex() const {
    for (int i = 0; i < row_->count(); ++i)
        if (row_->itemAt(i)->spacerItem()) return i;
    return -1;
}

bool WizardButtonRow::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) arrange();
    return QWidget::event(event);
}

void WizardButtonRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

void WizardButtonRow::arrange() {
    int needed = 0;
    int shown = 0;
    for (QAbstractButton* button : findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
        if (button->isHidden()) continue;
        needed += button->sizeHint().width();
        ++shown;
    }
    // Widths 100, 120 and 90 need 310 + 2 * 10 = 330: a row 320 wide stacks them, one 330 wide
    // does not.
    needed += spacing_ * std::max(0, shown - 1);
    const auto direction = needed > width() ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    // Stopping here also keeps a second stretch from being added on each pass.
    if (direction == row_->direction()) return;
    row_->setDirection(direction);
    // Side by side they keep their width at the left; stacked they take the whole width and no
    // more height than they need.
    if (direction == QBoxLayout::LeftToRight) {
        row_->addStretch(1);
    } else if (const int at = stretchIndex(); at >= 0) {
        // `takeAt` gives up ownership of the item, so it must be deleted here.
        delete row_->takeAt(at);
    }
}

}  // namespace brivon
