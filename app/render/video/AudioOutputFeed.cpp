#include "AudioOutputFeed.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace brivon {

namespace {

constexpr std::size_t outputFrameBytes = sizeof(float) * AudioOutputFeed::channels;

constexpr std::size_t outputBytesFor(std::chrono::milliseconds span) {
    return static_cast<std::size_t>(span.count()) * AudioOutputFeed::rate / 1000 * outputFrameBytes;
}

// The output keeps this much ahead, enough to ride out a busy machine; a seek's cut drops it, so
// it delays nothing.
constexpr std::chrono::milliseconds outputAheadSpan{200};
constexpr std::chrono::milliseconds outputRequestSpan{10};
// How soon a fill that had nothing to play is asked again.
constexpr std::chrono::milliseconds outputPullAgainAfter{5};
// What pullNow writes at least, so that sound after a cut starts playing at once.
constexpr std::chrono::milliseconds outputPullNowSpan{20};

// A one-shot timer of the loop, armed under its lock.
pa_time_event* armOutputTimer(pa_threaded_mainloop* loop, std::chrono::milliseconds delay, pa_time_event_cb_t fired, void* userdata) {
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, pa_usec_t(std::chrono::duration_cast<std::chrono::microseconds>(delay).count()));
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    return api->time_new(api, &when, fired, userdata);
}

}  // namespace

void AudioOutputFeed::disarm(pa_time_event*& event) {
    if (!event) return;
    pa_threaded_mainloop_get_api(output_->connection().mainloop())->time_free(event);
    event = nullptr;
}

AudioOutputFeed::AudioOutputFeed(std::shared_ptr<SoundOutput> output, Fill fill)
    : output_(std::move(output)), fill_(std::move(fill)) {
    const PulseConnection::Locked locked(output_->connection());
    output_->add(this);
    if (pa_context* context = output_->connection().context()) makeStream(context);
}

AudioOutputFeed::~AudioOutputFeed() {
    const PulseConnection::Locked locked(output_->connection());
    output_->remove(this);
    disarm(retry_);
    dropStream();
}

void AudioOutputFeed::setVolume(double volume) {
    volume_ = static_cast<float>(std::clamp(volume, 0.0, 1.0));
}

void AudioOutputFeed::pullNow() {
    const PulseConnection::Locked locked(output_->connection());
    if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
    const std::size_t writable = pa_stream_writable_size(stream_);
    pull(std::max(writable == std::size_t(-1) ? 0 : writable, outputBytesFor(outputPullNowSpan)));
}

void AudioOutputFeed::connected(pa_context* context) {
    disarm(retry_);
    makeStream(context);
}

void AudioOutputFeed::lost() {
    disarm(retry_);
    dropStream();
}

void AudioOutputFeed::makeStream(pa_context* context) {
    dropStream();
    const pa_sample_spec samples{.format = PA_SAMPLE_FLOAT32NE, .rate = rate, .channels = channels};
    stream_ = pa_stream_new(context, "Brivon", &samples, nullptr);
    if (!stream_) {
        retryLater();
        return;
    }
    fresh_ = true;
    pa_stream_set_state_callback(
        stream_,
        [](pa_stream* stream, void* self) {
            auto* feed = static_cast<AudioOutputFeed*>(self);
            if (pa_stream_get_state(stream) != PA_STREAM_FAILED) return;
            // A stream the server dropped (its device gone with nowhere to move it): made again
            // later; a lost connection tells the feed on its own.
            feed->dropStream();
            feed->retryLater();
        },
        this);
    pa_stream_set_underflow_callback(
        stream_,
        [](pa_stream*, void* self) {
            auto* feed = static_cast<AudioOutputFeed*>(self);
            // Dry while waiting for the sound of a new place is what the wait is.
            if (feed->writtenSinceCut_ == 0) return;
            feed->output_->noteUnderrun();
            // Told while the last cut is still being answered: of the sound before it, or of the
            // moment its drop left the stream empty; the cut placed the sound at the clock already.
            if (feed->settling_) return;
            // Sound written from now on plays at once, not where the clock's place was counted
            // from (a stalled server, a held-up thread): it is placed anew at the clock.
            feed->dry_ = true;
            feed->pullSoon();
        },
        this);
    pa_stream_set_write_callback(
        stream_, [](pa_stream*, std::size_t bytes, void* self) { static_cast<AudioOutputFeed*>(self)->pull(bytes); },
        this);
    const pa_buffer_attr attributes{.maxlength = std::uint32_t(-1),
                                    .tlength = std::uint32_t(outputBytesFor(outputAheadSpan)),
                                    .prebuf = std::uint32_t(outputBytesFor(outputRequestSpan)),
                                    .minreq = std::uint32_t(outputBytesFor(outputRequestSpan)),
                                    .fragsize = std::uint32_t(-1)};
    // No device named: the server's default, and its moves when that changes. No format fixed:
    // the server converts to the device's.
    // The library's interpolated clock is not used: after a flush that follows an underrun it can
    // run off by the whole buffer, and stay so (measuredLatencyUs runs on the server's own report).
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(stream_, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
        dropStream();
        retryLater();
    }
}

void AudioOutputFeed::dropStream() {
    disarm(again_);
    cancelSettling();
    if (!stream_) return;
    PulseConnection::endStream(stream_);
    stream_ = nullptr;
}

