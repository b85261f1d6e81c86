/*
 * Lays out the timeline: a toolbar, a column of row headers, and beside it the ruler and lanes
 * with the playhead over them. Listeners on the container's providers drive it: a change of scene,
 * output or language rebuilds the rows through refreshRows, while playback and selection changes
 * take shorter paths. User input goes the other way, as commands to the editor and notifiers, and
 * comes back as a provider change. Horizontal places derive from pxPerSecond_ and the horizontal
 * scroll bar. Dialogs are opened through later(), after the handler that asked for them has
 * returned.
 */
#include "TimelinePanel.h"

#include "LaneClip.h"
#include "LaneOperations.h"
#include "LaneWaveforms.h"
#include "LiveInputLane.h"
#include "MarkerHandle.h"
#include "PlayheadCap.h"
#include "RangeEditor.h"
#include "TimelineEdits.h"
#include "show/TimelineEditor.h"
#include "TimelineLane.h"
#include "TimelineRuler.h"
#include "TimelineTime.h"
#include "TrackHeader.h"
#include "show/PlaybackNotifier.h"
#include "show/RecordingNotifier.h"
#include "show/SceneNotifier.h"
#include "show/SelectedClipNotifier.h"
#include "show/SelectedOutputNotifier.h"
#include "show/SelectionNotifier.h"
#include "show/TimelineExpanded.h"
#include "widgets/ListRow.h"
#include "editor/panels/OutputQuickControls.h"
#include "editor/pickers/AddAudioSheet.h"
#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "state/Container.h"
#include "theme/BrivonIcons.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>

