/*
 * Shows a whole number and asks for its neighbours. A click hands the wanted value to the callback
 * but leaves the display alone; the number and the button states move only in setValue, so the
 * owner has to pass an accepted value back through it.
 */
#include "MeshStepper.h"

#include "PropertiesParts.h"
#include "theme/ThemeStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace brivon {

namespace {

constexpr int stepperValueWidth = 28;

}  // namespace

MeshStepper::MeshStepper(int min, int max, std::function<void(int)> onChanged, QWidget* parent)
    : QWidget(parent), min_(min), max_(max), value_(min) {
    label_ = styledLabel("caption", this);
    minus_ = panelIconButton(QStringLiteral("minus"), this);
    plus_ = panelIconButton(QStringLiteral("plus"), this);
    valueText_ = new QLabel(this);
    valueText_->setFixedWidth(stepperValueWidth);
    valueText_->setAlignment(Qt::AlignCenter);
    // Copies the callback, because the plus button's lambda below moves it out of the parameter;
    // this connection has to come first.
    connect(minus_, &QToolButton::clicked, this, [this, onChanged] {
        if (value_ > min_) onChanged(value_ - 1);
    });
    connect(plus_, &QToolButton::clicked, this, [this, onChanged = std::move(onChanged)] {
        if (value_ < max_) onChanged(value_ + 1);
    });
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(minus_);
    row->addWidget(valueText_);
    row->addWidget(plus_);
    row->addStretch();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(label_);
    column->addLayout(row);
    // Runs last because it writes to all three controls. With limits 1 and 4 it shows 1, minus
    // disabled and plus enabled.
    setValue(min);
}

// Takes the value as given, without clamping, and does not call the callback, so an owner may call
// this from inside it.
void MeshStepper::setValue(int value) {
    value_ = value;
    valueText_->setText(QString::number(value));
    minus_->setEnabled(value > min_);
    plus_->setEnabled(value < max_);
}

void MeshStepper::setLabel(const QString& label, const QString& fewer, const QString& more) {
    label_->setText(label);
    minus_->setToolTip(fewer);
    minus_->setAccessibleName(label + QLatin1Char(' ') + fewer);
    plus_->setToolTip(more);
    plus_->setAccessibleName(label + QLatin1Char(' ') + more);
}

}  // namespace brivon
