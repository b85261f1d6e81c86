#pragma once

#include <chrono>
#include <functional>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_time_event;

namespace brivon {

// One connection to the sound server through libpulse (PipeWire's server answers too), on a
// threaded loop of its own. A server that is lost or not there is tried again every
// `retryInterval` with a new context, never starting one; nothing here waits for the server, so a
// frozen one holds up no caller. `ready` and `lost` run on the loop's thread under its lock, never
// on the constructing thread: `ready` after each connection, `lost` once when it goes (streams of
// the old context are dead then) and once when the first try finds no server.
class PulseConnection {
public:
    struct Events {
        std::function<void(pa_context*)> ready;
        std::function<void()> lost;
    };

    // `threadName` names the loop's thread (at most 15 characters show).
    PulseConnection(std::string threadName, Events events, std::chrono::milliseconds retryInterval);
    // From the owner's thread, never the loop's: no event runs after it returns.
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Ends `stream` and lets it go, its callbacks off; under the lock. One the server has not
    // answered yet cannot be ended before it does: it is ended once made, so it never lives on at
    // the server without its owner.
    static void endStream(pa_stream* stream);

    // False when libpulse could not make its loop: no event ever comes.
    bool running() const { return mainloop_ != nullptr; }
    pa_threaded_mainloop* mainloop() const { return mainloop_; }
    // The ready context, or null; read under the lock (or in an event).
    pa_context* context() const { return ready_ ? context_ : nullptr; }

    // The loop's lock, held for a scope, from any thread but the loop's own. The loop's thread
    // holds it only while it handles an event, never while it waits on the server.
    class Locked {
    public:
        explicit Locked(const PulseConnection& connection);
        ~Locked();
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;

    private:
        pa_threaded_mainloop* mainloop_;
    };

private:
    // These run on the loop's thread under its lock (or before the loop starts).
    void connectToServer();
    void dropContext();
    void connected();
    void lost();
    void retryAfter(std::chrono::milliseconds delay);

    Events events_;
    std::chrono::milliseconds retryInterval_;
    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    bool ready_ = false;
    // A first try was made: later failures while the server stays away are not told again.
    bool triedBefore_ = false;
    // The next try while the server is out of reach.
    pa_time_event* retry_ = nullptr;
};

}  // namespace brivon