namespace brivon {

namespace {

using Action = TimelineToolbar::Action;

constexpr QRgb background = 0xFF17171B;
constexpr QRgb topBorder = 0xFF2C2D33;
constexpr QRgb playheadRed = 0xFFFF4F64;
// Shared by the style sheet's entries and the hand-built red one, so that they come out equally
// high.
constexpr int menuEntryHeight = 48;
// The playhead may come this close to the right edge before the view jumps.
constexpr int followMargin = 8;

// A name for the vertical bar is given before the style sheet, which fixes the bar's rules.
QScrollArea* plainScrollArea(QWidget* parent, const QString& verticalBarName = {}) {
    auto* area = new QScrollArea(parent);
    area->verticalScrollBar()->setObjectName(verticalBarName);
    area->setFrameShape(QFrame::NoFrame);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
    return area;
}

}  // namespace

// The widgets are built before the listeners are added, since the callbacks use them without
// checking.
TimelinePanel::TimelinePanel(state::Container& container, bool compact, bool showOutputControls, QWidget* parent)
    : QWidget(parent), container_(container), compact_(compact), pxPerSecond_(timelineTime::startPxPerSecond) {
    waveforms_ = new LaneWaveforms(LaneWaveforms::cacheOf(container_), this);
    // The signal does not say here which clip is concerned, so the lanes are repainted together;
    // live-input rows have no such lane.
    connect(waveforms_, &LaneWaveforms::arrived, this, [this] {
        for (auto& [id, widgets] : widgets_)
            if (widgets.lane) widgets.lane->update();
    });
    build(showOutputControls);

    subscriptions_.push_back(container_.listen(sceneProvider, [this](const ScenePtr&) { sceneChanged(); }));
    // Which rows are shown depends on the selected output as well as on the scene.
    subscriptions_.push_back(container_.listen(selectedOutputProvider, [this](const QString&) { sceneChanged(); }));
    subscriptions_.push_back(container_.listen(playbackProvider, [this](const PlaybackState&) { playbackChanged(); }));
    subscriptions_.push_back(
        container_.listen(selectedClipProvider, [this](const std::optional<QString>&) { showSelectedClip(); }));
    subscriptions_.push_back(container_.listen(selectionProvider, [this](const std::optional<QString>&) { showSelection(); }));
    subscriptions_.push_back(container_.listen(recordingProvider, [this](bool) { refreshToolbar(); }));
    subscriptions_.push_back(container_.listen(timelineExpandedProvider, [this](bool expanded) {
        body_->setVisible(expanded);
        refreshToolbar();
        // The playhead line takes its height from the right pane, so it is placed again once the
        // body is shown.
        if (expanded) placeContent();
    }));
    subscriptions_.push_back(container_.listen(l10nProvider, [this](const auto&) { refreshRows(); }));
    body_->setVisible(container_.read(timelineExpandedProvider));
    // Fills scene_, which contentWidth() and refreshToolbar() dereference, and builds the first
    // rows.
    sceneChanged();
}

TimelinePanel::~TimelinePanel() = default;

void TimelinePanel::build(bool showOutputControls) {
    toolbar_ = new TimelineToolbar(compact_, this);
    connect(toolbar_, &TimelineToolbar::triggered, this, &TimelinePanel::run);
    if (showOutputControls) toolbar_->setTrailing(new OutputQuickControls(container_, toolbar_));

    body_ = new QWidget(this);
    headerColumn_ = new QWidget(body_);
    headerColumn_->setFixedWidth(compact_ ? compactHeaderWidth : headerWidth);
    // The headers show no bars of their own; their vertical place follows the lanes through the
    // connections further down.
    headersArea_ = plainScrollArea(headerColumn_);
    headersArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    headersArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    headersList_ = new QWidget;
    headersLayout_ = new QVBoxLayout(headersList_);
    headersLayout_->setContentsMargins(0, 0, 0, 0);
    headersLayout_->setSpacing(0);
    // This stretch stays last and keeps a few rows at the top. refreshRows inserts headers by row
    // index, in front of it.
    headersLayout_->addStretch(1);
    headersArea_->setWidget(headersList_);
    headersArea_->setWidgetResizable(true);
    auto* headerColumnLayout = new QVBoxLayout(headerColumn_);
    // The top margin equals the ruler's height, so that the first header lines up with the first
    // lane.
    headerColumnLayout->setContentsMargins(0, TimelineRuler::rulerHeight, 0, 0);
    headerColumnLayout->setSpacing(0);
    headerColumnLayout->addWidget(headersArea_);

    rightPane_ = new QWidget(body_);
    // Lets eventFilter() see the pane's size changes, which the playhead depends on.
    rightPane_->installEventFilter(this);
    rulerStrip_ = new QWidget(rightPane_);
    rulerStrip_->setFixedHeight(TimelineRuler::rulerHeight);
    // No scroll offset is added to x: the ruler itself is moved left inside its strip as the lanes
    // scroll, so its own coordinates already start at time zero. The strip cuts off what lies
    // outside.
    ruler_ = new TimelineRuler(
        [this](double x) { container_.notifier(playbackProvider).seek(timelineTime::at(x, pxPerSecond_)); }, rulerStrip_);
    // The theme draws this bar on a track, so that rows below the visible ones are plain to see.
    lanesArea_ = plainScrollArea(rightPane_, QStringLiteral("timelineRowsBar"));
    // The bar is always shown, so the lanes' viewport is shorter than the headers' by a constant
    // height. refreshRows adds that height to the header list: five rows make 200 pixels plus the
    // bar. Both vertical bars then have the same range and the rows stay level to the end.
    lanesArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lanesArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lanesList_ = new QWidget;
    lanesLayout_ = new QVBoxLayout(lanesList_);
    lanesLayout_->setContentsMargins(0, 0, 0, 0);
    lanesLayout_->setSpacing(0);
    // Sizes the list to its rows and not to the viewport, so that the scroll bars follow the
    // content.
    lanesLayout_->setSizeConstraint(QLayout::SetFixedSize);
    lanesArea_->setWidget(lanesList_);
    auto* rightLayout = new QVBoxLayout(rightPane_);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    rightLayout->addWidget(rulerStrip_);
    // The lanes area keeps to the left of the pane when it is narrower (see refreshRows).
    auto* lanesRow = new QHBoxLayout;
    lanesRow->setContentsMargins(0, 0, 0, 0);
    lanesRow->setSpacing(0);
    // The area takes the room first, up to the maximum width set in refreshRows; the empty stretch
    // gets what is left.
    lanesRow->addWidget(lanesArea_, 1);
    lanesRow->addStretch(0);
    rightLayout->addLayout(lanesRow, 1);

    // The line and its cap lie over the ruler and lanes and belong to no layout; placePlayhead()
    // sets their positions. The line lets presses through, otherwise a one-pixel column of the
    // lanes could not be reached.
    playheadLine_ = new QWidget(rightPane_);
    playheadLine_->setAttribute(Qt::WA_TransparentForMouseEvents);
    playheadLine_->setAutoFillBackground(true);
    QPalette red = playheadLine_->palette();
    red.setColor(QPalette::Window, QColor::fromRgba(playheadRed));
    playheadLine_->setPalette(red);
    cap_ = new PlayheadCap(
        [this](double dx) {
            PlaybackNotifier& playback = container_.notifier(playbackProvider);
            // The cap reports steps, so the new time is counted from where playback stands now,
            // not from where the drag began.
            playback.seek(playback.state().time + timelineTime::at(dx, pxPerSecond_));
        },
        rightPane_);

    // Whichever list the user scrolls, the other follows; equal values end the echo.
    connect(headersBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (std::abs(lanesBar()->value() - v) > 0) lanesBar()->setValue(v);
    });
    connect(lanesBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (std::abs(headersBar()->value() - v) > 0) headersBar()->setValue(v);
    });
    connect(horizontalBar(), &QScrollBar::valueChanged, this, [this] {
        // A bar value of 300 puts the ruler at x = -300. The playhead does not scroll with the
        // lanes either and has to be placed again.
        ruler_->move(-horizontalBar()->value(), 0);
        placePlayhead();
    });

    auto* bodyLayout = new QHBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    bodyLayout->addWidget(headerColumn_, 0, Qt::AlignTop);
    bodyLayout->addWidget(rightPane_, 1);
    headerColumn_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // Clears the top alignment given when the column was added, so that the column fills the
    // height of the body.
    bodyLayout->setAlignment(headerColumn_, Qt::Alignment());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(toolbar_);
    column->addWidget(body_, 1);
}

