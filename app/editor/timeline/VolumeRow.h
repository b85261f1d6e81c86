#pragma once

#include <functional>

class QBoxLayout;
class QSlider;
class QWidget;

namespace brivon {

// Adds "Volume N %" beside a slider from 0 to 1 in thousandths to the layout. Each move of the
// slider shows the new value and passes it on.
QSlider* addVolumeRow(QBoxLayout& layout, double volume, QWidget* parent, std::function<void(double)> moved);

}  // namespace brivon
