#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

namespace brivon {

// The drag handle between two editor areas: a 6-pixel bar with a small grip in its middle. A
// vertical bar reports horizontal pointer movement, a horizontal bar vertical movement (right and
// down positive), each report the movement since the last one; it keeps no start position.
class PanelResizer : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor quietColour MEMBER quiet_)
    Q_PROPERTY(QColor highlightColour MEMBER highlight_)

public:
    static constexpr int thickness = 6;
    static constexpr int gripLength = 32;
    static constexpr int gripThickness = 2;

    PanelResizer(Qt::Orientation barOrientation, std::function<void(double)> onDrag, QWidget* parent = nullptr);

    bool hovered() const { return hovered_; }
    bool dragging() const { return dragging_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double along(const QPointF& global) const;

    const Qt::Orientation orientation_;
    std::function<void(double)> onDrag_;
    bool hovered_ = false;
    bool dragging_ = false;
    double last_ = 0;
    QColor quiet_;
    QColor highlight_;
};

}  // namespace brivon
