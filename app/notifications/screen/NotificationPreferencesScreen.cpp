#include "NotificationPreferencesScreen.h"

#include "widgets/BusySpinner.h"
#include "widgets/ToggleSwitch.h"
#include "l10n/AppLocalizations.h"
#include "state/Container.h"
#include "state/WhenFinished.h"
#include "theme/BrivonIcons.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace brivon {

namespace {

QString channelLabel(const AppLocalizations& l10n, NotificationChannel channel) {
    switch (channel) {
    case NotificationChannel::inbox:
        return l10n.notificationChannelInbox();
    case NotificationChannel::push:
        return l10n.notificationChannelPush();
    case NotificationChannel::email:
        return l10n.notificationChannelEmail();
    case NotificationChannel::sms:
        return l10n.notificationChannelSms();
    case NotificationChannel::whatsapp:
        return l10n.notificationChannelWhatsapp();
    }
    return {};
}

QLabel* preferenceText(const QString& text, QWidget* parent, int pixelSize, QRgb colour, bool bold = false) {
    QLabel* label = NotificationPage::textLabel(text, parent, pixelSize, colour);
    if (bold) {
        QFont font = label->font();
        font.setWeight(QFont::DemiBold);
        label->setFont(font);
    }
    return label;
}

}  // namespace

NotificationPreferencesScreen::NotificationPreferencesScreen(state::Container& container, QWidget* parent)
    : NotificationPage(container, parent), notifications_(container.read(kelNotificationsProvider)) {
    setObjectName(QStringLiteral("notificationPreferencesScreen"));
    setTitle(l10n().notificationsPreferences());
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("bottomMessage"));
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setStyleSheet(QStringLiteral("background-color: %1; color: %2; border-radius: 8px; padding: 12px 16px;")
                                .arg(QColor::fromRgba(brivonColors::surfaceHighest).name(),
                                     QColor::fromRgba(brivonColors::onSurface).name()));
    message_->hide();
    messageTimer_.setSingleShot(true);
    messageTimer_.setInterval(4000);
    connect(&messageTimer_, &QTimer::timeout, message_, &QLabel::hide);
    rebuild();
}

QString NotificationPreferencesScreen::lang() const {
    return l10n().localeCode();
}

QString NotificationPreferencesScreen::message() const {
    return message_->isVisible() ? message_->text() : QString();
}

void NotificationPreferencesScreen::showEvent(QShowEvent* event) {
    NotificationPage::showEvent(event);
    if (!loaded_ && !failed_) load();
}

void NotificationPreferencesScreen::load() {
    if (loading_) return;
    loading_ = true;
    QPointer<NotificationPreferencesScreen> self(this);
    state::whenFinished(notifications_->preferences(lang()), this, [self](QFuture<NotificationPreferences> done) {
        if (!self) return;
        self->loading_ = false;
        try {
            self->loaded_ = done.result();
        } catch (const std::exception&) {
            self->failed_ = true;
        }
        self->rebuild();
    });
}

void NotificationPreferencesScreen::rebuild() {
    if (loaded_) {
        setBody(list(*loaded_));
        return;
    }
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->addStretch(1);
    if (!failed_) {
        column->addWidget(new BusySpinner(32, body), 0, Qt::AlignCenter);
    } else {
        QLabel* text = preferenceText(l10n().notificationsLoadFailed(), body, 15, brivonColors::onSurfaceVariant);
        text->setObjectName(QStringLiteral("loadFailed"));
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
        auto* retry = new QPushButton(l10n().notificationsTryAgain(), body);
        retry->setObjectName(QStringLiteral("tryAgain"));
        retry->setProperty("variant", QStringLiteral("text"));
        connect(retry, &QPushButton::clicked, this, [this] {
            failed_ = false;
            rebuild();
            load();
        });
        column->addWidget(retry, 0, Qt::AlignCenter);
    }
    column->addStretch(1);
    setBody(body);
}

