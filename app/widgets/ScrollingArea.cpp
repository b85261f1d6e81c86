#include "ScrollingArea.h"

#include <QCoreApplication>
#include <cstdlib>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace brivon {

namespace {

// A mouse wheel turned over a sideways strip scrolls it sideways; the strip has no vertical bar
// that could take it.
class SidewaysWheel : public QObject {
public:
    explicit SidewaysWheel(QScrollArea* area) : QObject(area), area_(area) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return QObject::eventFilter(watched, event);
        const QPoint delta = static_cast<QWheelEvent*>(event)->angleDelta();
        if (std::abs(delta.y()) <= std::abs(delta.x())) return false;
        // The horizontal bar turns a vertical wheel into its own steps.
        QCoreApplication::sendEvent(area_->horizontalScrollBar(), event);
        return true;
    }

private:
    QScrollArea* area_;
};

}  // namespace

QScrollArea* makeScrollingArea(QWidget* content, Qt::Orientation orientation, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(orientation == Qt::Horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(orientation == Qt::Vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    if (orientation == Qt::Horizontal) area->viewport()->installEventFilter(new SidewaysWheel(area));
    return area;
}

}  // namespace brivon
