/*
 * Stacks the canvas area, the timeline and the output bar in one column without margins. Only the
 * canvas has a stretch factor, so it takes up the height the timeline gives back when it
 * collapses. The timeline's height follows the shared expanded flag through a subscription that
 * lives as long as the layout.
 */
#include "NarrowLayout.h"

#include "CanvasArea.h"
#include "ToolbarButton.h"
#include "show/TimelineExpanded.h"
#include "editor/panels/OutputControls.h"
#include "editor/timeline/TimelinePanel.h"
#include "l10n/AppLocalizations.h"
#include "net/NetGuard.h"
#include "state/Container.h"
#include "theme/BrivonIcons.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace brivon {

namespace {

// Makes a 48-pixel square button that calls `open` when clicked. The callback is moved into the
// connection, so it stays alive as long as the button does.
QToolButton* tonalButton(const QString& icon, const QString& tip, std::function<void()> open, QWidget* parent) {
    QToolButton* button = toolbarIconButton(brivonIcon(icon, brivonColors::onPrimaryContainer), parent);
    button->setProperty("current", true);
    button->setFixedSize(48, 48);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    QObject::connect(button, &QToolButton::clicked, button, [open = std::move(open)] { guarded("[editor]", open); });
    return button;
}

}  // namespace

NarrowLayout::NarrowLayout(state::Container& container, CanvasToolbar::Setup setup, std::function<void()> openLayers,
                           std::function<void()> openProperties, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("narrowLayout"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    area_ = new CanvasArea(container_, std::move(setup), this);
    timeline_ = new TimelinePanel(container_, true, false, this);
    // Both openers are needed: with just one given, neither button is made and both pointers stay
    // null.
    if (openLayers && openProperties) {
        const auto l10n = AppLocalizations::of(parent);
        layersButton_ = tonalButton(QStringLiteral("layers"), l10n->layersHeading(), std::move(openLayers), this);
        propertiesButton_ = tonalButton(QStringLiteral("tune"), l10n->editorPropertiesButton(), std::move(openProperties), this);
    }
    // Made after the buttons because it takes them as arguments; null means the bar has none to
    // carry.
    bar_ = new OutputControls(container_, layersButton_, propertiesButton_, this);
    column->addWidget(area_, 1);
    column->addWidget(timeline_);
    column->addWidget(bar_);
    expandedSubscription_ = container_.listen(
        timelineExpandedProvider,
        [this](bool expanded) { timeline_->setFixedHeight(expanded ? expandedTimeline : collapsedTimeline); }, true);
}

NarrowLayout::~NarrowLayout() = default;

}  // namespace brivon