QScrollBar* TimelinePanel::horizontalBar() const {
    return lanesArea_->horizontalScrollBar();
}

QScrollBar* TimelinePanel::headersBar() const {
    return headersArea_->verticalScrollBar();
}

QScrollBar* TimelinePanel::lanesBar() const {
    return lanesArea_->verticalScrollBar();
}

// Needs scene_, so it must not be called before the first sceneChanged().
double TimelinePanel::contentWidth() const {
    return timelineTime::contentWidth(scene_->timelineLength(), pxPerSecond_);
}

std::vector<QString> TimelinePanel::rowIds() const {
    std::vector<QString> ids;
    for (const TimelineRow& row : rows_) ids.push_back(row.id());
    return ids;
}

TrackHeader* TimelinePanel::header(const QString& rowId) const {
    const auto found = widgets_.find(rowId);
    return found == widgets_.end() ? nullptr : found->second.header;
}

// Null for an unknown row and also for a live-input row, which has a live lane in its place.
TimelineLane* TimelinePanel::lane(const QString& rowId) const {
    const auto found = widgets_.find(rowId);
    return found == widgets_.end() ? nullptr : found->second.lane;
}

LiveInputLane* TimelinePanel::liveLane(const QString& rowId) const {
    const auto found = widgets_.find(rowId);
    return found == widgets_.end() ? nullptr : found->second.live;
}

std::vector<MarkerHandle*> TimelinePanel::markerHandles() const {
    return markers_;
}

// Returns a copy, so that the caller's row survives a refreshRows() that replaces rows_. Callbacks
// keep the id and ask here when they fire, because the row may have changed or gone since they
// were made.
std::optional<TimelineRow> TimelinePanel::rowById(const QString& rowId) const {
    for (const TimelineRow& row : rows_)
        if (row.id() == rowId) return row;
    return std::nullopt;
}

// Runs the action from the event loop, after the current handler has returned. A dialog waits
// until it closes, and the scene can change meanwhile; opened straight from a lane or header, it
// could see that widget deleted under its own running handler. With the panel as context, the
// timer drops the action if the panel is destroyed first.
void TimelinePanel::later(std::function<void()> action) {
    QTimer::singleShot(0, this, std::move(action));
}

void TimelinePanel::sceneChanged() {
    scene_ = container_.read(sceneProvider);
    refreshRows();
}

