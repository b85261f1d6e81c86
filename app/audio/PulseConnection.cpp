/*
 * Keeps a libpulse context connected, with every step driven from the threaded loop: a timer makes
 * a context, its state callback reports ready or lost, and a loss arms the timer again. The
 * constructor only arms the first timer and starts the loop; if that fails, mainloop_ stays null
 * and the destructor and lock do nothing. Once the loop runs, context_, ready_ and retry_ change
 * under its lock.
 */
#include "PulseConnection.h"

#include <pulse/pulseaudio.h>

namespace brivon {

namespace {
// Takes over the reference to a stream still being created. On ready it only disconnects, which
// leads to the terminated state; that later call, or a failure, drops the reference.
void endStreamOnceMade(pa_stream* stream, void*) {
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        pa_stream_disconnect(stream);
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_unref(stream);
        break;
    default:
        break;
    }
}
}  // namespace

void PulseConnection::endStream(pa_stream* stream) {
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream, nullptr, nullptr);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_CREATING:
        // Returns without the unref below, because endStreamOnceMade now owns that reference and
        // would release it a second time.
        pa_stream_set_state_callback(stream, endStreamOnceMade, nullptr);
        return;
    case PA_STREAM_READY:
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        break;
    default:
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        break;
    }
    pa_stream_unref(stream);
}

PulseConnection::PulseConnection(std::string threadName, Events events, std::chrono::milliseconds retryInterval)
    : events_(std::move(events)), retryInterval_(retryInterval) {
    mainloop_ = pa_threaded_mainloop_new();
    if (!mainloop_) return;
    pa_threaded_mainloop_set_name(mainloop_, threadName.c_str());
    // The first try runs on the loop's thread, as every later one, once the owner is whole.
    retryAfter(std::chrono::milliseconds(0));
    if (pa_threaded_mainloop_start(mainloop_) < 0) {
        // The timer belongs to the loop and so is freed before it.
        pa_threaded_mainloop_get_api(mainloop_)->time_free(retry_);
        retry_ = nullptr;
        pa_threaded_mainloop_free(mainloop_);
        mainloop_ = nullptr;
    }
}

PulseConnection::~PulseConnection() {
    if (!mainloop_) return;
    // Under the loop's lock no event runs and no try starts; once disconnected none comes. The
    // loop is stopped from this thread, never its own, and not under its lock.
    pa_threaded_mainloop_lock(mainloop_);
    if (retry_) {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop_);
        api->time_free(retry_);
        retry_ = nullptr;
    }
    events_ = {};
    pa_context* context = context_;
    if (context) {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
    }
    context_ = nullptr;
    pa_threaded_mainloop_unlock(mainloop_);
    pa_threaded_mainloop_stop(mainloop_);
    // Released after the loop's thread has stopped but before the loop goes, since the context was
    // made on that loop's API.
    if (context) pa_context_unref(context);
    pa_threaded_mainloop_free(mainloop_);
}

PulseConnection::Locked::Locked(const PulseConnection& connection) : mainloop_(connection.mainloop_) {
    if (mainloop_) pa_threaded_mainloop_lock(mainloop_);
}

PulseConnection::Locked::~Locked() {
    if (mainloop_) pa_threaded_mainloop_unlock(mainloop_);
}

void PulseConnection::dropContext() {
    if (!context_) return;
    // The lost connection goes with its callbacks off.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    // Disconnecting ends in the terminated state, which would call lost() and arm another try if
    // the callback were still set.
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
    ready_ = false;
}

void PulseConnection::connectToServer() {
    dropContext();
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop_);
    context_ = pa_context_new(api, "Brivon");
    if (!context_) {
        lost();
        return;
    }
    pa_context_set_state_callback(
        context_,
        [](pa_context* context, void* self) {
            auto* connection = static_cast<PulseConnection*>(self);
            switch (pa_context_get_state(context)) {
            case PA_CONTEXT_READY:
                connection->connected();
                break;
            case PA_CONTEXT_FAILED:
            case PA_CONTEXT_TERMINATED:
                connection->lost();
                break;
            default:
                break;
            }
        },
        this);
    // If the state callback has already reported this failure, the second lost() does nothing new:
    // retry_ and triedBefore_ are set by then.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) lost();
}

void PulseConnection::connected() {
    ready_ = true;
    if (events_.ready) events_.ready(context_);
}

// Leaves the failed context in place for the next try to drop, since this may run inside its own
// state callback. With no server at the start, the first failure is told and the second is not;
// after a ready connection the next loss is told again.
void PulseConnection::lost() {
    // Told once per connection: tries that fail while the server stays away say nothing more.
    const bool wasReady = ready_;
    const bool firstTry = !triedBefore_;
    ready_ = false;
    triedBefore_ = true;
    retryAfter(retryInterval_);
    if ((wasReady || firstTry) && events_.lost) events_.lost();
}

void PulseConnection::retryAfter(std::chrono::milliseconds delay) {
    if (retry_) return;
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, pa_usec_t(std::chrono::duration_cast<std::chrono::microseconds>(delay).count()));
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop_);
    // A timer of the loop, so the new context is made outside the lost one's callbacks.
    retry_ = api->time_new(
        api, &when,
        [](pa_mainloop_api* api, pa_time_event* event, const timeval*, void* self) {
            auto* connection = static_cast<PulseConnection*>(self);
            api->time_free(event);
            // Cleared before connecting: a try that fails at once calls retryAfter, which returns
            // early while retry_ is set, and no further try would follow.
            connection->retry_ = nullptr;
            connection->connectToServer();
        },
        this);
}

}  // namespace brivon
