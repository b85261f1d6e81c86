/*
 * Draws a side panel entry on top of SettingsTile, which handles the icon, label and tap. The
 * constructor and each change of the enabled state set the text and icon colour through colour(),
 * while the background is decided anew at every paint.
 */
#include "SideAction.h"

#include "theme/BrivonColors.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>

namespace brivon {

SideAction::SideAction(const QString& icon, const QString& label, bool highlighted, std::function<void()> tap,
                       QWidget* parent)
    : SettingsTile(icon, label, parent, std::move(tap)),
      highlighted_(highlighted),
      highlightColor_(QColor::fromRgba(brivonColors::primaryContainer)),
      hoverColor_(QColor::fromRgba(brivonColors::surfaceHighest)) {
    setAccessibleName(label);
    setMinimumHeight(44);
    colour();
}

void SideAction::colour() {
    const QRgb colour = !isEnabled()   ? brivonColors::onSurfaceDim
                        : highlighted_ ? brivonColors::primary
                                       : brivonColors::onSurface;
    setIconColour(colour);
    setTitleColour(colour);
}

void SideAction::paintEvent(QPaintEvent*) {
    // Keyboard focus counts as hovering, so the entry reached by Tab is visible. A disabled entry
    // shows neither.
    const bool hover = isEnabled() && (underMouse() || hasFocus());
    if (!highlighted_ && !hover) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor fill = highlighted_ ? highlightColor_ : hoverColor_;
    // 125 means a quarter brighter, so a highlighted entry still reacts to the pointer.
    if (highlighted_ && hover) fill = fill.lighter(125);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
}

void SideAction::changeEvent(QEvent* event) {
    SettingsTile::changeEvent(event);
    // The colours are stored in the tile, not looked up while painting, so they must be set again
    // here.
    if (event->type() == QEvent::EnabledChange) colour();
}

}  // namespace brivon
