/*
 * Builds one labelled slider row and keeps its knob and text in step with a value held elsewhere.
 * A user's movement leaves through the `changed` callback, while the holder's value comes in
 * through `display`, which stays silent so that the two cannot call each other in a loop.
 */
#include "RangeField.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <limits>

namespace brivon {

namespace {

constexpr qint64 minSpanMs = 200;
constexpr int labelWidth = 80;
constexpr int readoutWidth = 64;

}  // namespace

RangeField::RangeField(const QString& label, std::function<void(qint64 ms)> changed, QWidget* parent)
    : QWidget(parent), changed_(std::move(changed)) {
    auto* name = new QLabel(label, this);
    name->setFixedWidth(labelWidth);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setAccessibleName(label);
    slider_->setSingleStep(100);
    slider_->setPageStep(1000);
    readout_ = new QLabel(this);
    readout_->setFixedWidth(readoutWidth);
    readout_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(name);
    row->addWidget(slider_, 1);
    row->addWidget(readout_);
    connect(slider_, &QSlider::valueChanged, this, [this](int ms) { changed_(ms); });
}

void RangeField::display(qint64 valueMs, qint64 limitMs) {
    // The span is at least 200 ms, so the slider has room even with a limit of zero: a value of
    // 500 with a limit of 100 shows as 200, "0.2 s".
    const qint64 top = std::max(minSpanMs, limitMs);
    const qint64 shown = std::clamp(valueMs, qint64(0), top);
    // Both calls below can emit `valueChanged`, which would report the displayed value as if the
    // user had chosen it.
    const QSignalBlocker quiet(slider_);
    slider_->setRange(0, static_cast<int>(std::min<qint64>(top, std::numeric_limits<int>::max())));
    slider_->setValue(static_cast<int>(std::min<qint64>(shown, std::numeric_limits<int>::max())));
    readout_->setText(readout(shown));
}

QString RangeField::readout(qint64 ms) {
    return QString::number(static_cast<double>(ms) / 1000.0, 'f', 1) + QStringLiteral(" s");
}

}  // namespace brivon
