#pragma once

#include "state/Subscription.h"

#include <QWidget>

#include <vector>

namespace brivon {

class MappingCanvas;
class Ruler;

namespace state {
class Container;
}

// The canvas area's body: inset by 8 left, 16 right and 8 at the bottom; with rulers on, a 22-pixel
// corner, the top and left rulers under the view's zoom and pan, and the mapping canvas in the
// rest; with rulers off, the canvas alone.
class CanvasBody : public QWidget {
    Q_OBJECT

public:
    static constexpr int insetLeft = 8;
    static constexpr int insetRight = 16;
    static constexpr int insetBottom = 8;
    static constexpr int rulerBand = 22;

    explicit CanvasBody(state::Container& container, QWidget* parent = nullptr);
    ~CanvasBody() override;

    MappingCanvas* canvas() const { return canvas_; }
    Ruler* topRuler() const { return top_; }
    Ruler* leftRuler() const { return left_; }
    // The canvas view's rectangle in the body.
    QRect canvasRect() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    void refreshRulers();

    state::Container& container_;
    MappingCanvas* canvas_;
    QWidget* corner_;
    Ruler* top_;
    Ruler* left_;
    bool rulers_ = true;
    std::vector<state::Subscription> subscriptions_;
    QMetaObject::Connection transformConnection_;
};

}  // namespace brivon
