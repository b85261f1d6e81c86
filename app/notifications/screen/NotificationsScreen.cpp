/*
 * Builds the inbox from what the notification service holds and sends the user's actions back to
 * it. Rows are not patched one at a time: the service's changed signal runs rebuild(), which
 * replaces the whole body and restores the scroll position. Mark-all and delete requests go to the
 * service without touching the rows here. Paging runs through the loading row, whose arrival in
 * the viewport makes loadMoreWhenVisible() ask for the next page.
 */
#include "NotificationsScreen.h"

#include "InboxTile.h"
#include "notifications/KelNotifications.h"
#include "NotificationDetailScreen.h"
#include "notifications/NotificationPictures.h"
#include "NotificationPreferencesScreen.h"
#include "widgets/BusySpinner.h"
#include "l10n/AppLocalizations.h"
#include "shell/BrivonApp.h"
#include "shell/Navigator.h"
#include "state/Container.h"
#include "state/WhenFinished.h"
#include "theme/BrivonIcons.h"

#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace brivon {

namespace {

// Runs the operation and forgets how it ends.
void ignoreOutcome(const QFuture<void>& future, QObject* context) {
    state::whenFinished(future, context, [](QFuture<void>) {});
}

// QColor::name() gives only red, green and blue, so the line is drawn opaque even if the theme
// colour has an alpha part.
QFrame* inboxDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background-color: %1;").arg(QColor::fromRgba(brivonColors::divider).name()));
    return line;
}

}  // namespace

// Connects to the service before asking it to refresh, so a change that the refresh brings is not
// missed. The rebuild in between shows what is already loaded without waiting for the answer.
NotificationsScreen::NotificationsScreen(state::Container& container, QWidget* parent)
    : NotificationPage(container, parent), notifications_(container.read(kelNotificationsProvider)) {
    setObjectName(QStringLiteral("notificationsScreen"));
    setTitle(l10n().notificationsTitle());
    refresh_ = addAction(QStringLiteral("refresh"), QStringLiteral("refresh"), l10n().notificationsRefresh() + " (F5)");
    refreshing_ = new BusySpinner(22, this);
    refreshing_->setObjectName(QStringLiteral("refreshing"));
    refreshing_->hide();
    addActionWidget(refreshing_);
    markAll_ = addAction(QStringLiteral("markAllRead"), QStringLiteral("done-all"), l10n().notificationsMarkAllRead());
    QToolButton* preferences =
        addAction(QStringLiteral("preferences"), QStringLiteral("tune"), l10n().notificationsPreferences());
    connect(refresh_, &QToolButton::clicked, this, &NotificationsScreen::refresh);
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, this, &NotificationsScreen::refresh);
    connect(markAll_, &QToolButton::clicked, this, [this] { ignoreOutcome(notifications_->markAllRead(), this); });
    connect(preferences, &QToolButton::clicked, this, [this] {
        this->container().read(navigatorKeyProvider)->push(new NotificationPreferencesScreen(this->container()));
    });
    changed_ = connect(notifications_.get(), &KelNotifications::changed, this, &NotificationsScreen::rebuild);
    rebuild();
    ignoreOutcome(notifications_->refresh(), this);
}

// Cuts the service connection by hand because ~QObject would do so only after this class's members
// are gone. A change signalled in that gap would run rebuild() on a partly destroyed screen.
NotificationsScreen::~NotificationsScreen() {
    disconnect(changed_);
}

// Climbs from the widget itself through its parents to the nearest BrivonApp and uses that app's
// container. Nothing opens when there is none on the way up.
void NotificationsScreen::open(QWidget& context) {
    for (QWidget* view = &context; view; view = view->parentWidget())
        if (auto* app = qobject_cast<BrivonApp*>(view)) {
            push(app->container());
            return;
        }
}

void NotificationsScreen::push(state::Container& container) {
    container.read(navigatorKeyProvider)->push(new NotificationsScreen(container));
}

void NotificationsScreen::refresh() {
    // The visible spinner doubles as the busy flag: F5 or a click during a running refresh starts
    // no second one.
    if (refreshing_->isVisible()) return;
    refresh_->hide();
    refreshing_->show();
    // The callback ignores the future's result, so the button comes back in the same way whatever
    // the outcome was.
    state::whenFinished(notifications_->refresh(), this, [this](QFuture<void>) {
        refreshing_->hide();
        refresh_->show();
    });
}

