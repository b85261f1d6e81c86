#include "FitTextButton.h"

#include <QFontMetrics>
#include <QStyle>

namespace brivon {

namespace {

// Room the style keeps beside the label: padding, the icon and its gap.
constexpr int padding = 24;
constexpr int iconGap = 8;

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

void FitTextButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    fit();
}

void FitTextButton::fit() {
    const int room = width() - padding - (icon().isNull() ? 0 : iconSize().width() + iconGap);
    QFont probe = font();
    probe.setWeight(QFont::DemiBold);
    int size = largestFont;
    for (; size > smallestFont; --size) {
        probe.setPixelSize(size);
        if (QFontMetrics(probe).horizontalAdvance(text()) <= room) break;
    }
    fontPixels_ = size;
    const QString css = QStringLiteral("QPushButton { %1 font-size: %2px; font-weight: 600; padding: 0 8px; min-width: 0; }")
                            .arg(look_)
                            .arg(size);
    // A new sheet polishes the button again, which may resize it: only when it changes.
    if (css != styleSheet()) setStyleSheet(css);
}

}  // namespace brivon
