#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QSlider;

namespace brivon {

// A time in whole milliseconds on a slider from 0 to a maximum, with its label and "<n> ms".
class MsSlider : public QWidget {
    Q_OBJECT

public:
    MsSlider(int max, std::function<void(int)> onChanged, QWidget* parent = nullptr);

    // The thumb clamped to the range; the text shows the value as it is.
    void setValue(int ms);
    void setLabel(const QString& label);
    QSlider* slider() const { return slider_; }
    QString valueText() const;

private:
    QLabel* label_;
    QSlider* slider_;
    QLabel* value_;
    int ms_ = -1;
};

}  // namespace brivon
