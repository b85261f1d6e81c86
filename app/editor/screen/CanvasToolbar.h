#pragma once

#include "EditorLayoutMode.h"
#include "state/Subscription.h"

#include <QPointF>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QToolButton;

namespace brivon {

class OutputTabs;
class ProjectButton;
class ResolutionMenu;
class ToggleIcon;
class TransitionMenu;
class ZoomMenu;

namespace state {
class Container;
}

// The canvas area's toolbar. Not on a phone: one row, a horizontally scrolling strip (back, the
// project button, the output tabs with the projectors button, the three view toggles at full
// width, zoom, then reference, alignment, resolution and transition) and the page actions at the
// right. On a phone: a first row of back, the project button taking the free width, reference,
// projectors and the page actions; a second scrolling row of the output tabs, resolution,
// transition, alignment, the toggles (only from 1600 wide) and zoom. Page actions with a label
// show only their icon while the row is too short for the strip and the labels together; then the
// title is cut shorter, and only then does the strip scroll (the mouse wheel scrolls it too).
class CanvasToolbar : public QWidget {
    Q_OBJECT

public:
    struct Setup {
        EditorLayoutMode mode;
        QString title;
        // Makes the page actions with the given parent, left to right.
        std::function<std::vector<QWidget*>(QWidget*)> actions;
        // The canvas view's centre in its own pixels, for the zoom.
        std::function<QPointF()> zoomPivot;
    };

    // The parent must already sit in a view tree with a language.
    CanvasToolbar(state::Container& container, Setup setup, QWidget* parent);
    ~CanvasToolbar() override;

    void setTitle(const QString& title);

    QToolButton* backButton() const { return back_; }
    ProjectButton* projectButton() const { return project_; }
    OutputTabs* outputTabs() const { return tabs_; }
    const std::vector<ToggleIcon*>& toggles() const { return toggles_; }
    ZoomMenu* zoomMenu() const { return zoom_; }
    ResolutionMenu* resolutionMenu() const { return resolution_; }
    TransitionMenu* transitionMenu() const { return transition_; }
    QToolButton* referenceButton() const { return reference_; }
    QWidget* projectorsButton() const { return projectors_; }
    const std::vector<QWidget*>& actions() const { return actions_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildRow(const Setup& setup);
    void buildPhone(const Setup& setup);
    void makeParts(const Setup& setup, QWidget* strip, bool toggles, bool withProjectors);
    void fitLabels();
    void fitTitle();
    int naturalStripWidth() const;

    state::Container& container_;
    QToolButton* back_ = nullptr;
    ProjectButton* project_ = nullptr;
    OutputTabs* tabs_ = nullptr;
    std::vector<ToggleIcon*> toggles_;
    ZoomMenu* zoom_ = nullptr;
    ResolutionMenu* resolution_ = nullptr;
    TransitionMenu* transition_ = nullptr;
    QToolButton* reference_ = nullptr;
    QWidget* alignment_ = nullptr;
    QWidget* projectors_ = nullptr;
    std::vector<QWidget*> actions_;
    // The scrolling strip's content in the one-row form.
    QWidget* strip_ = nullptr;
    QWidget* stripArea_ = nullptr;
    // The labelled page actions and their widths with the label.
    std::vector<std::pair<QToolButton*, int>> labelled_;
    state::Subscription viewSubscription_;
};

}  // namespace brivon
