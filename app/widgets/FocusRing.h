#pragma once

#include "theme/BrivonColors.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace brivon {

// A ring drawn around the control that holds the keyboard focus, for controls that show no focus
// of their own (buttons, switches, diamonds). It lies over `layer` and follows the control as it
// and the widgets around it move; pointer input passes through it.
class FocusRing : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor ringColor MEMBER colour_)

public:
    static constexpr int width = 2;

    explicit FocusRing(QWidget* layer);

    // Rings the control, which lies inside the layer; none hides the ring.
    void follow(QWidget* target);
    QWidget* target() const { return target_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(bool on);
    void place();

    QPointer<QWidget> target_;
    // The target and its ancestors up to the layer: a move of any of them moves the ring.
    std::vector<QPointer<QWidget>> watched_;
    QColor colour_ = QColor::fromRgba(brivonColors::primary);
};

}  // namespace brivon