// Brings the widgets in line with the rows while reusing those whose id is still present. Entries
// move from widgets_ into `kept` one row at a time, so what remains in widgets_ after the loop
// belongs to rows that have gone. Reuse matters beyond speed: a lane in the middle of a drag must
// survive the scene changes that the drag causes.
void TimelinePanel::refreshRows() {
    const auto l10n = AppLocalizations::of(this);
    rows_ = timelineRows(*scene_, container_.read(selectedOutputProvider));
    const double width = contentWidth();
    const std::optional<QString> selectedClip = container_.read(selectedClipProvider);
    const std::optional<QString> selection = container_.read(selectionProvider);

    std::map<QString, RowWidgets> kept;
    // A row that appears while rows are shown (an audio file added, a layer made) is brought
    // into view; the first rows of a scene are not.
    const bool revealNew = !widgets_.empty();
    std::optional<int> revealed;
    for (const TimelineRow& row : rows_) {
        // Has to come before rowWidgets(), which creates the entry and would make each row look
        // known. One entry is kept per row, so the size of `kept` is this row's index. With
        // several new rows the first one is revealed.
        if (revealNew && !revealed && !widgets_.contains(row.id()))
            revealed = static_cast<int>(kept.size());
        RowWidgets& widgets = rowWidgets(row);
        widgets.row = row;
        // Only a layer's header can appear selected; a track's id is not compared.
        widgets.header->display(row, row.layer && selection == row.id());
        if (widgets.live) {
            widgets.live->display(row.track, width);
        } else {
            displayLane(widgets, *l10n, width, selectedClip);
        }
        // Moves the map node itself, so the widget pointers are neither copied nor lost.
        kept.insert(widgets_.extract(row.id()));
    }
    // Rows that have gone.
    for (auto& [id, widgets] : widgets_) {
        // Hidden at once, because deleteLater() leaves the widgets in place until the event loop
        // runs again.
        for (QWidget* widget : {static_cast<QWidget*>(widgets.header), static_cast<QWidget*>(widgets.lane),
                                static_cast<QWidget*>(widgets.live)})
            if (widget) {
                widget->hide();
                widget->deleteLater();
            }
    }
    widgets_ = std::move(kept);
    // The lists in row order; a widget already in place stays.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // After step i the first i + 1 places are right, and later steps do not disturb them.
        // Widgets waiting for deletion are pushed behind the live rows. A new widget has no index
        // yet, so it is inserted here too.
        const RowWidgets& widgets = widgets_.at(rows_[i].id());
        QWidget* laneWidget = widgets.lane ? static_cast<QWidget*>(widgets.lane) : widgets.live;
        const int at = static_cast<int>(i);
        if (headersLayout_->indexOf(widgets.header) != at) {
            headersLayout_->removeWidget(widgets.header);
            headersLayout_->insertWidget(at, widgets.header);
        }
        if (lanesLayout_->indexOf(laneWidget) != at) {
            lanesLayout_->removeWidget(laneWidget);
            lanesLayout_->insertWidget(at, laneWidget);
        }
    }
    // The header list is as tall as the lanes with their horizontal scroll bar.
    headersList_->setMinimumHeight(static_cast<int>(rows_.size()) * TimelineLane::laneHeight + horizontalBar()->sizeHint().height());
    // Empty space to the right of the last clip still belongs to the lanes, up to the content
    // width.
    lanesList_->setMinimumWidth(timelineTime::pixelWidth(width));
    // No wider than the lanes, so that the vertical scroll bar stands beside the rows rather than
    // at the far end of an empty pane.
    lanesArea_->setMaximumWidth(timelineTime::pixelWidth(width) + lanesBar()->sizeHint().width());
    refreshMarkers();
    refreshToolbar();
    placeContent();
    // Put off until the new rows have been laid out; before that the scroll bar's range could
    // still be too short to reach the new row.
    if (revealed) later([this, index = *revealed] { revealRow(index); });
}

void TimelinePanel::revealRow(int index) {
    // The list takes its new height first (its area follows its size); the headers follow the
    // lanes' bar.
    lanesLayout_->activate();
    // Scrolls just far enough. With 160 pixels visible and the bar at 0, row 5 spans 200 to 240,
    // so the bar goes to 80 and the row sits at the bottom edge. A row already in full view moves
    // nothing.
    QScrollBar* bar = lanesBar();
    const int top = index * TimelineLane::laneHeight;
    const int bottom = top + TimelineLane::laneHeight;
    const int shown = lanesArea_->viewport()->height();
    if (top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + shown)
        bar->setValue(bottom - shown);
}

