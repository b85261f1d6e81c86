#include "NotificationDetailScreen.h"

#include "notifications/KelNotifications.h"
#include "notifications/NotificationPictures.h"
#include "notifications/PlainText.h"
#include "notifications/SafeLink.h"
#include "widgets/BusySpinner.h"
#include "l10n/AppLocalizations.h"
#include "platform/UrlOpener.h"
#include "shell/AppRouter.h"
#include "state/Container.h"
#include "state/WhenFinished.h"
#include "theme/BrivonIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace brivon {

namespace {

const QStringList hiddenDataKeys{QStringLiteral("appId"), QStringLiteral("category"), QStringLiteral("inboxId"),
                                 QStringLiteral("action"), QStringLiteral("linkUrl")};

QLabel* detailText(const QString& text, QWidget* parent, int pixelSize, QRgb colour, bool selectable = false) {
    QLabel* label = NotificationPage::textLabel(text, parent, pixelSize, colour);
    if (selectable) label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// A picture as wide as the column allows, corners rounded.
class DetailPicture : public QWidget {
public:
    DetailPicture(QImage image, QWidget* parent) : QWidget(parent), image_(std::move(image)) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const int shown = std::min(width, image_.width());
        return image_.width() > 0 ? shown * image_.height() / image_.width() : 0;
    }
    QSize sizeHint() const override { return {image_.width(), heightForWidth(image_.width())}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int w = std::min(width(), image_.width());
        const QRectF target(0, 0, w, heightForWidth(w));
        // Scaled once per size, not on every repaint while the page scrolls.
        const double ratio = devicePixelRatioF();
        const QSize pixels = (target.size() * ratio).toSize();
        if (scaled_.size() != pixels) {
            scaled_ = QPixmap::fromImage(image_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            scaled_.setDevicePixelRatio(ratio);
        }
        QPainterPath clip;
        clip.addRoundedRect(target, 12, 12);
        painter.setClipPath(clip);
        painter.drawPixmap(QPointF(0, 0), scaled_);
    }

private:
    QImage image_;
    QPixmap scaled_;
};

}  // namespace

NotificationDetailScreen::NotificationDetailScreen(state::Container& container, QString id, QWidget* parent)
    : NotificationPage(container, parent), id_(std::move(id)), notifications_(container.read(kelNotificationsProvider)) {
    setObjectName(QStringLiteral("notificationDetailScreen"));
    setTitle(l10n().notificationsTitle());
    delete_ = addAction(QStringLiteral("delete"), QStringLiteral("delete"), l10n().deleteButton());
    connect(delete_, &QToolButton::clicked, this, [this] {
        state::whenFinished(notifications_->remove({id_}), notifications_.get(), [](QFuture<void>) {});
        close();
    });
    changed_ = connect(notifications_.get(), &KelNotifications::changed, this, &NotificationDetailScreen::rebuild);
    if (find()) {
        markReadIfUnread();
    } else {
        QPointer<NotificationDetailScreen> self(this);
        state::whenFinished(notifications_->refresh(), this, [self](QFuture<void> refreshed) {
            try {
                refreshed.waitForFinished();
            } catch (const std::exception&) {
                return;
            }
            if (self) self->markReadIfUnread();
        });
    }
    rebuild();
}

NotificationDetailScreen::~NotificationDetailScreen() {
    disconnect(changed_);
}

std::optional<InboxItem> NotificationDetailScreen::find() const {
    for (const InboxItem& item : notifications_->items())
        if (item.id == id_) return item;
    return std::nullopt;
}

void NotificationDetailScreen::markReadIfUnread() {
    const std::optional<InboxItem> item = find();
    if (item && item->isUnread())
        state::whenFinished(notifications_->markRead({id_}), notifications_.get(), [](QFuture<void>) {});
}

void NotificationDetailScreen::rebuild() {
    const std::optional<InboxItem> item = find();
    delete_->setVisible(item.has_value());
    if (!item) {
        const bool empty = notifications_->items().empty();
        if (!shown_ && showsEmpty_ == empty && layout()->count() > 1) return;
        shown_.reset();
        showsEmpty_ = empty;
        auto* body = new QWidget(this);
        auto* column = new QVBoxLayout(body);
        if (empty) {
            column->addWidget(new BusySpinner(32, body), 0, Qt::AlignCenter);
        } else {
            QLabel* gone = detailText(l10n().notificationsGone(), body, 15, brivonColors::onSurfaceVariant);
            gone->setObjectName(QStringLiteral("goneText"));
            gone->setAlignment(Qt::AlignCenter);
            column->addWidget(gone, 0, Qt::AlignCenter);
        }
        setBody(body);
        return;
    }
    QJsonObject json = item->toJson();
    if (shown_ == json) return;
    shown_ = std::move(json);
    setBody(detail(*item));
}

QWidget* NotificationDetailScreen::detail(const InboxItem& item) {
    auto* scroll = scrollingBody(QStringLiteral("detail"));
    auto* page = new QWidget(scroll);
    auto* outer = new QHBoxLayout(page);
    outer->setContentsMargins(24, 16, 24, 24);
    auto* column = new QVBoxLayout();
    column->setSpacing(14);
    outer->addStretch(0);
    outer->addLayout(column, 1);
    outer->addStretch(0);
    page->setMaximumWidth(QWIDGETSIZE_MAX);

    const QLocale locale(l10n().localeCode());
    const QDateTime local = item.createdAt.toLocalTime();
    QLabel* when = detailText(locale.toString(local.date(), QLocale::LongFormat) + QStringLiteral(" · ") +
                                  locale.toString(local.time(), QLocale::ShortFormat),
                              page, 13, brivonColors::onSurfaceVariant);
    when->setObjectName(QStringLiteral("detailDate"));
    column->addWidget(when);
    QLabel* title = detailText(item.title, page, 24, brivonColors::onSurface, true);
    title->setObjectName(QStringLiteral("detailTitle"));
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    column->addWidget(title);

    if (const auto image = safeLink(item.imageUrl)) {
        auto* holder = new QWidget(page);
        auto* holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        holder->hide();
        column->addWidget(holder);
        QPointer<QWidget> target(holder);
        state::whenFinished(container().read(notificationPicturesProvider)->load(*image), holder,
                            [target](QFuture<QImage> loaded) {
                                try {
                                    const QImage picture = loaded.result();
                                    if (!target) return;
                                    target->layout()->addWidget(new DetailPicture(picture, target));
                                    target->show();
                                } catch (const std::exception&) {
                                    // Nothing shows for a picture that cannot be had.
                                }
                            });
    }
    const QString body = plainText(item.body, item.html);
    if (!body.isEmpty()) {
        QLabel* text = detailText(body, page, 16, brivonColors::onSurface, true);
        text->setObjectName(QStringLiteral("detailBody"));
        column->addWidget(text);
    }

    const std::optional<QUrl> link = safeLink(item.linkUrl);
    if (item.action || link) {
        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(10);
        if (item.action) {
            auto* open = new QPushButton(brivonIcon(QStringLiteral("arrow-right"), brivonColors::onPrimary),
                                         l10n().notificationsOpen(), page);
            open->setObjectName(QStringLiteral("openAction"));
            open->setLayoutDirection(Qt::RightToLeft);
            connect(open, &QPushButton::clicked, this, [this, item] {
                state::whenFinished(notifications_->open(item), notifications_.get(), [](QFuture<void>) {});
            });
            buttons->addWidget(open);
        }
        if (link) {
            auto* openLink = new QPushButton(brivonIcon(QStringLiteral("open-in-new")), l10n().notificationsOpenLink(), page);
            openLink->setObjectName(QStringLiteral("openLink"));
            openLink->setProperty("variant", QStringLiteral("outlined"));
            connect(openLink, &QPushButton::clicked, this, [this, url = *link] {
                const UrlOpener opener = container().read(urlOpenerProvider);
                openLinkInAppOr(container(), url, [opener](const QUrl& target) { opener(target); });
            });
            buttons->addWidget(openLink);
        }
        buttons->addStretch(1);
        column->addLayout(buttons);
        if (link) {
            QLabel* host = detailText(link->host(), page, 12, brivonColors::onSurfaceVariant);
            host->setObjectName(QStringLiteral("linkHost"));
            column->addWidget(host);
        }
    }

    std::vector<std::pair<QString, QString>> extra;
    for (const auto& [key, value] : item.data)
        if (!hiddenDataKeys.contains(key) && !value.isEmpty()) extra.emplace_back(key, value);
    if (!extra.empty()) {
        auto* more = new QToolButton(page);
        more->setObjectName(QStringLiteral("moreDetails"));
        more->setText(l10n().notificationsMoreDetails());
        more->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        more->setIcon(brivonIcon(QStringLiteral("chevron-right"), brivonColors::primary));
        more->setCheckable(true);
        more->setAutoRaise(true);
        more->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; padding: 4px 0; }")
                                .arg(QColor::fromRgba(brivonColors::primary).name()));
        auto* entries = new QWidget(page);
        entries->setObjectName(QStringLiteral("moreDetailsEntries"));
        auto* list = new QVBoxLayout(entries);
        list->setContentsMargins(8, 0, 0, 0);
        for (const auto& [key, value] : extra) {
            list->addWidget(detailText(key, entries, 12, brivonColors::onSurfaceVariant));
            list->addWidget(detailText(value, entries, 14, brivonColors::onSurface, true));
        }
        entries->hide();
        connect(more, &QToolButton::toggled, entries, [more, entries](bool open) {
            entries->setVisible(open);
            more->setIcon(brivonIcon(open ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right"),
                                     brivonColors::primary));
        });
        column->addWidget(more, 0, Qt::AlignLeft);
        column->addWidget(entries);
    }
    column->addStretch(1);
    setScrolled(*scroll, page);
    return scroll;
}

}  // namespace brivon
