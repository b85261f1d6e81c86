#pragma once

#include "Announcement.h"
#include "state/Subscription.h"

#include <QWidget>

namespace brivon {

class AnnouncementsView;

namespace state {
class Container;
}

// The home screen's announcements: the carousel of the announcements holder, hidden while the
// list is empty (no cache and no service). Opening a card records "home.announcement" and hands
// its link (https or http only) to the browser.
class AnnouncementsArea : public QWidget {
    Q_OBJECT

public:
    AnnouncementsArea(state::Container& container, bool compact, QWidget* parent = nullptr);
    ~AnnouncementsArea() override;

    // The carousel, or null while there is nothing to show.
    AnnouncementsView* view() const { return view_; }

private:
    void show(const AnnouncementList& announcements);
    void open(const Announcement& announcement);

    state::Container& container_;
    bool compact_;
    AnnouncementsView* view_ = nullptr;
    state::Subscription subscription_;
};

}  // namespace brivon
