/*
 * Joins a slider and a text for one value in milliseconds. A drag goes out through the callback
 * and leaves ms_ and the text alone; both follow when the owner hands a value back through
 * setValue, which reports nothing in turn.
 */
#include "MsSlider.h"

#include "widgets/WheelOnlyWithFocus.h"
#include "l10n/AppLocalizations.h"
#include "l10n/LocalizationScope.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <utility>

namespace brivon {

namespace {

constexpr int labelWidth = 64;
constexpr int valueWidth = 60;

}  // namespace

MsSlider::MsSlider(int max, std::function<void(int)> onChanged, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    label_ = new QLabel(this);
    label_->setFixedWidth(labelWidth);
    label_->setProperty("textStyle", QStringLiteral("secondary"));
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(0, max);
    slider_->setFocusPolicy(Qt::NoFocus);
    WheelOnlyWithFocus::install(slider_);
    value_ = new QLabel(this);
    value_->setFixedWidth(valueWidth);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Called without a check on each move of the thumb, so the callback must not be empty.
    connect(slider_, &QSlider::valueChanged, this, [onChanged = std::move(onChanged)](int ms) { onChanged(ms); });
    row->addWidget(label_);
    row->addWidget(slider_, 1);
    row->addWidget(value_);
}

void MsSlider::setValue(int ms) {
    // ms_ starts at -1, so a first setValue(0) still gets past this and writes the text.
    if (ms == ms_) return;
    ms_ = ms;
    const QSignalBlocker blocker(slider_);
    // With a maximum of 1000, a value of 1500 puts the thumb at 1000 while the text says 1500.
    slider_->setValue(std::clamp(ms, 0, slider_->maximum()));
    value_->setText(valueText());
}

QString MsSlider::valueText() const {
    const auto l10n = LocalizationScope::nearest(this);
    return l10n ? l10n->modulationMilliseconds(ms_) : QString::number(ms_) + QStringLiteral(" ms");
}

void MsSlider::setLabel(const QString& label) {
    label_->setText(label);
    slider_->setAccessibleName(label);
    value_->setText(valueText());
}

}  // namespace brivon