void AudioOutputFeed::retryLater() {
    if (retry_) return;
    retry_ = armOutputTimer(output_->connection().mainloop(), output_->retryInterval(), [](pa_mainloop_api* api, pa_time_event* event, const timeval*, void* self) {
        auto* feed = static_cast<AudioOutputFeed*>(self);
        api->time_free(event);
        feed->retry_ = nullptr;
        if (pa_context* context = feed->output_->connection().context()) feed->makeStream(context);
    }, this);
}

void AudioOutputFeed::pullSoon() {
    if (again_) return;
    again_ = armOutputTimer(output_->connection().mainloop(), outputPullAgainAfter, [](pa_mainloop_api* api, pa_time_event* event, const timeval*, void* self) {
        auto* feed = static_cast<AudioOutputFeed*>(self);
        api->time_free(event);
        feed->again_ = nullptr;
        if (!feed->stream_ || pa_stream_get_state(feed->stream_) != PA_STREAM_READY) return;
        const std::size_t writable = pa_stream_writable_size(feed->stream_);
        feed->pull(std::max(writable == std::size_t(-1) ? 0 : writable, outputBytesFor(outputRequestSpan)));
    }, this);
}

std::optional<qint64> AudioOutputFeed::measuredLatencyUs() const {
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    if (!timing || timing->write_index_corrupt || timing->read_index_corrupt) return std::nullopt;
    const pa_sample_spec* samples = pa_stream_get_sample_spec(stream_);
    const std::int64_t queuedBytes = std::max<std::int64_t>(0, timing->write_index - timing->read_index);
    auto queuedUs = qint64(pa_bytes_to_usec(std::uint64_t(queuedBytes), samples));
    // The read index as the server told it, run on to now while the stream plays; never past what
    // is written (a stream that ran dry waits for more).
    if (timing->playing) queuedUs = std::max<qint64>(0, queuedUs - qint64(pa_timeval_age(&timing->timestamp)));
    return queuedUs + qint64(timing->sink_usec);
}

qint64 AudioOutputFeed::estimatedLatencyUs(qint64 deviceUs) const {
    if (writtenSinceCut_ == 0) return deviceUs;
    const auto playedUs =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - firstWriteSinceCut_).count();
    return deviceUs + std::max<qint64>(0, writtenSinceCut_ * 1'000'000 / rate - playedUs);
}

void AudioOutputFeed::settle() {
    cancelSettling();
    writtenSinceCut_ = 0;
    cutAt_ = std::chrono::steady_clock::now();
    // The server's measure counts the dropped sound until a timing update made after the flush.
    settling_ = pa_stream_flush(
        stream_,
        [](pa_stream* stream, int, void* self) {
            auto* feed = static_cast<AudioOutputFeed*>(self);
            feed->output_->noteCutAnswered(
                std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - feed->cutAt_));
            pa_operation_unref(feed->settling_);
            feed->settling_ = pa_stream_update_timing_info(
                stream,
                [](pa_stream*, int, void* self) {
                    auto* feed = static_cast<AudioOutputFeed*>(self);
                    pa_operation_unref(feed->settling_);
                    feed->settling_ = nullptr;
                },
                feed);
        },
        this);
}

void AudioOutputFeed::cancelSettling() {
    if (!settling_) return;
    pa_operation_cancel(settling_);
    pa_operation_unref(settling_);
    settling_ = nullptr;
}

void AudioOutputFeed::pull(std::size_t bytes) {
    if (!stream_) return;
    const auto frames = static_cast<qint64>(bytes / outputFrameBytes);
    if (frames <= 0) return;
    mix_.assign(static_cast<std::size_t>(frames) * channels, 0.0f);
    const bool dry = std::exchange(dry_, false);
    Pull request{.mix = mix_.data(), .frames = frames, .fresh = std::exchange(fresh_, false) || dry};
    if (request.fresh) writtenSinceCut_ = 0;
    // The device's own latency; the report's transport time is how long that one report took to
    // come (a busy server's moment), not a part of the sound's way.
    if (const pa_timing_info* timing = pa_stream_get_timing_info(stream_)) request.latencyAfterCutUs = qint64(timing->sink_usec);
    const std::optional<qint64> measured = settling_ ? std::nullopt : measuredLatencyUs();
    request.latencyUs = measured ? *measured : estimatedLatencyUs(request.latencyAfterCutUs);
    const Filled filled = fill_(request);
    if (filled.cut) {
        settle();
        output_->noteCutLead(std::chrono::microseconds(filled.leadBeforeCutUs));
    } else if (dry) {
        // Whatever was written since the stream ran dry goes too, and the latency is measured
        // again, as after a cut.
        settle();
    }
    if (filled.starved) output_->noteStarvedFill();
    if (!filled.written) {
        pullSoon();
        return;
    }
    const qint64 written = std::clamp<qint64>(filled.frames, 0, frames);
    if (const float gain = volume_; gain != 1)
        for (float& sample : mix_) sample *= gain;
    if (writtenSinceCut_ == 0) firstWriteSinceCut_ = std::chrono::steady_clock::now();
    writtenSinceCut_ += written;
    pa_stream_write(stream_, mix_.data(), static_cast<std::size_t>(written) * outputFrameBytes, nullptr, 0, PA_SEEK_RELATIVE);
    if (written < frames) pullSoon();
}

}  // namespace brivon
