/*
 * Maps a slider of whole positions onto a range of decimal numbers: the value is the minimum plus
 * the position times step(). Changes from code run with the slider's signals blocked and write the
 * value text themselves. A move of the handle goes through the connected lambda, which writes the
 * text and announces the value.
 */
#include "ExportValueSlider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace brivon {

namespace {

// Bounds the position count, so that a wide range with many decimals still fits the slider's int.
constexpr int mostSteps = 1'000'000;

}  // namespace

ExportValueSlider::ExportValueSlider(int decimals, QString unit, QWidget* parent)
    : QWidget(parent), decimals_(decimals), unit_(std::move(unit)) {
    label_ = new QLabel(this);
    value_ = new QLabel(this);
    value_->setProperty("textStyle", QStringLiteral("secondary"));
    slider_ = new QSlider(Qt::Horizontal, this);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(label_, 1);
    top->addWidget(value_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addLayout(top);
    layout->addWidget(slider_);
    connect(slider_, &QSlider::valueChanged, this, [this] {
        showValue();
        emit valueChanged(value());
    });
    // Needs the labels and the slider to exist; it also writes the first value text.
    setRange(0, 1);
}

void ExportValueSlider::setLabel(const QString& text) {
    label_->setText(text);
    slider_->setAccessibleName(text);
}

QString ExportValueSlider::label() const {
    return label_->text();
}

double ExportValueSlider::step() const {
    const double fine = std::pow(10.0, -decimals_);
    // With 2 decimals, 0..1 steps by 0.01 (100 positions), but 0..100000 steps by 0.1 to stay
    // within the cap.
    return std::max(fine, (maximum_ - minimum_) / mostSteps);
}

void ExportValueSlider::setRange(double minimum, double maximum) {
    // Read before the limits change, because value() computes from them. Going from 0..10 to 0..5,
    // a value of 8 becomes 5.
    const double kept = value();
    minimum_ = minimum;
    maximum_ = std::max(maximum, minimum);
    const QSignalBlocker blocker(slider_);
    slider_->setRange(0, static_cast<int>(std::lround((maximum_ - minimum_) / step())));
    setValue(kept);
}

void ExportValueSlider::setValue(double value) {
    const QSignalBlocker blocker(slider_);
    // NaN and infinity become the minimum; clamp and lround have no use for them.
    const double clamped = std::clamp(std::isfinite(value) ? value : minimum_, minimum_, maximum_);
    slider_->setValue(static_cast<int>(std::lround((clamped - minimum_) / step())));
    showValue();
}

double ExportValueSlider::value() const {
    const double v = minimum_ + slider_->value() * step();
    const double scale = std::pow(10.0, decimals_);
    // Removes the floating-point residue of the multiplication, so the value has just the decimals
    // shown.
    return std::round(v * scale) / scale;
}

void ExportValueSlider::showValue() {
    value_->setText(QString::number(value(), 'f', decimals_) + QStringLiteral(" ") + unit_);
}

}  // namespace brivon
