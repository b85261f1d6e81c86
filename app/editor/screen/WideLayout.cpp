/*
 * Arranges the editor as a row of layers, canvas and properties above the timeline, with a drag
 * handle beside each resizable part. A drag does not resize a widget directly: the handle calls
 * the panel sizes notifier, whose change comes back through a subscription to applySizes.
 * Visibility takes a separate path, as the owner calls setPanels for the columns and applySizes
 * hides the timeline's handle.
 */
#include "WideLayout.h"

#include "CanvasArea.h"
#include "CanvasBody.h"
#include "editor/canvas/MappingCanvas.h"
#include "PanelResizer.h"
#include "PanelSizes.h"
#include "PropertiesPanelSlot.h"
#include "SidePanel.h"
#include "editor/panels/LayersPanel.h"
#include "editor/timeline/TimelinePanel.h"
#include "show/TimelineExpanded.h"
#include "state/Container.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace brivon {

WideLayout::WideLayout(state::Container& container, const PanelState& panels, CanvasToolbar::Setup setup, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("wideLayout"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The stretch gives this row the height that the fixed-height timeline leaves over.
    column->addLayout(row, 1);

    const PanelSizes sizes = container_.read(panelSizesProvider);
    // The column is made before its panel because the panel takes it as parent; the properties
    // column follows the same order.
    layers_ = new SidePanel(sizes.layersWidth, this);
    layers_->setPanel(new LayersPanel(container_, layers_));
    layersHandle_ = new PanelResizer(Qt::Vertical, [this](double m) { container_.notifier(panelSizesProvider).resizeLayers(m); }, this);
    area_ = new CanvasArea(container_, std::move(setup), this);
    // This column lies on the other side of its handle than the layers column does, so the
    // movement counts the opposite way: 12 is passed on as −12.
    propertiesHandle_ =
        new PanelResizer(Qt::Vertical, [this](double m) { container_.notifier(panelSizesProvider).resizeProperties(-m); }, this);
    properties_ = new SidePanel(sizes.propertiesWidth, this);
    // Tab past the column's last control goes back to the canvas and its vertices.
    properties_->setPanel(makePropertiesPanel(container_, properties_, [this] {
        // The canvas is looked up when focus leaves the panel, not while the layout is being
        // built.
        area_->body()->canvas()->setFocus(Qt::TabFocusReason);
    }));
    row->addWidget(layers_);
    row->addWidget(layersHandle_);
    // Only the canvas area stretches; the columns have fixed widths, so hiding one gives its room
    // to the canvas.
    row->addWidget(area_, 1);
    row->addWidget(propertiesHandle_);
    row->addWidget(properties_);

    // The timeline lies below its handle, so the movement is negated here as well.
    timelineHandle_ =
        new PanelResizer(Qt::Horizontal, [this](double m) { container_.notifier(panelSizesProvider).resizeTimeline(-m); }, this);
    timeline_ = new TimelinePanel(container_, false, true, this);
    column->addWidget(timelineHandle_);
    column->addWidget(timeline_);

    sizesSubscription_ = container_.listen(panelSizesProvider, [this](const PanelSizes&) { applySizes(); });
    expandedSubscription_ = container_.listen(timelineExpandedProvider, [this](bool) { applySizes(); });
    // Needs both columns, the timeline and its handle to exist, so it runs after they are built;
    // it sets the timeline's first height.
    applySizes();
    setPanels(panels);
}

WideLayout::~WideLayout() = default;

void WideLayout::setPanels(const PanelState& panels) {
    // Each handle goes with its column; left visible, it would resize a column that is not shown.
    layers_->setVisible(panels.layers);
    layersHandle_->setVisible(panels.layers);
    properties_->setVisible(panels.properties);
    propertiesHandle_->setVisible(panels.properties);
}

void WideLayout::applySizes() {
    // Both subscriptions end up here and both providers are read afresh, so it does not matter
    // which of them changed.
    const PanelSizes sizes = container_.read(panelSizesProvider);
    layers_->setPanelWidth(sizes.layersWidth);
    properties_->setPanelWidth(sizes.propertiesWidth);
    // Collapsed, the timeline keeps only its toolbar and the canvas takes the rest; expanded, it
    // gets its dragged height back. Its handle has nothing to resize meanwhile.
    const bool expanded = container_.read(timelineExpandedProvider);
    // An expanded height of 220.6 becomes 221 pixels; collapsing leaves the stored height
    // untouched, ready for the next expansion.
    timeline_->setFixedHeight(expanded ? static_cast<int>(std::lround(sizes.timelineHeight)) : collapsedTimeline);
    timelineHandle_->setVisible(expanded);
}

}  // namespace brivon
