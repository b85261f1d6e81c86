#pragma once

#include "state/Subscription.h"

#include <QObject>
#include <QPointF>

#include <functional>

class QMenu;
class QToolButton;

namespace brivon {

class ValueSlider;

namespace state {
class Container;
}

// The canvas toolbar's zoom menu: a zoom slider, "Fit to screen", the presets (the current one
// checked) and, in the compact toolbar, the three view toggles, which leave the menu open. A zoom
// keeps the canvas view's centre in place.
class ZoomMenu : public QObject {
    Q_OBJECT

public:
    // `pivot` gives the canvas view's centre in its own pixels.
    ZoomMenu(state::Container& container, bool withToggles, std::function<QPointF()> pivot, QWidget* parent);
    ~ZoomMenu() override;

    QToolButton* button() const { return button_; }
    QMenu* fill();
    ValueSlider* slider() const { return slider_; }
    // Sets the view zoom, limited to 0.1 .. 10 (1 returns to the fitted view with no pan).
    void apply(double zoom);

private:
    void refresh();

    state::Container& container_;
    const bool withToggles_;
    std::function<QPointF()> pivot_;
    QToolButton* button_;
    ValueSlider* slider_ = nullptr;
    QMetaObject::Connection transformConnection_;
};

}  // namespace brivon
