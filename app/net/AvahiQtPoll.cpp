/*
 * Lends Avahi a poll whose watches are socket notifiers and whose timeouts are single-shot timers.
 * The constructor fills a table of function pointers; Avahi calls through it to create, change and
 * free watches and timeouts. Qt's signals come back through fire or the timer's lambda, which call
 * Avahi's callback inside guarded. Since such a callback may free the very object that is
 * signalling, Qt objects are let go only through retire.
 */
#include "AvahiQtPoll.h"

#include "NetGuard.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/time.h>

#include <algorithm>
#include <limits>

// Avahi's opaque watch and timeout types, defined here for our poll.
struct AvahiWatch {
    int fd = -1;
    AvahiWatchEvent wanted = static_cast<AvahiWatchEvent>(0);
    // The event last delivered, set just before the callback runs so that Avahi can ask for it
    // there.
    AvahiWatchEvent happened = static_cast<AvahiWatchEvent>(0);
    AvahiWatchCallback callback = nullptr;
    void* userdata = nullptr;
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
};

struct AvahiTimeout {
    AvahiTimeoutCallback callback = nullptr;
    void* userdata = nullptr;
    QTimer* timer = nullptr;
};

namespace brivon {

namespace {

// Notifiers and timers may be freed from inside their own callbacks: they are only disabled
// there and deleted once the event loop is back.
void retire(QObject* object) {
    // Takes null, since a watch has no notifier for a direction it does not want. Disconnecting
    // drops the lambdas that hold the raw watch or timeout pointer, so none can run after that
    // struct is deleted.
    if (!object) return;
    if (auto* notifier = qobject_cast<QSocketNotifier*>(object)) notifier->setEnabled(false);
    if (auto* timer = qobject_cast<QTimer*>(object)) timer->stop();
    object->disconnect();
    object->deleteLater();
}

void fire(AvahiWatch* watch, AvahiWatchEvent event) {
    watch->happened = event;
    const AvahiWatchCallback callback = watch->callback;
    const int fd = watch->fd;
    void* userdata = watch->userdata;
    // The callback may free the watch: nothing of it is touched afterwards.
    guarded("[dnssd]", [&] { callback(watch, fd, event, userdata); });
}

// Rebuilds both notifiers from the wanted events. Read and write readiness reach Avahi as separate
// calls, one event each.
void arm(AvahiWatch* watch) {
    retire(watch->read);
    retire(watch->write);
    watch->read = watch->write = nullptr;
    if (watch->wanted & AVAHI_WATCH_IN) {
        watch->read = new QSocketNotifier(watch->fd, QSocketNotifier::Read);
        QObject::connect(watch->read, &QSocketNotifier::activated, [watch] { fire(watch, AVAHI_WATCH_IN); });
    }
    if (watch->wanted & AVAHI_WATCH_OUT) {
        watch->write = new QSocketNotifier(watch->fd, QSocketNotifier::Write);
        QObject::connect(watch->write, &QSocketNotifier::activated, [watch] { fire(watch, AVAHI_WATCH_OUT); });
    }
}

AvahiWatch* watchNew(const AvahiPoll*, int fd, AvahiWatchEvent event, AvahiWatchCallback callback, void* userdata) {
    auto* watch = new AvahiWatch{.fd = fd, .wanted = event, .callback = callback, .userdata = userdata};
    arm(watch);
    return watch;
}

void watchUpdate(AvahiWatch* watch, AvahiWatchEvent event) {
    // An unchanged wish keeps the present notifiers instead of replacing them.
    if (watch->wanted == event) return;
    watch->wanted = event;
    arm(watch);
}

AvahiWatchEvent watchGetEvents(AvahiWatch* watch) {
    return watch->happened;
}

void watchFree(AvahiWatch* watch) {
    retire(watch->read);
    retire(watch->write);
    delete watch;
}

void schedule(AvahiTimeout* timeout, const struct timeval* when) {
    timeout->timer->stop();
    // Null means no deadline: the timer stays stopped until an update brings a time.
    if (!when) return;
    struct timeval now {};
    gettimeofday(&now, nullptr);
    // Avahi gives a wall-clock moment, QTimer wants a delay. From 10.900000 s to 12.150000 s that
    // is 2000 - 750 = 1250 ms. A moment already past becomes 0 and fires on the next turn of the
    // event loop; a very distant one is capped at what an int holds.
    const qint64 ms = (qint64(when->tv_sec) - now.tv_sec) * 1000 + (qint64(when->tv_usec) - now.tv_usec) / 1000;
    timeout->timer->start(int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
}

AvahiTimeout* timeoutNew(const AvahiPoll*, const struct timeval* when, AvahiTimeoutCallback callback, void* userdata) {
    auto* timeout = new AvahiTimeout{.callback = callback, .userdata = userdata, .timer = new QTimer()};
    // One callback per schedule; Avahi sets a new time when it wants another.
    timeout->timer->setSingleShot(true);
    QObject::connect(timeout->timer, &QTimer::timeout, [timeout] {
        const AvahiTimeoutCallback callback = timeout->callback;
        void* userdata = timeout->userdata;
        // The callback may free or re-arm the timeout.
        guarded("[dnssd]", [&] { callback(timeout, userdata); });
    });
    schedule(timeout, when);
    return timeout;
}

void timeoutUpdate(AvahiTimeout* timeout, const struct timeval* when) {
    schedule(timeout, when);
}

void timeoutFree(AvahiTimeout* timeout) {
    retire(timeout->timer);
    delete timeout;
}

}  // namespace

AvahiQtPoll::AvahiQtPoll() {
    // Set for Avahi's use; the functions above work without it, as each watch and timeout holds
    // all it needs.
    api_.userdata = this;
    api_.watch_new = watchNew;
    api_.watch_update = watchUpdate;
    api_.watch_get_events = watchGetEvents;
    api_.watch_free = watchFree;
    api_.timeout_new = timeoutNew;
    api_.timeout_update = timeoutUpdate;
    api_.timeout_free = timeoutFree;
}

}  // namespace brivon
