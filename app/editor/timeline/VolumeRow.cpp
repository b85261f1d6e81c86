/*
 * Maps a volume onto a whole-number slider and back, keeping the label and the slider's accessible
 * name in step with each change.
 */
#include "VolumeRow.h"

#include "widgets/WheelOnlyWithFocus.h"
#include "l10n/AppLocalizations.h"

#include <QBoxLayout>
#include <QLabel>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace brivon {

namespace {

constexpr int volumeSteps = 1000;

}  // namespace

QSlider* addVolumeRow(QBoxLayout& layout, double volume, QWidget* parent, std::function<void(double)> moved) {
    auto* text = new QLabel(parent);
    text->setProperty("textStyle", QStringLiteral("bodySmall"));
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(0, volumeSteps);
    WheelOnlyWithFocus::install(slider);
    // Rounds to the nearest step, so 0.375 becomes 375; values outside 0 to 1 land on the slider's
    // ends. This runs before valueChanged is connected, so the starting value is not reported
    // through moved.
    slider->setValue(static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * volumeSteps)));
    const auto show = [text, slider](double value) {
        text->setText(AppLocalizations::of(text)->volumePercent(static_cast<int>(std::lround(value * 100))));
        slider->setAccessibleName(text->text());
    };
    show(volume);
    // Position 375 passes on 0.375, while the label rounds 37.5 to 38.
    QObject::connect(slider, &QSlider::valueChanged, parent, [show, moved = std::move(moved)](int position) {
        const double value = static_cast<double>(position) / volumeSteps;
        show(value);
        moved(value);
    });
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(text);
    row->addWidget(slider, 1);
    layout.addLayout(row);
    return slider;
}

}  // namespace brivon
