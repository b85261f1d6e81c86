/*
 * Records one sound source through libpulse and feeds the engine fixed-size blocks, one mix per
 * route. Starting resolves the routes, opens a record stream and waits until a state callback
 * reports it running or ended. From then on libpulse's thread collects bytes into the shared block
 * and pushes each full one. The loop's lock guards the stream and its buffers, while a separate
 * mutex guards the state, so the starting thread can wait without holding up the callbacks.
 */
#include "AudioCapture.h"

#include "audio/PulseConnection.h"
#include "brivon_engine.h"

#include <QDebug>
#include <QStringList>

#include <pulse/pulseaudio.h>

#include <cstring>

namespace brivon::host {

AudioCapture::AudioCapture(std::optional<QString> device, std::vector<AudioInputSource> sources, PulseConnection& connection)
    : device_(std::move(device)), sources_(std::move(sources)), connection_(connection) {}

// The stream's callbacks hold a plain pointer to this object, so they must be off before its
// members go. The connection must outlive it.
AudioCapture::~AudioCapture() {
    stop();
}

QString AudioCapture::label() const {
    return device_ ? *device_ : QStringLiteral("padrão");
}

void AudioCapture::start(const PulseSource& source) {
    // The upper bound keeps the channel count inside the uint8_t fields and the channel map's
    // array filled in open().
    if (source.rate <= 0 || source.channels <= 0 || source.channels > int(PA_CHANNELS_MAX)) throw AudioCaptureError("sem entrada");
    source_ = source;
    routes_.clear();
    routeNames_.clear();
    for (const AudioInputSource& wanted : sources_) {
        // Kept at the same index as its route, because drain() pairs the two lists by position.
        routeNames_.push_back(wanted.id.toUtf8());
        brv_audio_source_start(routeNames_.back().constData(), source_.rate);
        routes_.push_back({.id = wanted.id, .channels = AudioRoute::resolve(wanted.channels, source_.channels)});
    }
    // Last, since drain() may read the routes on libpulse's thread as soon as the stream runs.
    open();
    qInfo().noquote() << QStringLiteral("[brivon] entrada de áudio %1: %2 Hz, %3 canais, fontes %4")
                             .arg(label())
                             .arg(source_.rate)
                             .arg(source_.channels)
                             .arg(routesText());
}

void AudioCapture::open() {
    {
        const PulseConnection::Locked locked(connection_);
        pa_context* context = connection_.context();
        if (!context) throw AudioCaptureError("sem servidor de som");
        // Stereo gives 512 x 2 = 1024 floats. Resetting the fill count keeps a partial block from
        // before a restart out of the new recording.
        block_.assign(std::size_t(blockFrames) * std::size_t(source_.channels), 0.0f);
        filledBytes_ = 0;
        const pa_sample_spec samples{.format = PA_SAMPLE_FLOAT32NE, .rate = uint32_t(source_.rate),
                                  .channels = uint8_t(source_.channels)};
        pa_channel_map map{};
        // The source's positions serve only when there is one per channel; otherwise a default
        // layout is made for that count.
        if (int(source_.positions.size()) == source_.channels) {
            map.channels = uint8_t(source_.channels);
            for (int c = 0; c < source_.channels; ++c) map.map[c] = pa_channel_position_t(source_.positions[std::size_t(c)]);
        } else {
            pa_channel_map_init_extend(&map, unsigned(source_.channels), PA_CHANNEL_MAP_DEFAULT);
        }
        stream_ = pa_stream_new(context, "Brivon", &samples, &map);
        if (!stream_) throw AudioCaptureError(pa_strerror(pa_context_errno(context)));
        // Set before connecting: an "ended" left by an earlier run would satisfy the wait below at
        // once.
        setState(StreamState::opening);
        pa_stream_set_state_callback(
            stream_, [](pa_stream*, void* self) { static_cast<AudioCapture*>(self)->streamStateChanged(); }, this);
        pa_stream_set_read_callback(
            stream_, [](pa_stream*, std::size_t, void* self) { static_cast<AudioCapture*>(self)->drain(); }, this);
        // Blocks come about as the engine takes them. A source that goes closes the stream
        // instead of the server moving it to another: the capture queue decides where it goes.
        const uint32_t blockBytes = uint32_t(block_.size() * sizeof(float));
        const pa_buffer_attr buffer{.maxlength = uint32_t(-1), .tlength = uint32_t(-1), .prebuf = uint32_t(-1),
                                    .minreq = uint32_t(-1), .fragsize = blockBytes};
        const auto flags =
            pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE | PA_STREAM_NO_REMIX_CHANNELS);
        const QByteArray name = source_.name.toUtf8();
        if (pa_stream_connect_record(stream_, name.constData(), &buffer, flags) < 0) {
            const QString reason = QString::fromUtf8(pa_strerror(pa_context_errno(context)));
            close();
            throw AudioCaptureError(reason.toStdString());
        }
    }
    // The loop's lock is released by now; holding it here would block the very callback this waits
    // for.
    std::unique_lock waiting(stateLock_);
    const bool answered = stateChanged_.wait_for(waiting, answerWait, [this] { return state_ != StreamState::opening; });
    const StreamState reached = state_;
    const QString failure = failure_;
    // Released before close(), whose setState() takes this same mutex. Callbacks take it while
    // holding the loop's lock, so the opposite order could deadlock.
    waiting.unlock();
    if (reached == StreamState::running) return;
    {
        const PulseConnection::Locked locked(connection_);
        close();
    }
    throw AudioCaptureError(answered ? failure.toStdString() : std::string("o servidor de som não responde"));
}