// Finds or creates the widgets of a row. The entry ends up with a header and exactly one of the
// two lane kinds, which refreshRows relies on when it picks between them.
TimelinePanel::RowWidgets& TimelinePanel::rowWidgets(const TimelineRow& row) {
    RowWidgets& widgets = widgets_[row.id()];
    const bool live = row.isLiveInput();
    // A track that gained or lost its live input gets the other kind of lane.
    if ((live && widgets.lane) || (!live && widgets.live)) {
        // The old lane is taken out of the layout here and deleted later, since it may be the one
        // whose handler led to this call. Both pointers are cleared, so that a new lane is made
        // below.
        QWidget* old = widgets.lane ? static_cast<QWidget*>(widgets.lane) : widgets.live;
        lanesLayout_->removeWidget(old);
        old->hide();
        old->deleteLater();
        widgets.lane = nullptr;
        widgets.live = nullptr;
    }
    // Copied because the callbacks outlive the row passed in; they hold the id by value.
    const QString id = row.id();
    if (!widgets.header) {
        widgets.header = new TrackHeader(container_, compact_, headersList_);
        connectHeader(widgets.header, id);
        // Headers and lanes count separately, so a new row adds two and a change of lane kind adds
        // one.
        ++rowsMade_;
    }
    if (!widgets.lane && !widgets.live) {
        if (live)
            widgets.live = new LiveInputLane(
                container_, [this, id] { later([this, id] { timelineEdits::editLiveInput(this, container_, id); }); }, lanesList_);
        else
            widgets.lane = new TimelineLane(*waveforms_, laneOperations(id), lanesList_);
        ++rowsMade_;
    }
    return widgets;
}

// Handles are matched to markers by position, not by id: surplus ones go from the end, missing
// ones are added, then each is given its marker. A handle may therefore show another marker after
// a removal, which is why its callbacks receive the marker and capture none.
void TimelinePanel::refreshMarkers() {
    const std::vector<MarkerPtr>& markers = scene_->markers;
    ruler_->display(pxPerSecond_, markers, contentWidth());
    while (markers_.size() > markers.size()) {
        markers_.back()->deleteLater();
        markers_.back()->hide();
        markers_.pop_back();
    }
    while (markers_.size() < markers.size()) {
        auto* handle = new MarkerHandle([this](const MarkerPtr& m) { container_.notifier(playbackProvider).seek(m->time); },
                                        [this](const MarkerPtr& m) {
                                            // The id is copied out, because the handle may show
                                            // another marker by the time the dialog opens.
                                            const QString id = m->id;
                                            later([this, id] { timelineEdits::editMarker(this, container_, id); });
                                        },
                                        ruler_);
        // A child added to a parent that is already visible stays hidden until it is shown.
        handle->setVisible(true);
        markers_.push_back(handle);
    }
    for (std::size_t i = 0; i < markers.size(); ++i) markers_[i]->display(markers[i], pxPerSecond_);
}

void TimelinePanel::refreshToolbar() {
    // The toolbar's state is gathered afresh from the providers and scene_, so this can be called
    // after any change without saying what changed.
    const PlaybackState& playback = container_.read(playbackProvider);
    toolbar_->display({.playing = playback.playing,
                    .loop = playback.loop,
                    .recording = container_.read(recordingProvider),
                    .expanded = container_.read(timelineExpandedProvider),
                    .hasMarkers = !scene_->markers.empty(),
                    .canAddClip = clipTarget().has_value(),
                    .clipSelected = container_.read(selectedClipProvider).has_value(),
                    .length = scene_->timelineLength()});
    toolbar_->showTime(playback.time);
}

void TimelinePanel::playbackChanged() {
    // The playhead is placed before follow() scrolls. If that moves the bar, its valueChanged
    // handler places the playhead once more.
    refreshToolbar();
    placePlayhead();
    follow();
}

void TimelinePanel::showSelectedClip() {
    const std::optional<QString> selectedClip = container_.read(selectedClipProvider);
    const auto l10n = AppLocalizations::of(this);
    const double width = contentWidth();
    // Shows the same clips again with another selection, without rebuilding the rows. Live-input
    // lanes take no selected clip and are skipped.
    for (auto& [id, widgets] : widgets_)
        if (widgets.lane) displayLane(widgets, *l10n, width, selectedClip);
    refreshToolbar();
}

void TimelinePanel::displayLane(const RowWidgets& widgets, const AppLocalizations& l10n, double width,
                                const std::optional<QString>& selectedClip) const {
    // Uses the row stored with the widgets, so it has to be set first, as refreshRows does. Tracks
    // have no keyframes and pass an empty list.
    const TimelineRow& row = widgets.row;
    widgets.lane->display(laneClipsOf(row, l10n), row.layer ? keyframeTimes(row.layer->keyframes) : std::vector<Duration>{},
                          pxPerSecond_, width, selectedClip);
}

void TimelinePanel::showSelection() {
    const std::optional<QString> selection = container_.read(selectionProvider);
    for (auto& [id, widgets] : widgets_) widgets.header->display(widgets.row, widgets.row.layer && selection == id);
    // The selected layer decides whether a clip can be added, so the toolbar has to follow.
    refreshToolbar();
}

void TimelinePanel::placeContent() {
    ruler_->move(-horizontalBar()->value(), 0);
    placePlayhead();
}

