#pragma once

#include "TimelineRow.h"
#include "TimelineToolbar.h"
#include "model/Scene.h"
#include "state/Subscription.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

class QMenu;
class QScrollArea;
class QScrollBar;
class QVBoxLayout;

namespace brivon {

class AppLocalizations;
class LaneWaveforms;
class LiveInputLane;
class MarkerHandle;
class PlayheadCap;
class TimelineLane;
class TimelineRuler;
class TrackHeader;
struct LaneOperations;

namespace state {
class Container;
}

// The editor's view of time: the toolbar and, while expanded, a header per row beside a scrolling
// area with the ruler, one lane per row (the edited output's layers front first, then the audio
// tracks), the marker handles and the playhead. Its widgets live as long as the panel and rows are
// kept by id: a clock tick moves the playhead and the time text and nothing else. Every gesture
// becomes one call of the transport, the timeline commands, the scene controller, a state holder
// or a dialog; the panel keeps no document state.
class TimelinePanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int headerWidth = 150;
    static constexpr int compactHeaderWidth = 104;

    TimelinePanel(state::Container& container, bool compact, bool showOutputControls, QWidget* parent = nullptr);
    ~TimelinePanel() override;

    double pxPerSecond() const { return pxPerSecond_; }
    // The content width W of the ruler and the lanes.
    double contentWidth() const;
    void zoom(bool in);
    // Runs a toolbar action or an entry of the "More actions" menu.
    void run(TimelineToolbar::Action action);

    TimelineToolbar* toolbar() const { return toolbar_; }
    TimelineRuler* ruler() const { return ruler_; }
    PlayheadCap* cap() const { return cap_; }
    QWidget* playheadLine() const { return playheadLine_; }
    QWidget* body() const { return body_; }
    QWidget* headerColumn() const { return headerColumn_; }
    QScrollBar* horizontalBar() const;
    QScrollBar* headersBar() const;
    QScrollBar* lanesBar() const;
    // The ids of the rows, top first.
    std::vector<QString> rowIds() const;
    TrackHeader* header(const QString& rowId) const;
    TimelineLane* lane(const QString& rowId) const;
    LiveInputLane* liveLane(const QString& rowId) const;
    std::vector<MarkerHandle*> markerHandles() const;
    // The "More actions" menu as it would open now (the compact form's).
    QMenu* buildMoreMenu();
    // How many row widgets were made since the panel was.
    int rowsMade() const { return rowsMade_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct RowWidgets {
        TimelineRow row;
        TrackHeader* header = nullptr;
        TimelineLane* lane = nullptr;
        LiveInputLane* live = nullptr;
    };

    void build(bool showOutputControls);
    void sceneChanged();
    void refreshRows();
    // Scrolls the rows just enough for row `index` to show whole.
    void revealRow(int index);
    void refreshMarkers();
    void refreshToolbar();
    void playbackChanged();
    void placeContent();
    void placePlayhead();
    void follow();
    void showSelectedClip();
    // The row's clips and keyframes on its lane, which it has.
    void displayLane(const RowWidgets& widgets, const AppLocalizations& l10n, double width,
                     const std::optional<QString>& selectedClip) const;
    void showSelection();
    RowWidgets& rowWidgets(const TimelineRow& row);
    LaneOperations laneOperations(const QString& rowId);
    void connectHeader(TrackHeader* header, const QString& rowId);
    std::optional<TimelineRow> rowById(const QString& rowId) const;
    // The selected layer when it can take a clip now.
    std::optional<QString> clipTarget() const;
    // Runs `action` once the current event is done, while the panel still exists.
    void later(std::function<void()> action);

    state::Container& container_;
    const bool compact_;
    double pxPerSecond_;
    ScenePtr scene_;
    std::vector<TimelineRow> rows_;
    std::map<QString, RowWidgets> widgets_;
    std::vector<MarkerHandle*> markers_;
    LaneWaveforms* waveforms_;
    int rowsMade_ = 0;

    TimelineToolbar* toolbar_;
    QWidget* body_;
    QWidget* headerColumn_;
    QScrollArea* headersArea_;
    QWidget* headersList_;
    QVBoxLayout* headersLayout_;
    QWidget* rightPane_;
    QWidget* rulerStrip_;
    TimelineRuler* ruler_;
    QScrollArea* lanesArea_;
    QWidget* lanesList_;
    QVBoxLayout* lanesLayout_;
    QWidget* playheadLine_;
    PlayheadCap* cap_;

    std::vector<state::Subscription> subscriptions_;
};

}  // namespace brivon
