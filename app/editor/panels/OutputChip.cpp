/*
 * Turns button input into two requests, select and menu, and leaves acting on them to whoever
 * listens. A press that grew into a hold, a right press and a context menu event without the mouse
 * all end in menuRequested.
 */
#include "OutputChip.h"

#include "ConnectionDot.h"
#include "widgets/PressAndHold.h"
#include "theme/ThemeStyle.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

namespace brivon {

namespace {
constexpr int chipDotSize = 8;
}  // namespace

OutputChip::OutputChip(QString outputId, const QString& name, QWidget* parent)
    : QPushButton(name, parent), outputId_(std::move(outputId)), hold_(new PressAndHold(this)) {
    setProperty("chip", true);
    setAccessibleName(name);
    setIconSize(QSize(chipDotSize, chipDotSize));
    setConnected(false);
    connect(hold_, &PressAndHold::holdStarted, this, &OutputChip::menuRequested);
    connect(this, &QPushButton::clicked, this, [this] {
        // Letting go after a hold can still count as a click; held() keeps it from selecting the
        // output as well.
        if (!hold_->held()) emit selectRequested();
    });
}

void OutputChip::setConnected(bool connected) {
    setIcon(connectionDotIcon(connected, chipDotSize));
    setProperty("connected", connected);
}

void OutputChip::setSelected(bool selected) {
    setStyleProperty(*this, "selected", selected);
}

void OutputChip::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // The base class never sees the right press, so it cannot start a click.
        event->accept();
        emit menuRequested();
        return;
    }
    QPushButton::mousePressEvent(event);
}

void OutputChip::contextMenuEvent(QContextMenuEvent* event) {
    // A right click has asked already on its press.
    if (event->reason() != QContextMenuEvent::Mouse) emit menuRequested();
    // Accepted for the mouse too, or the event would travel on to the parent.
    event->accept();
}

}  // namespace brivon
