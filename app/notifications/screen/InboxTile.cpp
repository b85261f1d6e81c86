#include "InboxTile.h"

#include "notifications/NotificationPictures.h"
#include "notifications/PlainText.h"
#include "notifications/SafeLink.h"
#include "ClampedLabel.h"
#include "state/WhenFinished.h"
#include "theme/BrivonIcons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace brivon {

namespace {

constexpr int tilePictureSide = 44;
constexpr int tileDragStart = 8;

QPixmap roundedPicture(const QImage& image, int side, double radius, double ratio) {
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, side, side), radius, radius);
    painter.setClipPath(clip);
    const QImage cover = image.scaled(QSize(side, side) * ratio, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRectF source((cover.width() - side * ratio) / 2, (cover.height() - side * ratio) / 2, side * ratio, side * ratio);
    painter.drawImage(QRectF(0, 0, side, side), cover, source);
    return pixmap;
}

}  // namespace

InboxTile::InboxTile(const InboxItem& item, NotificationPictures& pictures, const QLocale& locale, QWidget* parent)
    : QWidget(parent), id_(item.id), swipeColor_(QColor::fromRgba(brivonColors::error)) {
    setObjectName(QStringLiteral("inboxTile"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    content_ = new QWidget(this);
    content_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(content_);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(14);
    row->addWidget(leading(item, pictures), 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* title = new ClampedLabel(item.title, 2, content_);
    title->setObjectName(QStringLiteral("tileTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(item.isUnread() ? QFont::DemiBold : QFont::Normal);
    title->setFont(titleFont);
    texts->addWidget(title);
    const QString subtitle = plainText(item.body, item.html).replace(u'\n', u' ');
    if (!subtitle.isEmpty()) {
        auto* body = new ClampedLabel(subtitle, 2, content_);
        body->setObjectName(QStringLiteral("tileSubtitle"));
        body->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(brivonColors::onSurfaceVariant).name()));
        texts->addWidget(body);
    }
    row->addLayout(texts, 1);

    auto* trailing = new QVBoxLayout();
    trailing->setSpacing(6);
    auto* date = new QLabel(locale.toString(item.createdAt.toLocalTime().date(), QLocale::ShortFormat), content_);
    date->setObjectName(QStringLiteral("tileDate"));
    date->setTextFormat(Qt::PlainText);
    date->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(QColor::fromRgba(brivonColors::onSurfaceVariant).name()));
    trailing->addWidget(date, 0, Qt::AlignRight);
    if (safeLink(item.linkUrl) || item.action) {
        auto* link = new QLabel(content_);
        link->setObjectName(QStringLiteral("tileLink"));
        link->setPixmap(brivonIcon(QStringLiteral("link"), brivonColors::onSurfaceVariant).pixmap(16, 16));
        trailing->addWidget(link, 0, Qt::AlignRight);
    }
    trailing->addStretch(1);
    row->addLayout(trailing);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QWidget* InboxTile::leading(const InboxItem& item, NotificationPictures& pictures) {
    auto* picture = new QLabel(content_);
    picture->setFixedSize(tilePictureSide, tilePictureSide);
    picture->setAlignment(Qt::AlignCenter);
    const std::optional<QUrl> image = safeLink(item.imageUrl);
    if (!image) {
        picture->setObjectName(QStringLiteral("tileBell"));
        const QString icon = item.isUnread() ? QStringLiteral("bell-ring") : QStringLiteral("bell");
        const QRgb colour = item.isUnread() ? brivonColors::primary : brivonColors::onSurfaceDim;
        picture->setPixmap(brivonIcon(icon, colour).pixmap(28, 28));
        return picture;
    }
    picture->setObjectName(QStringLiteral("tilePicture"));
    QPointer<QLabel> target(picture);
    state::whenFinished(pictures.load(*image), picture, [target](QFuture<QImage> loaded) {
        if (!target) return;
        try {
            target->setPixmap(roundedPicture(loaded.result(), tilePictureSide, 8, target->devicePixelRatioF()));
        } catch (const std::exception&) {
            target->setPixmap(brivonIcon(QStringLiteral("image-broken"), brivonColors::onSurfaceDim).pixmap(28, 28));
        }
    });
    return picture;
}

void InboxTile::resizeEvent(QResizeEvent*) {
    content_->setGeometry(offset_, 0, width(), height());
}

QSize InboxTile::sizeHint() const {
    return {320, heightForWidth(width() > 0 ? width() : 640)};
}

int InboxTile::heightForWidth(int width) const {
    return content_->layout()->totalHeightForWidth(width);
}

void InboxTile::slide(int offset) {
    offset_ = std::min(0, offset);
    content_->move(offset_, 0);
    update();
}

void InboxTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The row's own ground moves with its content; the selected row is lighter.
    painter.fillRect(QRect(offset_, 0, width(), height()),
                     QColor::fromRgba(hasFocus() ? brivonColors::surfaceHigh : brivonColors::pageBackground));
    if (offset_ >= 0) return;
    // What shows under the row while it is dragged away.
    const QRect under(width() + offset_, 0, -offset_, height());
    painter.fillRect(under, swipeColor_);
    const QRect bin(width() - 40, (height() - 24) / 2, 24, 24);
    if (under.width() > 48) brivonIcon(QStringLiteral("delete"), 0xFFFFFFFF).paint(&painter, bin);
}

void InboxTile::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressedAt_ = event->position().toPoint();
    dragging_ = false;
    setFocus(Qt::MouseFocusReason);
}

void InboxTile::mouseMoveEvent(QMouseEvent* event) {
    if (!pressedAt_) return;
    const int dx = event->position().toPoint().x() - pressedAt_->x();
    if (!dragging_ && dx < -tileDragStart) dragging_ = true;
    if (dragging_) slide(dx);
}

void InboxTile::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressedAt_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    pressedAt_.reset();
    if (!dragging_) {
        emit opened(id_);
        return;
    }
    dragging_ = false;
    const bool away = -offset_ > width() / 3;
    slide(0);
    if (away) emit deleteRequested(id_);
}

void InboxTile::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        emit deleteRequested(id_);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit opened(id_);
        return;
    }
    QWidget::keyPressEvent(event);
}

void InboxTile::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    content_->setAutoFillBackground(false);
    update();
}

void InboxTile::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

}  // namespace brivon