void TimelinePanel::placePlayhead() {
    // Turns the time into a place in the pane: the lane's x less what is scrolled away. It may lie
    // outside the pane, which then cuts the line off.
    const double x = timelineTime::x(container_.read(playbackProvider).time, pxPerSecond_) - horizontalBar()->value();
    const int line = timelineTime::pixel(x) - 1;
    playheadLine_->setGeometry(line, 0, 1, rightPane_->height());
    cap_->move(timelineTime::pixel(x) - PlayheadCap::hitWidth / 2, 0);
    // Rows and handles may have been added since, so both are raised again, the cap last to lie
    // above the line.
    playheadLine_->raise();
    cap_->raise();
}

void TimelinePanel::follow() {
    const PlaybackState& playback = container_.read(playbackProvider);
    // A paused view is left where the user scrolled it. Without a visible body or a viewport width
    // there is nothing to measure against.
    if (!playback.playing || !body_->isVisible() || lanesArea_->viewport()->width() <= 0) return;
    QScrollBar* bar = horizontalBar();
    const double x = timelineTime::x(playback.time, pxPerSecond_);
    const double p = bar->value();
    const double v = lanesArea_->viewport()->width();
    // Jumps a page instead of creeping along. With v = 500 and p = 300, an x of 800 passes the
    // limit of 792, and the view moves to 750, which leaves the playhead a tenth of the width from
    // the left edge. The same test catches a loop or seek back to before the view. The clamp keeps
    // the target within the bar's range near either end.
    if (x < p || x > p + v - followMargin)
        bar->setValue(static_cast<int>(std::clamp(x - 0.1 * v, 0.0, static_cast<double>(bar->maximum()))));
}

void TimelinePanel::zoom(bool in) {
    // Lanes, ruler, markers and playhead all measure with this scale, so the whole content is
    // refreshed.
    pxPerSecond_ = timelineTime::zoomed(pxPerSecond_, in);
    refreshRows();
}

// The layer a new clip would go to: the selected one, if it has a row here and is not locked. A
// selected layer without a row under the current output gives none, so nothing is added out of
// sight.
std::optional<QString> TimelinePanel::clipTarget() const {
    const std::optional<QString> selected = container_.read(selectionProvider);
    if (!selected) return std::nullopt;
    for (const TimelineRow& row : rows_)
        if (row.layer && row.layer->id == *selected && !row.layer->locked) return selected;
    return std::nullopt;
}

LaneOperations TimelinePanel::laneOperations(const QString& rowId) {
    // The operations below hold this editor by reference for the life of the lane, so the object
    // behind the provider must outlive the lanes.
    TimelineEditor& editor = *container_.read(timelineEditorProvider);
    // Reads the scale when called, so a lane made before a zoom still converts correctly.
    const auto distance = [this](double dx) { return timelineTime::at(dx, pxPerSecond_); };
    // The commands on a track raise when it has gone meanwhile: then nothing happens.
    const auto guarded = [](const std::function<void()>& command) {
        // Just this one exception is caught and logged; others pass through.
        try {
            command();
        } catch (const TimelineTargetMissing& missing) {
            qDebug().noquote() << "[timeline]" << missing.what();
        }
    };
    // Asked at each call and not stored, since it depends on the rows as they are then. An id
    // without a row counts as a layer.
    const auto isTrack = [this, rowId] {
        const std::optional<TimelineRow> row = rowById(rowId);
        return row && row->track;
    };
    LaneOperations ops;
    ops.select = [this](const QString& clipId) { container_.notifier(selectedClipProvider).set(clipId); };
    // Here dx is the step since the last update, so the editor receives small shifts that add up
    // over the drag.
    ops.move = [=, this, &editor](const QString& clipId, double dx) {
        guarded([&] {
            isTrack() ? editor.moveAudioClip(rowId, clipId, distance(dx)) : editor.moveClip(rowId, clipId, distance(dx));
        });
    };
    ops.trimStart = [=, this, &editor](const QString& clipId, double dx) {
        guarded([&] {
            isTrack() ? editor.trimAudioClipStart(rowId, clipId, distance(dx))
                      : editor.trimClipStart(rowId, clipId, distance(dx));
        });
    };
    ops.trimEnd = [=, this, &editor](const QString& clipId, double dx) {
        guarded([&] {
            isTrack() ? editor.trimAudioClipEnd(rowId, clipId, distance(dx)) : editor.trimClipEnd(rowId, clipId, distance(dx));
        });
    };
    ops.edit = [this, rowId, isTrack](const QString& clipId) {
        // The kind is settled now, while the row is known; the dialog function then looks the clip
        // up by id and does nothing if it has gone.
        const bool track = isTrack();
        later([this, rowId, clipId, track] {
            if (track)
                timelineEdits::editAudioClip(this, container_, rowId, clipId);
            else
                timelineEdits::editClip(this, container_, rowId, clipId);
        });
    };
    ops.addAt = [=, this, &editor](double x) {
        const std::optional<TimelineRow> row = rowById(rowId);
        if (!row) return;
        if (row->layer) {
            // A layer gets its clip at once. A file track first needs a file, so it opens a sheet,
            // and a live input takes no clips.
            guarded([&] { editor.addClip(rowId, distance(x)); });
            return;
        }
        // A file chosen in the sheet starts on this track at the tapped time.
        if (!row->isLiveInput())
            later([this, rowId, start = distance(x)] { showAddAudioSheet(this, container_, start, rowId); });
    };
    ops.seek = [this](Duration time) { container_.notifier(playbackProvider).seek(time); };
    ops.keyframeMove = [this, rowId](Duration from, Duration to) {
        // Tells the lane whether the move took effect. The layer's pointer is compared before and
        // after: a changed scene carries a new object for the layer, an ignored move leaves the
        // old one. The lane advances its drag position only on true.
        const QuadMappingPtr before = container_.read(sceneProvider)->mappingById(rowId);
        container_.notifier(sceneProvider).moveKeyframes(rowId, from, to);
        return container_.read(sceneProvider)->mappingById(rowId) != before;
    };
    ops.keyframeMenu = [this, rowId](Duration time) {
        later([this, rowId, time] { timelineEdits::keyframeMenu(this, container_, rowId, time); });
    };
    return ops;
}

