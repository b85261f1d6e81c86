/*
 * Lays out a label and a slider and translates between the slider's whole positions and a value
 * from 0 to 1. A move updates the stored value first and then calls the owner's callback with it.
 */
#include "ReferenceOpacityRow.h"

#include "widgets/WheelOnlyWithFocus.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace brivon {

ReferenceOpacityRow::ReferenceOpacityRow(const QString& label, double value, std::function<void(double)> onChanged,
                                         QWidget* parent)
    : QWidget(parent), value_(value), slider_(new QSlider(Qt::Horizontal, this)), onChanged_(std::move(onChanged)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(12);
    auto* text = new QLabel(label, this);
    text->setProperty("textStyle", QStringLiteral("bodyMedium"));
    layout->addWidget(text);
    slider_->setRange(0, sliderPositions);
    // Clamped and rounded to a position: 0.35 gives 350 and 1.2 gives 1000.
    slider_->setValue(int(std::lround(std::clamp(value, 0.0, 1.0) * sliderPositions)));
    slider_->setAccessibleName(label);
    WheelOnlyWithFocus::install(slider_);
    layout->addWidget(slider_, 1);
    // Connected after the start position is set, so building the row does not report a change.
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        value_ = double(position) / sliderPositions;
        if (onChanged_) onChanged_(value_);
    });
}

}  // namespace brivon