void NotificationsScreen::rebuild() {
    markAll_->setVisible(notifications_->unread() > 0);
    // Read before scroll_ is replaced below, since the new area starts at the top.
    const int scrolled = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
    // Cleared first so that loadMoreWhenVisible() cannot measure a row of the old list while the
    // new one is being built.
    pagingRow_ = nullptr;
    if (notifications_->items().empty()) {
        // Without this the next rebuild would read the scroll position from an area that is no
        // longer the body.
        scroll_ = nullptr;
        auto* empty = new QWidget(this);
        empty->setObjectName(QStringLiteral("emptyInbox"));
        auto* column = new QVBoxLayout(empty);
        column->addStretch(1);
        auto* bell = new QLabel(empty);
        bell->setPixmap(brivonIcon(QStringLiteral("bell"), brivonColors::onSurfaceDim).pixmap(48, 48));
        bell->setAlignment(Qt::AlignCenter);
        column->addWidget(bell);
        auto* text = new QLabel(l10n().notificationsEmpty(), empty);
        text->setTextFormat(Qt::PlainText);
        text->setAlignment(Qt::AlignCenter);
        text->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(brivonColors::onSurfaceVariant).name()));
        column->addWidget(text);
        column->addStretch(1);
        setBody(empty);
        return;
    }
    scroll_ = scrollingBody(QStringLiteral("inboxList"));
    auto* list = new QWidget(scroll_);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto& pictures = *container().read(notificationPicturesProvider);
    const QLocale locale(l10n().localeCode());
    bool first = true;
    for (const InboxItem& item : notifications_->items()) {
        if (!first) rows->addWidget(inboxDivider(list));
        first = false;
        auto* tile = new InboxTile(item, pictures, locale, list);
        connect(tile, &InboxTile::opened, this, [this](const QString& id) {
            container().read(navigatorKeyProvider)->push(new NotificationDetailScreen(container(), id));
        });
        connect(tile, &InboxTile::deleteRequested, this,
                [this](const QString& id) { ignoreOutcome(notifications_->remove({id}), this); });
        rows->addWidget(tile);
    }
    // The loading row exists only while the service has a position to continue from. Once there is
    // none, pagingRow_ stays null and loadMoreWhenVisible() returns at once.
    if (notifications_->nextBefore()) {
        pagingRow_ = new QWidget(list);
        pagingRow_->setObjectName(QStringLiteral("pagingRow"));
        pagingRow_->setFixedHeight(56);
        auto* centre = new QHBoxLayout(pagingRow_);
        centre->addWidget(new BusySpinner(24, pagingRow_), 0, Qt::AlignCenter);
        rows->addWidget(pagingRow_);
    }
    // Takes up the spare height, so a few rows stay at the top instead of spreading out.
    rows->addStretch(1);
    setScrolled(*scroll_, list);
    // Scrolling changes the value, while layout and resizing change the range. Either can bring
    // the loading row into view.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, &NotificationsScreen::loadMoreWhenVisible);
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, &NotificationsScreen::loadMoreWhenVisible);
    // The list keeps its place across rebuilds.
    QScrollBar* bar = scroll_->verticalScrollBar();
    // A new bar has no range yet and would clamp an early setValue() to 0, so the position is set
    // at the first range change. The connection fires once only, as later range changes must not
    // pull the user back.
    connect(
        bar, &QScrollBar::rangeChanged, bar, [bar, scrolled](int, int) { bar->setValue(scrolled); },
        Qt::SingleShotConnection);
    setBody(scroll_);
    // A list that fits without scrolling may send neither scroll bar signal, so one check is
    // queued for after control returns to the event loop.
    QTimer::singleShot(0, this, &NotificationsScreen::loadMoreWhenVisible);
}

void NotificationsScreen::loadMoreWhenVisible() {
    if (!pagingRow_ || !scroll_ || !isVisible()) return;
    // The scroll value is the top of the visible strip in the list's coordinates, which the row's
    // geometry uses too. With value 400 and a viewport 300 high the strip covers 400 to 699: a row
    // at 650 triggers loading, one at 700 does not.
    const QRect shown(QPoint(0, scroll_->verticalScrollBar()->value()), scroll_->viewport()->size());
    if (!shown.intersects(pagingRow_->geometry())) return;
    ignoreOutcome(notifications_->loadMore(), this);
}

}  // namespace brivon
