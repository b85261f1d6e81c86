#include "FitTextButton.h"

#include <QFontMetrics>
#include <QStyle>

namespace brivon {

namespace {

// Room the style keeps beside the label: padding and border, and the gap after the icon.
constexpr int padding = 20;
constexpr int iconGap = 6;

}  // namespace

FitTextButton::FitTextButton(QWidget* parent) : QPushButton(parent) {
    setMinimumWidth(0);
}

void FitTextButton::setLook(const QString& css) {
    if (css == look_) return;
    look_ = css;
    fit();
}

void FitTextButton::setLabel(const QString& text) {
    if (text == this->text()) return;
    setText(text);
    fit();
}

void FitTextButton::setButtonIcon(const QIcon& icon) {
    icon_ = icon;
    fit();
}

void FitTextButton::setIconSide(int side) {
    iconSide_ = side;
    fit();
}

int FitTextButton::roomFor(bool withIcon) const {
    return width() - padding - (withIcon && !icon_.isNull() ? iconSide_ + iconGap : 0);
}

int FitTextButton::labelRoom() const {
    return roomFor(showsIcon());
}

void FitTextButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    fit();
}

void FitTextButton::fit() {
    QFont probe = font();
    probe.setWeight(QFont::DemiBold);
    const auto fitting = [&](int room) {
        int size = largestFont;
        for (; size > smallestFont; --size) {
            probe.setPixelSize(size);
            if (QFontMetrics(probe).horizontalAdvance(text()) <= room) break;
        }
        probe.setPixelSize(size);
        return std::pair(size, QFontMetrics(probe).horizontalAdvance(text()) <= room);
    };
    auto [size, fits] = fitting(roomFor(true));
    const bool withIcon = fits || icon_.isNull();
    if (!withIcon) size = fitting(roomFor(false)).first;
    setIconSize(QSize(iconSide_, iconSide_));
    setIcon(withIcon ? icon_ : QIcon());
    fontPixels_ = size;
    // No minimum height of the theme's buttons: the owner fixes the height (a 36 px toolbar button).
    const QString css = QStringLiteral("QPushButton { %1 font-size: %2px; font-weight: 600; padding: 0 9px; min-width: 0; min-height: 0; }")
                            .arg(look_)
                            .arg(size);
    // A new sheet polishes the button again, which may resize it: only when it changes.
    if (css != styleSheet()) setStyleSheet(css);
}

}  // namespace brivon
