#pragma once

#include "state/Subscription.h"

#include <QFuture>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace brivon {

class LiveControls;
class LiveCueList;
class Navigator;

namespace state {
class Container;
}

// The page that runs a show: the timeline's markers as numbered cues, GO to the next one (also
// every few beats of the live input), transport, master level and output modes, with a preview.
// From 800 wide the cue list takes the left two fifths; narrower, everything scrolls in one
// column. Space or Enter is GO, B blackout, F the master fade, Escape closes. While shown it keeps
// the outputs in step with the editor's state.
class LiveScreen : public QWidget {
    Q_OBJECT

public:
    static constexpr int twoColumnWidth = 800;

    LiveScreen(state::Container& container, QWidget* parent);
    ~LiveScreen() override;

    // Pushes the screen over the editor on the navigator; the future finishes when it closes.
    // Nothing happens (and the future is finished) while the navigator has no view.
    static QFuture<void> open(Navigator& navigator, state::Container& container);

    // Off the navigator it was opened on, back to the page below; playback, mode and master stay
    // as they are.
    void closeScreen();

    LiveControls* controls() const { return controls_; }
    LiveCueList* cueList() const { return cueList_; }
    QPushButton* backButton() const { return back_; }
    bool isTwoColumns() const { return twoColumns_; }

signals:
    // Asks the navigator to take the screen away.
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void arrange(bool twoColumns);
    void refreshTexts();
    void refreshCues();
    void fitPreview();

    state::Container& container_;
    QHBoxLayout* titleBar_;
    QLabel* title_;
    QPushButton* back_;
    LiveControls* controls_;
    LiveCueList* cueList_;
    QStackedLayout* body_;
    QScrollArea* cueScroll_;
    QScrollArea* mainScroll_;
    QScrollArea* narrowScroll_;
    QVBoxLayout* narrowColumn_;
    bool twoColumns_ = false;
    bool arranged_ = false;
    std::vector<state::Subscription> subscriptions_;
};

}  // namespace brivon
