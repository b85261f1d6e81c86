#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QSlider;

namespace brivon {

// One slider row of the range editor: its label, a slider from 0 to the larger of 0.2 s and the
// limit with the knob at the value clamped into that span, and the clamped value in seconds with
// one decimal. Values are whole milliseconds; moving the slider reports its value.
class RangeField : public QWidget {
    Q_OBJECT

public:
    RangeField(const QString& label, std::function<void(qint64 ms)> changed, QWidget* parent = nullptr);

    // Shows the value without reporting it.
    void display(qint64 valueMs, qint64 limitMs);

    // Seconds with one decimal followed by " s".
    static QString readout(qint64 ms);

private:
    QSlider* slider_;
    QLabel* readout_;
    std::function<void(qint64)> changed_;
};

}  // namespace brivon
