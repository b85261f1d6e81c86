#include "PulseDefaultSource.h"

#include <pulse/pulseaudio.h>

namespace brivon::host {

PulseDefaultSource::PulseDefaultSource(std::function<void()> changed, std::chrono::milliseconds retryInterval,
                                       QObject* parent)
    : QObject(parent), changed_(std::move(changed)), retryInterval_(retryInterval) {
    mainloop_ = pa_threaded_mainloop_new();
    if (!mainloop_) {
        answer(std::nullopt);
        return;
    }
    pa_threaded_mainloop_set_name(mainloop_, "brivon-pulse");
    // The loop's thread does not run yet: nothing else touches the context meanwhile.
    connectToServer();
    if (pa_threaded_mainloop_start(mainloop_) < 0) lost();
}

PulseDefaultSource::~PulseDefaultSource() {
    if (!mainloop_) return;
    // Under the loop's lock no callback runs and no try starts; once disconnected none comes. The
    // loop is stopped from this thread, never its own, and not under its lock.
    pa_threaded_mainloop_lock(mainloop_);
    if (retry_) {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop_);
        api->time_free(retry_);
        retry_ = nullptr;
    }
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
    }
    pa_threaded_mainloop_unlock(mainloop_);
    pa_threaded_mainloop_stop(mainloop_);
    if (context_) pa_context_unref(context_);
    pa_threaded_mainloop_free(mainloop_);
}

void PulseDefaultSource::connectToServer() {
    if (context_) {
        // The lost connection goes with its callbacks off.
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    context_ = pa_context_new(pa_threaded_mainloop_get_api(mainloop_), "Brivon");
    if (!context_) {
        lost();
        return;
    }
    pa_context_set_state_callback(
        context_,
        [](pa_context* context, void* self) {
            auto* source = static_cast<PulseDefaultSource*>(self);
            switch (pa_context_get_state(context)) {
            case PA_CONTEXT_READY:
                source->connected();
                break;
            case PA_CONTEXT_FAILED:
            case PA_CONTEXT_TERMINATED:
                source->lost();
                break;
            default:
                break;
            }
        },
        this);
    // No server is started for us: without one, Qt's choice stands.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) lost();
}

void PulseDefaultSource::lost() {
    retryLater();
    {
        const std::lock_guard locked(lock_);
        // Told once: the tries that fail while the server stays away change nothing.
        if (answered_ && !name_) return;
    }
    answer(std::nullopt);
}

void PulseDefaultSource::retryLater() {
    if (retry_) return;
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, pa_usec_t(std::chrono::duration_cast<std::chrono::microseconds>(retryInterval_).count()));
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop_);
    // A timer of the loop, so the new connection is made outside the lost one's callbacks.
    retry_ = api->time_new(
        api, &when,
        [](pa_mainloop_api* api, pa_time_event* event, const timeval*, void* self) {
            auto* source = static_cast<PulseDefaultSource*>(self);
            api->time_free(event);
            source->retry_ = nullptr;
            source->connectToServer();
        },
        this);
}

std::optional<QString> PulseDefaultSource::name(std::chrono::milliseconds wait) const {
    std::unique_lock locked(lock_);
    settled_.wait_for(locked, wait, [this] { return answered_; });
    return name_;
}

void PulseDefaultSource::connected() {
    pa_context_set_subscribe_callback(
        context_,
        [](pa_context*, pa_subscription_event_type_t event, uint32_t, void* self) {
            // A source's own changes (volume, state) leave the default and the list as they are.
            if ((event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SOURCE &&
                (event & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_CHANGE)
                return;
            static_cast<PulseDefaultSource*>(self)->ask();
        },
        this);
    const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE);
    if (pa_operation* subscribing = pa_context_subscribe(context_, mask, nullptr, nullptr)) pa_operation_unref(subscribing);
    ask();
}

void PulseDefaultSource::ask() {
    pa_operation* asking = pa_context_get_server_info(
        context_,
        [](pa_context*, const pa_server_info* info, void* self) {
            const bool named = info && info->default_source_name && *info->default_source_name;
            static_cast<PulseDefaultSource*>(self)->answer(
                named ? std::optional<QString>(QString::fromUtf8(info->default_source_name)) : std::nullopt);
        },
        this);
    if (asking) pa_operation_unref(asking);
}

void PulseDefaultSource::answer(std::optional<QString> name) {
    {
        const std::lock_guard locked(lock_);
        answered_ = true;
        name_ = std::move(name);
    }
    settled_.notify_all();
    QMetaObject::invokeMethod(this, [this] {
        if (changed_) changed_();
    }, Qt::QueuedConnection);
}

}  // namespace brivon::host
