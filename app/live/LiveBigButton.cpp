#include "LiveBigButton.h"

#include "theme/BrivonColors.h"
#include "theme/BrivonIcons.h"

#include <QEvent>
#include <QFontMetrics>

namespace brivon {

namespace {

constexpr int liveIconSize = 22;
// The button's padding, the icon and the gap after it.
constexpr int labelChrome = 2 * 16 + liveIconSize + 12;

}  // namespace

LiveBigButton::LiveBigButton(QWidget* parent)
    : QPushButton(parent),
      activeBackground_(QColor::fromRgba(brivonColors::primary)),
      activeForeground_(Qt::black) {
    setFocusPolicy(Qt::NoFocus);
    setIconSize(QSize(liveIconSize, liveIconSize));
    setMinimumWidth(0);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setMinimumHeight(56);
    connect(this, &QPushButton::clicked, this, [this] {
        if (action_) action_();
    });
    restyle();
}

void LiveBigButton::setLabel(const QString& label) {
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

void LiveBigButton::restyle() {
    const QColor text = !isEnabled() ? QColor::fromRgba(brivonColors::onSurfaceVariant)
                        : active_    ? activeForeground_
                                     : QColor::fromRgba(brivonColors::onSurface);
    if (active_)
        setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border: none; }")
                          .arg(activeBackground_.name(), activeForeground_.name()));
    else
        setStyleSheet(QStringLiteral("QPushButton { background-color: transparent; color: %1; border: 1px solid %2; }"
                                     "QPushButton:disabled { color: %3; border-color: %4; }")
                          .arg(QColor::fromRgba(brivonColors::onSurface).name(), QColor::fromRgba(brivonColors::outlineVariant).name(),
                               QColor::fromRgba(brivonColors::onSurfaceVariant).name(), QColor::fromRgba(brivonColors::outline).name()));
    if (!iconName_.isEmpty()) setIcon(brivonIcon(iconName_, text.rgba()));
}

void LiveBigButton::fitLabel() {
    const int room = std::max(0, width() - labelChrome);
    setText(fontMetrics().elidedText(label_, Qt::ElideRight, room));
}

void LiveBigButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    fitLabel();
}

void LiveBigButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) restyle();
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fitLabel();
}

}  // namespace brivon
