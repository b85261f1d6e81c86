#include "PulseSourceWatch.h"

#include "audio/PulseConnection.h"

#include <pulse/pulseaudio.h>

namespace brivon::host {

PulseSourceWatch::PulseSourceWatch(std::function<void()> changed, std::chrono::milliseconds retryInterval, QObject* parent)
    : QObject(parent), changed_(std::move(changed)) {
    connection_ = std::make_unique<PulseConnection>(
        "brivon-sources",
        PulseConnection::Events{.ready = [this](pa_context* context) { connected(context); },
                                .lost = [this] { lost(); }},
        retryInterval);
    if (!connection_->running()) answer({});
}

PulseSourceWatch::~PulseSourceWatch() {
    // No event runs once the connection is gone; the answers queued to this object go with it.
    connection_.reset();
}

PulseSourceList PulseSourceWatch::list(std::chrono::milliseconds wait) const {
    std::unique_lock locked(lock_);
    settled_.wait_for(locked, wait, [this] { return answered_; });
    return list_;
}

void PulseSourceWatch::connected(pa_context* context) {
    ++connections_;
    pa_context_set_subscribe_callback(
        context,
        [](pa_context* context, pa_subscription_event_type_t event, uint32_t, void* self) {
            // A source's own changes (volume, state) leave the default and the list as they are.
            if ((event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SOURCE &&
                (event & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_CHANGE)
                return;
            static_cast<PulseSourceWatch*>(self)->ask(context);
        },
        this);
    const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE);
    if (pa_operation* subscribing = pa_context_subscribe(context, mask, nullptr, nullptr)) pa_operation_unref(subscribing);
    ask(context);
}

void PulseSourceWatch::lost() {
    // The questions of the lost connection never get their answers.
    asking_ = false;
    askAgain_ = false;
    answer({});
}

void PulseSourceWatch::ask(pa_context* context) {
    // One question at a time, with one more after it when the server changed meanwhile.
    if (asking_) {
        askAgain_ = true;
        return;
    }
    pending_ = {.reachable = true, .connection = connections_};
    pa_operation* asking = pa_context_get_server_info(
        context,
        [](pa_context* context, const pa_server_info* info, void* self) {
            auto* watch = static_cast<PulseSourceWatch*>(self);
            if (info && info->default_source_name) watch->pending_.defaultName = QString::fromUtf8(info->default_source_name);
            pa_operation* listing = pa_context_get_source_info_list(context, &PulseSourceWatch::listed, self);
            if (listing)
                pa_operation_unref(listing);
            else
                watch->asking_ = false;
        },
        this);
    asking_ = asking != nullptr;
    if (asking) pa_operation_unref(asking);
}

void PulseSourceWatch::listed(pa_context* context, const pa_source_info* info, int last, void* self) {
    auto* watch = static_cast<PulseSourceWatch*>(self);
    if (last < 0) {
        // A list cut short by a failure is no answer: the loss that follows is.
        watch->asking_ = false;
        return;
    }
    if (last > 0) {
        watch->asking_ = false;
        watch->answer(std::move(watch->pending_));
        if (watch->askAgain_) {
            watch->askAgain_ = false;
            watch->ask(context);
        }
        return;
    }
    std::vector<int> positions;
    for (int c = 0; c < info->channel_map.channels; ++c) positions.push_back(info->channel_map.map[c]);
    watch->pending_.sources.push_back({.name = QString::fromUtf8(info->name),
                                       .rate = int(info->sample_spec.rate),
                                       .channels = int(info->sample_spec.channels),
                                       .positions = std::move(positions),
                                       .monitor = info->monitor_of_sink != PA_INVALID_INDEX});
}

void PulseSourceWatch::answer(PulseSourceList list) {
    {
        const std::lock_guard locked(lock_);
        // Told once: the tries that fail while the server stays away change nothing.
        if (answered_ && list == list_) return;
        answered_ = true;
        list_ = std::move(list);
    }
    settled_.notify_all();
    QMetaObject::invokeMethod(this, [this] {
        if (changed_) changed_();
    }, Qt::QueuedConnection);
}

}  // namespace brivon::host
