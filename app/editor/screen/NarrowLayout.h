#pragma once

#include "CanvasToolbar.h"
#include "state/Subscription.h"

#include <QWidget>

#include <functional>

class QToolButton;

namespace brivon {

class CanvasArea;
class OutputControls;
class TimelinePanel;

namespace state {
class Container;
}

// The narrow editor: the canvas area over the compact timeline (200 pixels while expanded, 48
// while collapsed) and the output bar. On a phone the bar carries the Layers and Properties
// buttons; the openers are empty elsewhere.
class NarrowLayout : public QWidget {
    Q_OBJECT

public:
    static constexpr int expandedTimeline = 200;
    static constexpr int collapsedTimeline = 48;

    NarrowLayout(state::Container& container, CanvasToolbar::Setup setup, std::function<void()> openLayers,
                 std::function<void()> openProperties, QWidget* parent);
    ~NarrowLayout() override;

    CanvasArea* canvasArea() const { return area_; }
    TimelinePanel* timeline() const { return timeline_; }
    OutputControls* outputBar() const { return bar_; }
    QToolButton* layersButton() const { return layersButton_; }
    QToolButton* propertiesButton() const { return propertiesButton_; }

private:
    state::Container& container_;
    CanvasArea* area_;
    TimelinePanel* timeline_;
    OutputControls* bar_;
    QToolButton* layersButton_ = nullptr;
    QToolButton* propertiesButton_ = nullptr;
    state::Subscription expandedSubscription_;
};

}  // namespace brivon