// Reuses the source and routes that start() stored and does not start the engine sources again.
void AudioCapture::restart() {
    if (source_.name.isEmpty()) throw AudioCaptureError("captura não iniciada");
    stop();
    open();
}

void AudioCapture::stop() {
    const PulseConnection::Locked locked(connection_);
    close();
}

// The caller holds the loop's lock. Without a stream it does nothing, so stopping twice is
// harmless.
void AudioCapture::close() {
    if (!stream_) return;
    // Under the loop's lock no callback runs; with them off none comes. Nothing waits for the server,
    // and a stream it is still making is ended once made instead of recording on without us.
    PulseConnection::endStream(stream_);
    stream_ = nullptr;
    setState(StreamState::ended);
}

bool AudioCapture::isRunning() const {
    const std::lock_guard locked(stateLock_);
    return state_ == StreamState::running;
}

void AudioCapture::setState(StreamState state) {
    {
        const std::lock_guard locked(stateLock_);
        state_ = state;
    }
    stateChanged_.notify_all();
}

void AudioCapture::streamStateChanged() {
    switch (pa_stream_get_state(stream_)) {
    case PA_STREAM_READY:
        setState(StreamState::running);
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED: {
        const QString reason = QString::fromUtf8(pa_strerror(pa_context_errno(pa_stream_get_context(stream_))));
        {
            const std::lock_guard locked(stateLock_);
            // Stored before the state changes, so a waiter that sees "ended" also finds the
            // reason.
            failure_ = reason;
        }
        setState(StreamState::ended);
        break;
    }
    default:
        break;
    }
}

// Fragments need not match blocks. With stereo blocks of 4096 bytes, 3000 already filled and a
// fragment of 6000, it takes 1096 and pushes, takes 4096 and pushes, then keeps 808 for the next
// fragment.
void AudioCapture::drain() {
    const std::size_t blockBytes = block_.size() * sizeof(float);
    auto* block = reinterpret_cast<char*>(block_.data());
    for (;;) {
        const void* data = nullptr;
        std::size_t size = 0;
        // Size 0 means the buffer is empty, and then there is nothing to drop.
        if (pa_stream_peek(stream_, &data, &size) < 0 || size == 0) return;
        // A hole (data none) is skipped: the engine takes what was heard.
        const auto* bytes = static_cast<const char*>(data);
        for (std::size_t taken = 0; bytes && taken < size;) {
            const std::size_t part = std::min(size - taken, blockBytes - filledBytes_);
            std::memcpy(block + filledBytes_, bytes + taken, part);
            filledBytes_ += part;
            taken += part;
            if (filledBytes_ < blockBytes) continue;
            filledBytes_ = 0;
            for (std::size_t r = 0; r < routes_.size(); ++r) {
                routes_[r].mix(block_.data(), blockFrames, source_.channels, scratch_);
                // Pushed before the next route is mixed, which reuses the scratch buffer.
                brv_audio_source_push(routeNames_[r].constData(), scratch_.data(), blockFrames);
            }
        }
        // Holes are dropped too; without this the next peek would return the same fragment and the
        // loop would not end.
        pa_stream_drop(stream_);
    }
}

// Gives text such as "padrão=[0, 1] mic=[2]" for the log, with an empty id shown as "padrão".
QString AudioCapture::routesText() const {
    QStringList parts;
    for (const AudioRoute& route : routes_) {
        QStringList channels;
        for (const int channel : route.channels) channels << QString::number(channel);
        parts << (route.id.isEmpty() ? QStringLiteral("padrão") : route.id) + QStringLiteral("=[") +
                     channels.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    return parts.join(QLatin1Char(' '));
}

}  // namespace brivon::host
