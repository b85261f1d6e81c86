/*
 * Builds the widget for one announcement, in a compact row or a full column chosen once at
 * construction. A card with an openable link calls the given callback on a left click, from the
 * card itself or from its button. Sizes that depend on the font or the width are settled later:
 * showEvent caps the labels' heights, and resizeEvent keeps the full card's picture at 16:9.
 */
#include "AnnouncementCard.h"

#include "editor/library/PosterPane.h"
#include "theme/BrivonIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace brivon {

namespace {

constexpr int cardPadding = 14;

// Text of that pixel size; the secondary style only colours it.
QLabel* clampedLabel(const QString& text, int lines, int pixelSize, bool secondary, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    if (secondary) label->setProperty("textStyle", QStringLiteral("secondary"));
    // A font size from a style sheet wins over setFont, so the label's own sheet carries it; the
    // QFont below repeats the same number.
    label->setStyleSheet(QStringLiteral("font-size: %1px;").arg(pixelSize));
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // QLabel guesses the format by default and would render markup found in an announcement's
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    // Cut to whole lines once its font is known (showEvent).
    label->setProperty("maxLines", lines);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return label;
}

}  // namespace

AnnouncementCard::AnnouncementCard(const Announcement& announcement, bool compact, std::function<void()> open, QWidget* parent)
    : QFrame(parent), compact_(compact), linked_(announcement.openableLink().has_value()), open_(std::move(open)) {
    setProperty("card", true);
    const bool linked = linked_;
    if (linked) setCursor(Qt::PointingHandCursor);

    if (announcement.imagePath) {
        auto* pane = new PosterPane(QString(), this);
        loadPoster(pane, *announcement.imagePath, compact ? 256 : 960);
        picture_ = pane;
    }
    text_ = new QWidget(this);
    auto* column = new QVBoxLayout(text_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // Compact, two lines of each fit the pager's 96.
    if (announcement.title)
        column->addWidget(clampedLabel(*announcement.title, 2, compact ? 15 : 18, false, text_));
    if (announcement.body)
        column->addWidget(clampedLabel(*announcement.body, compact ? 2 : 5, compact ? 12 : 15, true, text_));
    if (!compact && announcement.cta && linked) {
        auto* cta = new QPushButton(*announcement.cta, text_);
        cta->setProperty("variant", QStringLiteral("outlined"));
        // The button consumes its own clicks, so they do not reach mouseReleaseEvent and open_
        // runs once.
        connect(cta, &QPushButton::clicked, this, [this] { open_(); });
        column->addWidget(cta, 0, Qt::AlignLeft);
    }
    column->addStretch();

    if (compact) {
        setFixedHeight(96);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(cardPadding / 2, cardPadding / 2, cardPadding, cardPadding / 2);
        row->setSpacing(12);
        if (picture_) {
            picture_->setFixedSize(128, 72);
            row->addWidget(picture_, 0, Qt::AlignVCenter);
        }
        row->addWidget(text_, 1);
        if (linked) {
            auto* chevron = new QLabel(this);
            chevron->setPixmap(brivonIcon(QStringLiteral("chevron-right")).pixmap(20, 20));
            row->addWidget(chevron, 0, Qt::AlignVCenter);
        }
        // The compact row is already this widget's layout, and a widget takes just one.
        return;
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, cardPadding);
    layout->setSpacing(12);
    if (picture_) {
        picture_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        layout->addWidget(picture_);
    }
    auto* padded = new QHBoxLayout;
    // Under a picture the layout's spacing of 12 already separates the text, so the top padding
    // goes.
    padded->setContentsMargins(cardPadding, picture_ ? 0 : cardPadding, cardPadding, 0);
    padded->addWidget(text_);
    layout->addLayout(padded);
}

int AnnouncementCard::heightForWidth(int width) const {
    // For a width of 320 and text 100 high, with a picture: 180 + 100 + 28 + 12 = 320.
    const int pictureHeight = picture_ ? width * 9 / 16 : 0;
    return pictureHeight + text_->sizeHint().height() + cardPadding * 2 + 12;
}

void AnnouncementCard::mouseReleaseEvent(QMouseEvent* event) {
    // A press that is dragged off the card and released outside opens nothing.
    if (linked_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open_();
    QFrame::mouseReleaseEvent(event);
}

void AnnouncementCard::showEvent(QShowEvent* event) {
    // No taller than that many lines of the font the style gave it.
    for (QLabel* label : findChildren<QLabel*>())
        if (const int lines = label->property("maxLines").toInt(); lines > 0) {
            // Line spacing includes the leading between lines, which the last line does not need:
            // two lines of height 18 and spacing 20 may take 38. The chevron label has no
            // maxLines, reads as 0 and is skipped.
            const QFontMetrics metrics(label->font());
            label->setMaximumHeight(metrics.lineSpacing() * (lines - 1) + metrics.height());
        }
    QFrame::showEvent(event);
}

void AnnouncementCard::resizeEvent(QResizeEvent* event) {
    if (!compact_ && picture_) picture_->setFixedHeight(width() * 9 / 16);
    QFrame::resizeEvent(event);
}

}  // namespace brivon