void TimelinePanel::connectHeader(TrackHeader* header, const QString& rowId) {
    // Connected once, when the header is made. The row is looked up on each tap, so a track that
    // gained or lost its live input opens the dialog that suits it now.
    connect(header, &TrackHeader::tapped, this, [this, rowId] {
        const std::optional<TimelineRow> row = rowById(rowId);
        if (!row) return;
        if (row->layer) {
            container_.notifier(selectionProvider).select(rowId);
        } else if (row->isLiveInput()) {
            later([this, rowId] { timelineEdits::editLiveInput(this, container_, rowId); });
        } else {
            later([this, rowId] { timelineEdits::editAudioTrack(this, container_, rowId); });
        }
    });
    connect(header, &TrackHeader::menuRequested, this, [this, rowId] {
        later([this, rowId] {
            // The copy made here lives until removeRow returns, through the whole wait for the
            // sheet.
            if (const std::optional<TimelineRow> row = rowById(rowId)) timelineEdits::removeRow(this, container_, *row);
        });
    });
    connect(header, &TrackHeader::muteClicked, this, [this, rowId] {
        // Starts from the track in the scene and not from the row on show, so other fields changed
        // meanwhile are kept.
        if (const AudioTrackPtr track = container_.read(sceneProvider)->audioTrackById(rowId))
            container_.read(timelineEditorProvider)->updateAudioTrack(track->copyWith({.muted = !track->muted}));
    });
    connect(header, &TrackHeader::removeClicked, this,
            [this, rowId] { container_.read(timelineEditorProvider)->removeAudioTrack(rowId); });
}

