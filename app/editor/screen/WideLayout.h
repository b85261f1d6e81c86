#pragma once

#include "CanvasToolbar.h"
#include "PanelState.h"
#include "editor/timeline/TimelineToolbar.h"
#include "state/Subscription.h"

#include <QWidget>

namespace brivon {

class CanvasArea;
class PanelResizer;
class SidePanel;
class TimelinePanel;

namespace state {
class Container;
}

// The wide editor: the layers column, the canvas area and the properties column over a drag
// handle and the full timeline. Columns follow the panel state the page hands in; sizes follow
// the panel sizes as they are dragged, and a collapsed timeline keeps only its toolbar.
class WideLayout : public QWidget {
    Q_OBJECT

public:
    WideLayout(state::Container& container, const PanelState& panels, CanvasToolbar::Setup setup, QWidget* parent);
    ~WideLayout() override;

    CanvasArea* canvasArea() const { return area_; }
    SidePanel* layersColumn() const { return layers_; }
    SidePanel* propertiesColumn() const { return properties_; }
    PanelResizer* layersHandle() const { return layersHandle_; }
    PanelResizer* propertiesHandle() const { return propertiesHandle_; }
    PanelResizer* timelineHandle() const { return timelineHandle_; }
    TimelinePanel* timeline() const { return timeline_; }
    // The collapsed timeline's height: its toolbar's row.
    static constexpr int collapsedTimeline = TimelineToolbar::barHeight;
    // Shows or hides the columns.
    void setPanels(const PanelState& panels);

private:
    void applySizes();

    state::Container& container_;
    CanvasArea* area_;
    SidePanel* layers_;
    SidePanel* properties_;
    PanelResizer* layersHandle_;
    PanelResizer* propertiesHandle_;
    PanelResizer* timelineHandle_;
    TimelinePanel* timeline_;
    state::Subscription sizesSubscription_;
    state::Subscription expandedSubscription_;
};

}  // namespace brivon
