/*
 * Lays out one effect as a header with icon, title and switch, above a block of setting rows that
 * is visible only while the effect is on. The user's toggles go out through a callback, and the
 * state comes back in through show(), which updates the switch, rows, icon and colour button
 * without reporting a toggle.
 */
#include "EffectTile.h"

#include "widgets/ColourDot.h"
#include "widgets/ToggleSwitch.h"
#include "theme/BrivonIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace brivon {

namespace {

constexpr int iconSize = 20;
constexpr int swatchSize = 20;


}  // namespace

EffectTile::EffectTile(const QString& title, const QString& icon, std::function<void(bool)> onToggled,
                       std::function<void(QWidget*)> onColour, QWidget* parent)
    : QWidget(parent), icon_(icon) {
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(10);
    iconLabel_ = new QLabel(this);
    iconLabel_->setFixedSize(iconSize, iconSize);
    title_ = new QLabel(title, this);
    header->addWidget(iconLabel_);
    header->addWidget(title_, 1);
    // Without a colour callback no button is made, so later uses test colour_ first.
    if (onColour) {
        colour_ = new QToolButton(this);
        colour_->setAutoRaise(true);
        colour_->setIconSize(QSize(swatchSize, swatchSize));
        colour_->setProperty("compact", true);
        connect(colour_, &QToolButton::clicked, this, [this, onColour = std::move(onColour)] { onColour(this); });
        header->addWidget(colour_);
    }
    switch_ = new ToggleSwitch(this);
    switch_->setAccessibleName(title);
    // onToggled is called unchecked, so it must hold a function.
    connect(switch_, &ToggleSwitch::toggled, this, [onToggled = std::move(onToggled)](bool on) { onToggled(on); });
    header->addWidget(switch_);

    rows_ = new QWidget(this);
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 4, 0, 4);
    rowsLayout_->setSpacing(4);
    rows_->hide();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(2);
    column->addLayout(header);
    column->addWidget(rows_);
    // Drawn here once, as show() redraws the icon only when the state changes.
    paintIcon();
}

void EffectTile::addRow(QWidget* row) {
    rowsLayout_->addWidget(row);
}

void EffectTile::setTitle(const QString& title, const QString& colourTip) {
    title_->setText(title);
    switch_->setAccessibleName(title);
    if (colour_) {
        colour_->setToolTip(colourTip);
        colour_->setAccessibleName(colourTip);
    }
}

void EffectTile::show(bool on, std::optional<QRgb> colour) {
    if (on != on_) {
        on_ = on;
        // Setting the switch from code would otherwise emit toggled and call onToggled as if the
        // user had clicked.
        const QSignalBlocker blocker(switch_);
        switch_->setChecked(on);
        rows_->setVisible(on);
        paintIcon();
    }
    if (colour_) {
        colour_->setVisible(on);
        // With no colour the old icon stays but shownColour_ is cleared, so the next colour is
        // drawn even if it is the same.
        if (colour && colour != shownColour_) colour_->setIcon(colourDotIcon(*colour, swatchSize));
        shownColour_ = colour;
    }
}

void EffectTile::paintIcon() {
    iconLabel_->setPixmap(brivonIcon(icon_, on_ ? onIcon : offIcon).pixmap(QSize(iconSize, iconSize), devicePixelRatioF()));
}

}  // namespace brivon
