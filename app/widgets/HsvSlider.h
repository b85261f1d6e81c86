#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QSlider;

namespace brivon {

// One component of the colour sheet: its label, then a rounded bar painted with the gradient of
// that component under a slider whose own track is clear. Values run 0..1.
class HsvSlider : public QWidget {
    Q_OBJECT

public:
    HsvSlider(const QString& label, std::function<void(double)> onChanged, QWidget* parent = nullptr);

    // Thumb and gradient from outside; nothing is reported.
    void show(double value, std::vector<QColor> gradient);
    double value() const;
    QSlider* slider() const { return slider_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect barRect() const;

    QSlider* slider_;
    std::vector<QColor> gradient_;
};

}  // namespace brivon
