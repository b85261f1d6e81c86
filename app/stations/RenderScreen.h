#pragma once

#include "model/OutputState.h"
#include "state/Subscription.h"

#include <QTimer>
#include <QWidget>

#include <chrono>
#include <memory>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;
class QPushButton;

namespace brivon {

namespace state {
class Container;
}
class OutputView;
class VideoPool;

// The station's full-window page for the output state a desk sends when the station has no
// output window of its own: the state drawn with its own video pool (black until a state comes),
// a hint when the output has no layers, and a "Close" button that hides itself after 3 s and
// comes back on a click or mouse move. Esc closes it too; it closes by itself when the desk
// leaves.
class RenderScreen : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds overlayHideDelay{3000};
    static constexpr std::chrono::milliseconds overlayFade{300};

    explicit RenderScreen(state::Container& container, QWidget* parent = nullptr);
    ~RenderScreen() override;

    // Shows the page over the root navigator's pages; nothing while the root view is not mounted.
    static void push(state::Container& container);

    bool overlayShown() const { return overlayShown_; }
    OutputView* view() const { return view_; }
    QLabel* hint() const { return hint_; }
    QPushButton* closeButton() const { return close_; }

    // Removes the page from its navigator and deletes it once the event loop is back.
    void pop();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void showOverlay();
    void setOverlay(bool shown);
    void placeOverlay();
    void retranslate();

    state::Container& container_;
    std::shared_ptr<VideoPool> pool_;
    OutputView* view_;
    QLabel* hint_;
    QPushButton* close_;
    QGraphicsOpacityEffect* closeOpacity_;
    QPropertyAnimation* fade_;
    QTimer hideTimer_;
    bool overlayShown_ = true;
    bool popping_ = false;
    state::Subscription state_;
    state::Subscription info_;
    state::Subscription mediaEpoch_;
};

}  // namespace brivon
