#pragma once

#include "PulseConnection.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace brivon {

// The connection the app's sound goes out on: its playback streams are made on it whenever the
// server is there (again). Each stream listens for the connection's events, which run on the
// loop's thread under its lock; listeners are added and removed under that lock too.
class SoundOutput {
public:
    static constexpr std::chrono::milliseconds defaultRetryInterval{500};

    struct Listener {
        virtual void connected(pa_context* context) = 0;
        // The streams of the old context are dead.
        virtual void lost() = 0;

    protected:
        ~Listener() = default;
    };

    // `retryInterval`: how often a lost or absent server is tried again.
    explicit SoundOutput(std::chrono::milliseconds retryInterval = defaultRetryInterval);
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    // The process's output, made when first asked for and kept while anything holds it.
    static std::shared_ptr<SoundOutput> shared();

    const PulseConnection& connection() const { return connection_; }
    std::chrono::milliseconds retryInterval() const { return retryInterval_; }

    // Under PulseConnection::Locked. A listener added while the connection is ready is not told:
    // it reads connection().context() itself.
    void add(Listener* listener);
    void remove(Listener* listener);

    // What the server told of this output's streams since the output was made: how often one ran
    // dry while it played (its sound was not written in time; a stream that waits for the sound
    // of a new place is dry by design and not counted), and how long it took in all to answer the
    // drops of what the streams held ahead at cuts and when a stream that ran dry started anew.
    std::uint64_t underruns() const { return underruns_.load(); }
    // How often a stream's player had decoded too little while it played, so that silence was
    // written after its sound (a decoder behind on a busy machine, or at the media's end).
    std::uint64_t starvedFills() const { return starvedFills_.load(); }
    std::chrono::microseconds cutsAnswerTime() const { return std::chrono::microseconds(cutsAnswerUs_.load()); }
    // How far ahead of their clocks the streams' old sound ran at cuts, in all (a stream's sound
    // drifts within a slack of its player's clock before it is put back in step).
    std::chrono::microseconds cutsLeadTime() const { return std::chrono::microseconds(cutsLeadUs_.load()); }
    // From a stream, under the connection's lock.
    void noteUnderrun() { ++underruns_; }
    void noteStarvedFill() { ++starvedFills_; }
    void noteCutAnswered(std::chrono::microseconds after) { cutsAnswerUs_ += after.count(); }
    void noteCutLead(std::chrono::microseconds lead) { cutsLeadUs_ += lead.count(); }

private:
    std::atomic<std::uint64_t> underruns_ = 0;
    std::atomic<std::uint64_t> starvedFills_ = 0;
    std::atomic<std::int64_t> cutsAnswerUs_ = 0;
    std::atomic<std::int64_t> cutsLeadUs_ = 0;
    std::chrono::milliseconds retryInterval_;
    std::vector<Listener*> listeners_;
    // Last: it goes first, and with it every event.
    PulseConnection connection_;
};

}  // namespace brivon
