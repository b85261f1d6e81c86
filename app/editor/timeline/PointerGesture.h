#pragma once

#include <QObject>
#include <QPoint>
#include <QTimer>

#include <functional>

class QWidget;

namespace brivon {

// The timeline's gestures on one widget, from its mouse events: a tap, a double tap, a long press
// (press and hold half a second without moving), a secondary tap (right click) and a horizontal
// drag that starts once the pointer has moved past the platform's drag distance. A press that
// became a long press or a drag is no tap. Positions are in the widget's coordinates.
class PointerGesture : public QObject {
    Q_OBJECT

public:
    struct Handlers {
        std::function<void(QPoint)> press;
        std::function<void(QPoint)> tap;
        std::function<void(QPoint)> doubleTap;
        std::function<void(QPoint)> longPress;
        std::function<void(QPoint local, QPoint global)> secondaryTap;
        // The drag begins where the press went down.
        std::function<void(QPoint start)> dragStart;
        // Pixels since the previous update (since the press for the first one), and the pointer.
        std::function<void(double dx, QPoint position)> dragUpdate;
        std::function<void()> dragEnd;
    };

    PointerGesture(QWidget* target, Handlers handlers);

    bool dragging() const { return dragging_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pressed(QPoint position);
    void moved(QPoint position);
    void released();

    Handlers handlers_;
    QTimer hold_;
    QPoint start_;
    QPoint last_;
    bool down_ = false;
    bool held_ = false;
    bool dragging_ = false;
};

}  // namespace brivon
