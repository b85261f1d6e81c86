#pragma once

#include <avahi-common/watch.h>

namespace brivon {

// Avahi's event-loop adapter on Qt's: file descriptors watched with QSocketNotifier, timeouts
// with QTimer, all on the thread that made it. It must outlive every client that uses it.
class AvahiQtPoll {
public:
    AvahiQtPoll();
    AvahiQtPoll(const AvahiQtPoll&) = delete;
    AvahiQtPoll& operator=(const AvahiQtPoll&) = delete;

    const AvahiPoll* api() const { return &api_; }

private:
    AvahiPoll api_{};
};

}  // namespace brivon
