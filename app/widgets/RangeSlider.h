#pragma once

#include "theme/BrivonColors.h"

#include <QColor>
#include <QWidget>

#include <functional>

namespace brivon {

// A slider with two thumbs over min..max, the span between them filled. Each thumb is shown
// clamped to the range; a drag moves the nearer thumb, never past the other, and reports both
// ends.
class RangeSlider : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor activeColor MEMBER activeColor_)
    Q_PROPERTY(QColor trackColor MEMBER trackColor_)

public:
    RangeSlider(std::function<void(double start, double end)> onChanged, QWidget* parent = nullptr);

    void setRange(double min, double max);
    // From outside; nothing is reported.
    void setValues(double start, double end);
    double start() const { return start_; }
    double end() const { return end_; }
    // The x of a value on the track, for a drag.
    int xOf(double value) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double valueAt(double x) const;
    double shown(double value) const;
    void dragTo(double x);

    std::function<void(double, double)> onChanged_;
    double min_ = 0;
    double max_ = 1;
    double start_ = 0;
    double end_ = 1;
    // 0 none, 1 start, 2 end.
    int dragging_ = 0;
    QColor activeColor_ = QColor::fromRgba(brivonColors::primary);
    QColor trackColor_ = QColor::fromRgba(brivonColors::outlineVariant);
};

}  // namespace brivon
