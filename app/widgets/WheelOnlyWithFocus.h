#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace brivon {

// A control inside a scrolling panel (a slider, a spin box, a combo box) takes the mouse wheel
// only while `focusHolder` (the control itself, or a slider's number field) has the keyboard
// focus; otherwise the wheel scrolls the panel around it, so that scrolling never changes a value
// on its way. The wheel no longer gives the control the focus. Owned by the control.
class WheelOnlyWithFocus : public QObject {
    Q_OBJECT

public:
    static void install(QWidget* control, QWidget* focusHolder = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WheelOnlyWithFocus(QWidget* control, QWidget* focusHolder);

    QPointer<QWidget> focusHolder_;
};

}  // namespace brivon
