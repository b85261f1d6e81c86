/*
 * Styles a button for two states, filled light when on and outlined black when off; icon and
 * colours are swapped together whenever the state changes.
 */
#include "BlackoutButton.h"

#include "l10n/FixedTexts.h"
#include "theme/BrivonIcons.h"

namespace brivon {

BlackoutButton::BlackoutButton(int height, QWidget* parent) : FitTextButton(parent) {
    setFixedHeight(height);
    setIconSide(height >= 48 ? 22 : 16);
    setLabel(fixedTexts::blackout);
    setAccessibleName(fixedTexts::blackout);
    setCheckable(false);
    // setOn() ignores an unchanged state, so the first look is set here, after setFixedHeight()
    // since restyle() reads height(): 48 gives radius 14, 40 gives 8.
    restyle();
}

void BlackoutButton::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    restyle();
}

void BlackoutButton::restyle() {
    const int radius = height() >= 48 ? 14 : 8;
    if (on_) {
        setButtonIcon(brivonIcon(QStringLiteral("eye-off-filled"), brivonColors::onPrimary));
        setLook(QStringLiteral("background-color: #F5F5F7; color: #09090B; border: none; border-radius: %1px;").arg(radius));
    } else {
        setButtonIcon(brivonIcon(QStringLiteral("eye-off"), brivonColors::onSurface));
        setLook(QStringLiteral("background-color: #000000; color: #F5F5F7; border: 1px solid #41434C; border-radius: %1px;")
                    .arg(radius));
    }
}

}  // namespace brivon
