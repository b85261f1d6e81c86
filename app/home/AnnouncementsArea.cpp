/*
 * Keeps the announcements carousel in step with the list held in the container. The constructor
 * subscribes and then shows the present list, and later changes go through the same show method,
 * which creates, updates or removes the view. Cards report back through open.
 */
#include "AnnouncementsArea.h"

#include "AnnouncementsNotifier.h"
#include "AnnouncementsView.h"
#include "analytics/Analytics.h"
#include "platform/UrlOpener.h"
#include "state/Container.h"

#include <QVBoxLayout>

namespace brivon {

AnnouncementsArea::AnnouncementsArea(state::Container& container, bool compact, QWidget* parent)
    : QWidget(parent), container_(container), compact_(compact) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    subscription_ = container_.listen(announcementsProvider, [this](const AnnouncementList& list) { show(list); });
    show(container_.read(announcementsProvider));
}

AnnouncementsArea::~AnnouncementsArea() = default;

void AnnouncementsArea::show(const AnnouncementList& announcements) {
    if (announcements.empty()) {
        // Deleting the view also takes it out of the layout; the pointer must be cleared, as
        // view() and the next call test it.
        delete view_;
        view_ = nullptr;
        setVisible(false);
        return;
    }
    if (view_) {
        view_->setAnnouncements(announcements);
    } else {
        view_ = new AnnouncementsView(announcements, compact_, [this](const Announcement& a) { open(a); }, this);
        layout()->addWidget(view_);
    }
    setVisible(true);
}

void AnnouncementsArea::open(const Announcement& announcement) {
    const std::optional<QUrl> link = announcement.openableLink();
    // Without an openable link nothing is tracked either.
    if (!link) return;
    container_.read(analyticsProvider)->track(QStringLiteral("home.announcement"), {{QStringLiteral("id"), announcement.id}});
    container_.read(urlOpenerProvider)(*link);
}

}  // namespace brivon
