#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QWidget;

namespace brivon {

class FocusRing;

// The keyboard inside a panel column. Tab and Shift+Tab visit every control that takes the
// keyboard (text and number fields, drop-downs, switches, buttons, keyframe diamonds) in reading
// order, top to bottom and then left to right, whatever the order they were made in; past either
// end the focus leaves through `leave` (to the canvas), or goes round the column when there is
// none. Buttons there take the focus from the keyboard only, so a click leaves it where it was,
// and a ring shows which one holds it. The focused control keeps the keys it acts on itself
// (Space, and Up and Down in a drop-down).
class ColumnTabOrder : public QObject {
    Q_OBJECT

public:
    explicit ColumnTabOrder(QWidget* column);
    ~ColumnTabOrder() override;

    void setLeave(std::function<void()> leave) { leave_ = std::move(leave); }
    // The controls Tab visits now, in order.
    std::vector<QWidget*> chain() const;
    // The control the focus ring is shown around now, if any.
    QWidget* ringed() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool inside(const QWidget* widget) const;
    bool ownKey(const QWidget* focus, int key) const;
    void step(bool forward);
    void showRing(QWidget* focus);
    FocusRing* ringIn(QWidget* layer);

    QWidget* column_;
    std::function<void()> leave_;
    std::vector<QPointer<FocusRing>> rings_;
};

}  // namespace brivon
