#pragma once

#include "PulseSourceList.h"

#include <QObject>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

struct pa_context;
struct pa_source_info;

namespace brivon {
class PulseConnection;
}

namespace brivon::host {

// The sound server's sources and its default, asked of the server through libpulse when it
// connects and again whenever its default or its list of sources changes, over a connection the
// captures record on too. A server that is lost or not there is tried again every
// `retryInterval`. `changed` runs on this object's thread after each answer, and once when the
// server is lost.
class PulseSourceWatch : public QObject {
public:
    PulseSourceWatch(std::function<void()> changed, std::chrono::milliseconds retryInterval, QObject* parent = nullptr);
    ~PulseSourceWatch() override;
    PulseSourceWatch(const PulseSourceWatch&) = delete;
    PulseSourceWatch& operator=(const PulseSourceWatch&) = delete;

    // The server's list, waiting at most `wait` for its first answer; unreachable with no server,
    // or while the first answer is still to come.
    PulseSourceList list(std::chrono::milliseconds wait = {}) const;
    PulseConnection& connection() const { return *connection_; }

private:
    // These run on libpulse's thread under its loop's lock.
    void connected(pa_context* context);
    void lost();
    void ask(pa_context* context);
    static void listed(pa_context* context, const pa_source_info* info, int last, void* self);
    void answer(PulseSourceList list);

    std::function<void()> changed_;
    mutable std::mutex lock_;
    mutable std::condition_variable settled_;
    // The server answered once, or cannot answer.
    bool answered_ = false;
    PulseSourceList list_;
    // The question in flight and what it has gathered; libpulse's thread alone.
    int connections_ = 0;
    bool asking_ = false;
    bool askAgain_ = false;
    PulseSourceList pending_;
    // Last, so that it goes first: no event comes once it is gone.
    std::unique_ptr<PulseConnection> connection_;
};

}  // namespace brivon::host
