#pragma once

#include "audio/SoundOutput.h"

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

struct pa_operation;
struct pa_stream;
struct pa_time_event;

namespace brivon {

// A playback stream to the sound server's default output, in one fixed format that the server
// converts for whatever device plays it; the server's own moves follow a changed default. The
// stream is made whenever the server is there: at once, and again after the server went and came
// back or the stream failed, so a feed outlives its server. Nothing here waits for the server.
//
// The server asks for sound on the output's thread: `fill` runs there (or on the thread calling
// pullNow) under the output's lock, so its owner never holds a lock of its own while calling a
// feed's methods. Made and ended on the owner's thread.
class AudioOutputFeed final : private SoundOutput::Listener {
public:
    static constexpr int rate = 48000;
    static constexpr int channels = 2;

    struct Pull {
        // frames × channels zeros to fill.
        float* mix = nullptr;
        qint64 frames = 0;
        // How long the output takes to play what is written now, and would once what it holds
        // ahead is dropped.
        qint64 latencyUs = 0;
        qint64 latencyAfterCutUs = 0;
        // Nothing written is queued: the stream was made, or ran dry, since the last pull. Its
        // sound starts anew at the clock's place.
        bool fresh = false;
    };
    struct Filled {
        // What the output holds ahead is dropped before this sound: it follows a seek.
        bool cut = false;
        // False: nothing to play yet (the sound of a new place is still decoding); asked again soon.
        bool written = true;
        // Of the pull's frames, the first this many are written: fewer while the sound after them
        // is still decoding; the rest is asked for again soon.
        qint64 frames = std::numeric_limits<qint64>::max();
        // The player's sound ran out within the frames written: silence follows it.
        bool starved = false;
        // At a cut: how far ahead of the clock the old place's sound was written last (the output
        // lets its sound drift within a slack of the clock rather than break it): old sound that
        // may still be heard past the cut.
        qint64 leadBeforeCutUs = 0;
    };
    using Fill = std::function<Filled(const Pull& pull)>;

    AudioOutputFeed(std::shared_ptr<SoundOutput> output, Fill fill);
    ~AudioOutputFeed();
    AudioOutputFeed(const AudioOutputFeed&) = delete;
    AudioOutputFeed& operator=(const AudioOutputFeed&) = delete;

    // 0..1, applied to what is written from now on.
    void setVolume(double volume);
    // Fills at once rather than at the server's next request: a seek's cut reaches the server
    // without waiting for it.
    void pullNow();

private:
    // Under the output's lock.
    void connected(pa_context* context) override;
    void lost() override;
    void makeStream(pa_context* context);
    void dropStream();
    void retryLater();
    void pull(std::size_t bytes);
    void pullSoon();
    // After a cut: drops what the stream holds, and measures its latency again.
    void settle();
    void cancelSettling();
    // What is written and not played yet plus the device's latency, from the server's last timing
    // report; none while a flush or a new stream leaves its indexes unknown.
    std::optional<qint64> measuredLatencyUs() const;
    // What is written since the cut and not played yet, plus the device's latency.
    qint64 estimatedLatencyUs(qint64 deviceUs) const;
    void disarm(pa_time_event*& event);

    std::shared_ptr<SoundOutput> output_;
    Fill fill_;
    std::atomic<float> volume_ = 1;
    // These change under the output's lock only.
    pa_stream* stream_ = nullptr;
    bool fresh_ = false;
    // The server found the stream run dry since the last pull.
    bool dry_ = false;
    // The next try at a stream that failed, and the next pull after one with nothing to play.
    pa_time_event* retry_ = nullptr;
    pa_time_event* again_ = nullptr;
    std::vector<float> mix_;
    // The flush of the last cut and the timing update after it, while under way: the server's
    // latency is not trusted meanwhile, but estimated from what was written since the cut.
    pa_operation* settling_ = nullptr;
    qint64 writtenSinceCut_ = 0;
    std::chrono::steady_clock::time_point firstWriteSinceCut_;
    std::chrono::steady_clock::time_point cutAt_;
};

}  // namespace brivon
