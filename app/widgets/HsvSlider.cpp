/*
 * Lays a label beside a slider and paints the gradient bar on the parent widget, where it shows
 * through the slider's transparent groove. The slider's integer position holds the value: a user's
 * move is reported as a fraction, while show sets thumb and gradient silently.
 */
#include "HsvSlider.h"

#include "WheelOnlyWithFocus.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <utility>

namespace brivon {

namespace {

constexpr int labelWidth = 80;
constexpr int areaHeight = 48;
constexpr int barHeight = 12;
constexpr int steps = 1000;
// The thumb's half width: the bar runs under the thumb's centre from end to end.
constexpr int thumbRadius = 10;

}  // namespace

HsvSlider::HsvSlider(const QString& label, std::function<void(double)> onChanged, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* name = new QLabel(label, this);
    name->setFixedWidth(labelWidth);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(0, steps);
    slider_->setFixedHeight(areaHeight);
    slider_->setAccessibleName(label);
    WheelOnlyWithFocus::install(slider_);
    // With these sizes the groove is 12 high and the handle 20 across; a margin of -(10 - 6) = -4
    // lets the handle stand out equally above and below.
    slider_->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal { background: transparent; height: %1px; }"
        "QSlider::sub-page:horizontal, QSlider::add-page:horizontal { background: transparent; }"
        "QSlider::handle:horizontal { background: #F5F5F7; width: %2px; height: %2px; margin: -%3px 0;"
        " border-radius: %4px; border: 2px solid #09090B; }")
                               .arg(barHeight)
                               .arg(2 * thumbRadius)
                               .arg(thumbRadius - barHeight / 2)
                               .arg(thumbRadius));
    connect(slider_, &QSlider::valueChanged, this, [onChanged = std::move(onChanged)](int position) {
        onChanged(static_cast<double>(position) / steps);
    });
    row->addWidget(name);
    row->addWidget(slider_, 1);
}

void HsvSlider::show(double value, std::vector<QColor> gradient) {
    // Blocks valueChanged, or setting the thumb from outside would call onChanged as if the user
    // had moved it.
    const QSignalBlocker blocker(slider_);
    // Rounds to the nearest of 1000 steps, so 0.1234 becomes 123 and value() then gives 0.123.
    // Values outside 0..1 go to the nearer end.
    slider_->setValue(static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * steps)));
    gradient_ = std::move(gradient);
    update();
}

double HsvSlider::value() const {
    return static_cast<double>(slider_->value()) / steps;
}

// The bar reaches half its height beyond the thumb centre's travel at both ends, leaving room for
// the round caps. For a slider at left 88 and 200 wide, the centre runs from 98 to 278 and the bar
// from 92 to 284. The + 1 offsets QRect::center rounding down for an even height.
QRect HsvSlider::barRect() const {
    const QRect area = slider_->geometry();
    return {area.left() + thumbRadius - barHeight / 2, area.center().y() - barHeight / 2 + 1,
            area.width() - 2 * thumbRadius + barHeight, barHeight};
}

void HsvSlider::paintEvent(QPaintEvent*) {
    if (gradient_.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect bar = barRect();
    QLinearGradient fill(bar.topLeft(), bar.topRight());
    // Three colours fall at 0, 0.5 and 1. A single colour would give a divisor of 0, hence the
    // floor of 1.
    const auto last = static_cast<double>(std::max<std::size_t>(gradient_.size() - 1, 1));
    for (std::size_t i = 0; i < gradient_.size(); ++i) fill.setColorAt(static_cast<double>(i) / last, gradient_[i]);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(bar, barHeight / 2.0, barHeight / 2.0);
}

}  // namespace brivon