QWidget* NotificationPreferencesScreen::list(const NotificationPreferences& preferences) {
    auto* scroll = scrollingBody(QStringLiteral("preferencesList"));
    auto* page = new QWidget(scroll);
    // Boxes large enough to see, greyed when they cannot be changed.
    page->setStyleSheet(QStringLiteral(
        "QCheckBox { spacing: 12px; min-height: 34px; }"
        "QCheckBox:disabled { color: %1; }"
        "QCheckBox::indicator { width: 16px; height: 16px; border: 2px solid %2; border-radius: 4px; background: transparent; }"
        "QCheckBox::indicator:checked { background: %3; border-color: %3; image: url(:/icons/check.svg); }"
        "QCheckBox::indicator:disabled { border-color: %4; }"
        "QCheckBox::indicator:checked:disabled { background: %4; border-color: %4; }")
                            .arg(QColor::fromRgba(brivonColors::onSurfaceDim).name(),
                                 QColor::fromRgba(brivonColors::onSurfaceVariant).name(),
                                 QColor::fromRgba(brivonColors::primary).name(),
                                 QColor::fromRgba(brivonColors::outlineVariant).name()));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 12, 24, 24);
    column->setSpacing(6);

    auto* marketingRow = new QHBoxLayout();
    marketingRow->setSpacing(14);
    auto* megaphone = new QLabel(page);
    megaphone->setPixmap(brivonIcon(QStringLiteral("megaphone")).pixmap(24, 24));
    marketingRow->addWidget(megaphone, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->addWidget(preferenceText(l10n().notificationsMarketingTitle(), page, 15, brivonColors::onSurface, true));
    texts->addWidget(preferenceText(l10n().notificationsMarketingSubtitle(), page, 13, brivonColors::onSurfaceVariant));
    marketingRow->addLayout(texts, 1);
    auto* marketing = new ToggleSwitch(page);
    marketing->setObjectName(QStringLiteral("marketingSwitch"));
    marketing->setChecked(preferences.marketing);
    connect(marketing, &ToggleSwitch::toggled, this, [this](bool on) { update(on, std::nullopt); });
    marketingRow->addWidget(marketing, 0, Qt::AlignVCenter);
    column->addLayout(marketingRow);

    auto* divider = new QFrame(page);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background-color: %1;").arg(QColor::fromRgba(brivonColors::divider).name()));
    column->addSpacing(10);
    column->addWidget(divider);
    column->addSpacing(6);

    for (const NotificationCategory& category : preferences.categories) {
        column->addSpacing(10);
        column->addWidget(preferenceText(category.label, page, 13, brivonColors::primary, true));
        if (!category.optional)
            column->addWidget(preferenceText(l10n().notificationsAlwaysSent(), page, 12, brivonColors::onSurfaceDim));
        const bool changeable = category.optional && (!category.marketing || preferences.marketing);
        for (const auto& [channel, on] : category.channels) {
            auto* box = new QCheckBox(channelLabel(l10n(), channel), page);
            box->setObjectName(category.key + u'.' + notificationChannelWireName(channel));
            box->setChecked(on);
            box->setEnabled(changeable);
            connect(box, &QCheckBox::toggled, this, [this, key = category.key, channel = channel](bool ticked) {
                update(std::nullopt, KelNotifications::Channels{{key, {{channel, ticked}}}});
            });
            column->addWidget(box);
        }
    }
    column->addStretch(1);
    setScrolled(*scroll, page);
    return scroll;
}

void NotificationPreferencesScreen::update(std::optional<bool> marketing,
                                           std::optional<KelNotifications::Channels> channels) {
    // The controls show what the server holds until it answers.
    rebuild();
    QPointer<NotificationPreferencesScreen> self(this);
    state::whenFinished(notifications_->updatePreferences(marketing, channels, lang()), this,
                        [self](QFuture<NotificationPreferences> done) {
                            if (!self) return;
                            try {
                                self->loaded_ = done.result();
                                self->rebuild();
                            } catch (const std::exception&) {
                                self->showMessage(self->l10n().notificationsLoadFailed());
                            }
                        });
}

void NotificationPreferencesScreen::showMessage(const QString& text) {
    message_->setText(text);
    message_->show();
    message_->raise();
    resizeEvent(nullptr);
    messageTimer_.start();
}

void NotificationPreferencesScreen::resizeEvent(QResizeEvent* event) {
    if (event) NotificationPage::resizeEvent(event);
    const int width = std::min(560, this->width() - 32);
    const int height = message_->heightForWidth(width);
    message_->setGeometry((this->width() - width) / 2, this->height() - height - 16, width, height);
}

}  // namespace brivon
