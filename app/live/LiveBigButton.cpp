/*
 * Draws a push button whose look is rebuilt as a style sheet from its state: the setters store a
 * value and call restyle, which puts colours, size and font into one sheet and tints the icon. The
 * full label is kept apart from the text on show, and fitLabel cuts it afresh when the width, font
 * or style changes. A click runs the stored action, whose presence also decides whether the button
 * is enabled.
 */
#include "LiveBigButton.h"

#include "theme/BrivonColors.h"
#include "theme/BrivonIcons.h"

#include <QEvent>
#include <QFontMetrics>

namespace brivon {

namespace {

constexpr int liveIconSize = 22;
// The button's padding, the icon and the gap after it.
constexpr int labelChrome = 2 * 12 + liveIconSize + 12;

}  // namespace

LiveBigButton::LiveBigButton(QWidget* parent)
    : QPushButton(parent),
      activeBackground_(QColor::fromRgba(brivonColors::primary)),
      activeForeground_(Qt::black) {
    setFocusPolicy(Qt::NoFocus);
    setIconSize(QSize(liveIconSize, liveIconSize));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Connected once and reading action_ at the click, so setAction can swap the action without
    // connecting again.
    connect(this, &QPushButton::clicked, this, [this] {
        if (action_) action_();
    });
    restyle();
}

void LiveBigButton::setLabel(const QString& label) {
    // LiveControls sets its labels on every refresh; an unchanged one stops here before the text
    // is measured again.
    if (label == label_) return;
    label_ = label;
    setAccessibleName(label);
    setToolTip(label);
    fitLabel();
}

void LiveBigButton::setIconName(const QString& name) {
    if (name == iconName_) return;
    iconName_ = name;
    restyle();
}

void LiveBigButton::setAction(std::function<void()> action) {
    action_ = std::move(action);
    // A change of the enabled state reaches restyle through changeEvent, so no call is needed
    // here.
    setEnabled(bool(action_));
}

void LiveBigButton::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    restyle();
}

void LiveBigButton::setActiveColours(QColor background, QColor foreground) {
    activeBackground_ = background;
    activeForeground_ = foreground;
    restyle();
}

void LiveBigButton::setButtonSize(int height, int fixedWidth) {
    height_ = height;
    fixedWidth_ = fixedWidth;
    setSizePolicy(fixedWidth > 0 ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Fixed);
    restyle();
    updateGeometry();
}

void LiveBigButton::setLabelFont(int pixelSize, bool bold) {
    // Kept as a piece of the sheet so that every later restyle carries it along.
    fontRule_ = QStringLiteral("font-size: %1px; font-weight: %2;").arg(pixelSize).arg(bold ? 700 : 500);
    restyle();
}

QSize LiveBigButton::sizeHint() const {
    // The text plays no part in the hint, so cutting the label does not change the size asked for.
    return {fixedWidth_ > 0 ? fixedWidth_ : 120, height_};
}

QSize LiveBigButton::minimumSizeHint() const {
    return {fixedWidth_ > 0 ? fixedWidth_ : 48, height_};
}

void LiveBigButton::restyle() {
    const QColor text = !isEnabled() ? QColor::fromRgba(brivonColors::onSurfaceVariant)
                        : active_    ? activeForeground_
                                     : QColor::fromRgba(brivonColors::onSurface);
    // The size goes into the sheet too, since the theme's minimum size would win over it.
    QString size = QStringLiteral("min-height: %1px; max-height: %1px;").arg(height_);
    // A sheet's width covers the content alone, so the two paddings of 10 come off: a fixed width
    // of 160 becomes 140.
    size += fixedWidth_ > 0 ? QStringLiteral("min-width: %1px; max-width: %1px; padding: 0 10px;").arg(fixedWidth_ - 20)
                            : QStringLiteral("min-width: 0; padding: 0 12px;");
    size += fontRule_;
    if (active_)
        setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border: none; %3 }")
                          .arg(activeBackground_.name(), activeForeground_.name(), size));
    else
        setStyleSheet(QStringLiteral("QPushButton { background-color: transparent; color: %1; border: 1px solid %2; %3 }"
                                     "QPushButton:disabled { color: %4; border-color: %5; }")
                          .arg(QColor::fromRgba(brivonColors::onSurface).name(), QColor::fromRgba(brivonColors::outlineVariant).name(),
                               size, QColor::fromRgba(brivonColors::onSurfaceVariant).name(),
                               QColor::fromRgba(brivonColors::outline).name()));
    // The sheet's colour does not reach the icon, so it is made again in the text colour chosen
    // above.
    if (!iconName_.isEmpty()) setIcon(brivonIcon(iconName_, text.rgba()));
}

void LiveBigButton::fitLabel() {
    // The chrome is 24 + 22 + 12 = 58, so a button 200 wide leaves 142 for the label.
    const int room = std::max(0, width() - labelChrome);
    setText(fontMetrics().elidedText(label_, Qt::ElideRight, room));
}

void LiveBigButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    fitLabel();
}

void LiveBigButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    // Setting the sheet can bring a StyleChange back in here, but that branch only fits the label
    // and so does not loop.
    if (event->type() == QEvent::EnabledChange) restyle();
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fitLabel();
}

}  // namespace brivon