// The single entry point for toolbar buttons and the menu's entries. Time and selected clip are
// read up front, and actions that need a clip or a layer do nothing without one, whatever the
// buttons show.
void TimelinePanel::run(Action action) {
    TimelineEditor& editor = *container_.read(timelineEditorProvider);
    PlaybackNotifier& playback = container_.notifier(playbackProvider);
    const Duration time = playback.state().time;
    const std::optional<QString> clip = container_.read(selectedClipProvider);
    switch (action) {
    case Action::previousMarker: playback.previousMarker(); return;
    case Action::play: playback.togglePlay(); return;
    case Action::stop: playback.stop(); return;
    case Action::nextMarker: playback.nextMarker(); return;
    case Action::loop: playback.toggleLoop(); return;
    case Action::record: container_.notifier(recordingProvider).toggle(); return;
    case Action::selectRange:
        // The id is copied into the action, because the selection may change before it runs.
        if (clip) later([this, id = *clip] { editClipRange(this, container_, id); });
        return;
    case Action::removeClip:
        if (clip) editor.removeAnyClip(*clip);
        return;
    case Action::addClip:
        if (const std::optional<QString> layer = clipTarget()) editor.addClip(*layer, time);
        return;
    case Action::split:
        if (!clip) return;
        // The selection holds just the clip's id, while the split also needs its layer; a clip
        // that findClip does not know is left alone.
        if (const std::optional<TimelineEditor::FoundClip> found = editor.findClip(*clip))
            editor.splitClip(found->layerId, *clip, time);
        return;
    case Action::addMarker: editor.addMarker(time); return;
    case Action::addAudioTrack: later([this] { showAddAudioSheet(this, container_); }); return;
    case Action::zoomOut: zoom(false); return;
    case Action::zoomIn: zoom(true); return;
    case Action::more: {
        QMenu* menu = buildMoreMenu();
        QToolButton* button = toolbar_->button(Action::more);
        // Opens below the button's lower left corner. popup() returns at once, so the menu has to
        // look after its own deletion.
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
        return;
    }
    case Action::expand: container_.notifier(timelineExpandedProvider).toggle(); return;
    }
}

// Built anew for each opening, so the enabled entries reflect the selection at that moment. The
// menu deletes itself on closing, and its actions go with it.
QMenu* TimelinePanel::buildMoreMenu() {
    const auto l10n = AppLocalizations::of(this);
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: %1px; padding: 0 24px 0 12px; }").arg(menuEntryHeight));
    const bool clipSelected = container_.read(selectedClipProvider).has_value();
    const auto entry = [this, menu](Action action, const QString& icon, const QString& text, bool enabled) {
        QAction* item = menu->addAction(brivonIcon(icon), text);
        item->setData(static_cast<int>(action));
        item->setEnabled(enabled);
        connect(item, &QAction::triggered, this, [this, action] { run(action); });
    };
    entry(Action::addAudioTrack, QStringLiteral("music-note"), l10n->timelineAddAudioTrack(), true);
    entry(Action::addClip, QStringLiteral("plus"), l10n->timelineAddClip(), clipTarget().has_value());
    entry(Action::split, QStringLiteral("scissors"), l10n->timelineSplit(), clipSelected);
    entry(Action::addMarker, QStringLiteral("marker-add"), l10n->timelineAddMarker(), true);
    if (clipSelected) {
        menu->addSeparator();
        entry(Action::selectRange, QStringLiteral("crop"), l10n->timelineSelectRange(), true);
        // The destructive entry in red, text and icon.
        auto* remove = new QWidgetAction(menu);
        // A style sheet colours the menu's entries alike, so the red one is a widget of its own
        // inside an action. Pressing the row triggers the action, which leads to the same run() as
        // the others.
        remove->setData(static_cast<int>(Action::removeClip));
        remove->setText(l10n->timelineRemoveClip());
        auto* row = new ListRow([remove] { remove->trigger(); }, menu);
        row->setFixedHeight(menuEntryHeight);
        row->setAccessibleName(l10n->timelineRemoveClip());
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 0, 24, 0);
        line->setSpacing(12);
        auto* icon = new QLabel(row);
        icon->setPixmap(brivonIcon(QStringLiteral("delete"), brivonColors::error).pixmap(20, 20));
        auto* text = new QLabel(l10n->timelineRemoveClip(), row);
        text->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(brivonColors::error).name()));
        line->addWidget(icon);
        line->addWidget(text, 1);
        // The action takes ownership of the row.
        remove->setDefaultWidget(row);
        connect(remove, &QAction::triggered, this, [this, menu] {
            // A press on an embedded widget does not close the menu by itself. Closing only
            // schedules the deletion, so the rest of this handler can still run.
            menu->close();
            run(Action::removeClip);
        });
        menu->addAction(remove);
    }
    menu->addSeparator();
    entry(Action::zoomOut, QStringLiteral("zoom-out"), l10n->timelineZoomOut(), true);
    entry(Action::zoomIn, QStringLiteral("zoom-in"), l10n->timelineZoomIn(), true);
    return menu;
}

bool TimelinePanel::eventFilter(QObject* watched, QEvent* event) {
    // The playhead line spans the pane's height, and a new width can change the scroll range. The
    // event is passed on, not consumed.
    if (watched == rightPane_ && event->type() == QEvent::Resize) placeContent();
    return QWidget::eventFilter(watched, event);
}

void TimelinePanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(background));
    painter.fillRect(QRect(0, 0, width(), 1), QColor::fromRgba(topBorder));
}

}  // namespace brivon
