/*
 * Tells a plain click on a tool button from a request for its secondary action. A press starts a
 * single-shot timer; if it runs out before the release, or the press lands on the drop-down mark,
 * longPressed_ is set and the release is swallowed, so no click follows. A context menu event asks
 * for the same action directly.
 */
#include "PaletteButton.h"

#include "theme/BrivonColors.h"
#include "theme/ThemeStyle.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace brivon {

PaletteButton::PaletteButton(QWidget* parent) : QToolButton(parent) {
    setFixedSize(side, side);
    setIconSize(QSize(20, 20));
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setStyleProperty(*this, "iconButton", true);
    longPress_.setSingleShot(true);
    longPress_.setInterval(longPressMs);
    connect(&longPress_, &QTimer::timeout, this, [this] {
        longPressed_ = true;
        // Popped up by hand, since the release that would do it is kept from QToolButton.
        setDown(false);
        emit secondaryRequested();
    });
}

void PaletteButton::setDropDownMark(bool shown) {
    dropDownMark_ = shown;
    update();
}

QRect PaletteButton::dropDownArea() const {
    // The mark's corner, widened to a target a pointer can hit.
    constexpr int area = 14;
    // With a side of 36 the area starts at 22 in both directions and takes in the mark, painted
    // from 27 to 32.
    return QRect(width() - area, height() - area, area, area);
}

void PaletteButton::mousePressEvent(QMouseEvent* event) {
    // A press whose release went elsewhere may leave the flag set, which would swallow this click.
    longPressed_ = false;
    if (hasSecondary_ && dropDownMark_ && event->button() == Qt::LeftButton &&
        dropDownArea().contains(event->position().toPoint())) {
        // Handled as a long press: the release that follows does not click.
        longPressed_ = true;
        event->accept();
        emit secondaryRequested();
        return;
    }
    if (hasSecondary_ && event->button() == Qt::LeftButton) longPress_.start();
    QToolButton::mousePressEvent(event);
}

void PaletteButton::mouseReleaseEvent(QMouseEvent* event) {
    // Stopped first, so that a short press cannot become a long one after the release.
    longPress_.stop();
    if (longPressed_) {
        // The press opened the secondary action; it is not a click too.
        longPressed_ = false;
        event->accept();
        return;
    }
    QToolButton::mouseReleaseEvent(event);
}

void PaletteButton::contextMenuEvent(QContextMenuEvent* event) {
    if (!hasSecondary_) {
        QToolButton::contextMenuEvent(event);
        return;
    }
    event->accept();
    emit secondaryRequested();
}

void PaletteButton::paintEvent(QPaintEvent* event) {
    QToolButton::paintEvent(event);
    if (!dropDownMark_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath mark;
    mark.moveTo(width() - 4, height() - 9);
    mark.lineTo(width() - 4, height() - 4);
    mark.lineTo(width() - 9, height() - 4);
    mark.closeSubpath();
    painter.fillPath(mark, QColor::fromRgba(isEnabled() ? brivonColors::onSurfaceVariant : brivonColors::outlineVariant));
}

}  // namespace brivon
