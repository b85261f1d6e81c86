#pragma once

#include <QDialog>
#include <QSizeF>

class QLabel;

namespace brivon {

class ValueSlider;

// Width and height sliders with number fields, a summary line, Cancel and Apply. Every value,
// slid or typed, is kept within 64 .. 16384; a typed value outside a slider's range stays.
class CustomResolutionDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int dialogWidth = 360;

    CustomResolutionDialog(const QSizeF& start, QWidget* parent);

    // The stored sides, rounded to whole pixels.
    QSize chosen() const;
    ValueSlider* widthSlider() const { return width_; }
    ValueSlider* heightSlider() const { return height_; }
    QLabel* summary() const { return summary_; }

private:
    void refresh();

    double w_;
    double h_;
    ValueSlider* width_;
    ValueSlider* height_;
    QLabel* summary_;
};

}  // namespace brivon
