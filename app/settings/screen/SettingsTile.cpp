/*
 * Lays out one line of the settings page as a horizontal row: icon, a column with title and
 * subtitle, then whatever is added at the end. The constructor builds the fixed parts, and the
 * setters restyle them, hide them behind a replacement widget or append to the row. Two free
 * functions make the headers and dividers that stand between the tiles.
 */
#include "SettingsTile.h"

#include "theme/BrivonColors.h"
#include "theme/BrivonIcons.h"
#include "theme/ThemeStyle.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace brivon {

namespace {
constexpr int tileIconSize = 22;
}  // namespace

// The base row is given a callable in every case; without an action it is an empty one, and the
// pointer and focus settings below keep the tile from looking or tabbing like a button.
SettingsTile::SettingsTile(const QString& icon, const QString& title, QWidget* parent, std::function<void()> action)
    : ListRow(action ? action : [] {}, parent), icon_(icon) {
    if (!action) {
        setCursor(Qt::ArrowCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(16, 10, 16, 10);
    row_->setSpacing(16);
    iconLabel_ = new QLabel(this);
    iconLabel_->setFixedSize(tileIconSize, tileIconSize);
    iconLabel_->setPixmap(brivonIcon(icon_).pixmap(tileIconSize, tileIconSize));
    row_->addWidget(iconLabel_, 0, Qt::AlignVCenter);
    auto* texts = texts_ = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = styledLabel("bodyMedium", this);
    title_->setText(title);
    subtitle_ = styledLabel("caption", this);
    subtitle_->hide();
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    // The stretch goes to the text column, which pushes trailing widgets to the right edge.
    row_->addLayout(texts, 1);
}

void SettingsTile::setIconColour(QRgb colour) {
    iconLabel_->setPixmap(brivonIcon(icon_, colour).pixmap(tileIconSize, tileIconSize));
}

void SettingsTile::setTitleColour(QRgb colour) {
    // name() yields "#rrggbb", so the alpha part is dropped: 0x80FF0000 becomes "#ff0000".
    title_->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(colour).name()));
}

void SettingsTile::setSubtitle(const QString& text, const QString& textStyle) {
    setStyleProperty(*subtitle_, "textStyle", textStyle);
    subtitle_->setText(text);
    subtitle_->setVisible(!text.isEmpty());
}

void SettingsTile::setTrailing(QWidget* widget) {
    widget->setParent(this);
    // Appends without removing an earlier widget, so a second call puts another one beside the
    // first.
    row_->addWidget(widget, 0, Qt::AlignVCenter);
}

void SettingsTile::setTrailingIcon(const QString& name) {
    auto* label = new QLabel;
    label->setPixmap(brivonIcon(name, brivonColors::onSurfaceVariant).pixmap(20, 20));
    setTrailing(label);
}

void SettingsTile::setLeading(QWidget* widget) {
    widget->setParent(this);
    widget->setFixedSize(tileIconSize, tileIconSize);
    // The hidden label gives up its place in the layout, so the text keeps its left edge.
    iconLabel_->hide();
    row_->insertWidget(0, widget, 0, Qt::AlignVCenter);
}

void SettingsTile::setTitleWidget(QWidget* widget) {
    widget->setParent(this);
    // titleLabel() still returns this hidden label afterwards.
    title_->hide();
    texts_->insertWidget(0, widget);
}

QLabel* settingsHeader(const QString& text, QWidget* parent) {
    QLabel* header = styledLabel("overline", parent);
    header->setText(text);
    header->setContentsMargins(16, 16, 16, 4);
    return header;
}

QWidget* settingsDivider(QWidget* parent, int height) {
    auto* holder = new QWidget(parent);
    holder->setFixedHeight(height);
    auto* line = new QFrame(holder);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(line, 0, Qt::AlignVCenter);
    return holder;
}

}  // namespace brivon
