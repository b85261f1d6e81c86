/*
 * Draws a status dot, green when connected and grey otherwise, as an icon or as a fixed-size label
 * that repaints only when its state changes, at the screen's pixel ratio to stay sharp.
 */
#include "ConnectionDot.h"

#include "widgets/ColourDot.h"

namespace brivon {

QIcon connectionDotIcon(bool connected, int size) {
    return colourDotIcon(connected ? connectedGreen : disconnectedGrey, size);
}

ConnectionDot::ConnectionDot(int size, QWidget* parent) : QLabel(parent), size_(size) {
    setFixedSize(size, size);
    paintDot();
}

void ConnectionDot::setConnected(bool connected) {
    if (connected == connected_) return;
    connected_ = connected;
    paintDot();
}

void ConnectionDot::paintDot() {
    setPixmap(connectionDotIcon(connected_, size_).pixmap(QSize(size_, size_), devicePixelRatioF()));
}

}  // namespace brivon
