/*
 * Draws an on/off state through icon colour and a style property, and leaves changing that state
 * to its owner.
 */
#include "ToggleIcon.h"

#include "net/NetGuard.h"
#include "theme/BrivonIcons.h"
#include "theme/ThemeStyle.h"

namespace brivon {

// value_ starts as the opposite of the wanted value, so the setValue call at the end gets past its
// equality check and sets the first icon and style.
ToggleIcon::ToggleIcon(const QString& iconName, const QString& tip, bool value, std::function<void()> onTap, QWidget* parent)
    : QToolButton(parent), iconName_(iconName), value_(!value) {
    setProperty("iconButton", true);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(36, 36);
    setToolTip(tip);
    setAccessibleName(tip);
    // A click runs the callback and does not flip value_ itself; the look changes through
    // setValue.
    connect(this, &QToolButton::clicked, this, [onTap = std::move(onTap)] { guarded("[editor]", onTap); });
    setValue(value);
}

void ToggleIcon::setValue(bool value) {
    if (value == value_) return;
    value_ = value;
    setIcon(brivonIcon(iconName_, value ? brivonColors::primary : brivonColors::onSurfaceVariant));
    setStyleProperty(*this, "current", value);
}

}  // namespace brivon
