#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

namespace brivon {

// The playhead's grip on the ruler: a red triangle in a 32 × 24 area. A horizontal drag reports
// each step; a tap does nothing.
class PlayheadCap : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor color MEMBER color_)

public:
    static constexpr int hitWidth = 32;
    static constexpr int hitHeight = 24;

    explicit PlayheadCap(std::function<void(double dx)> dragged, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_ = QColor::fromRgba(0xFFFF4F64);
};

}  // namespace brivon
