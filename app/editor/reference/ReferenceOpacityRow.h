#pragma once

#include <QWidget>

#include <functional>

class QSlider;

namespace brivon {

// "Opacity" and a slider from 0 to 1 without steps; every move passes the new value on.
class ReferenceOpacityRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int sliderPositions = 1000;

    ReferenceOpacityRow(const QString& label, double value, std::function<void(double)> onChanged,
                        QWidget* parent = nullptr);

    double value() const { return value_; }
    QSlider* slider() const { return slider_; }

private:
    double value_;
    QSlider* slider_;
    std::function<void(double)> onChanged_;
};

}  // namespace brivon
