#pragma once

#include "AudioChunk.h"
#include "MediaClock.h"

#include <QFuture>
#include <QPromise>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace brivon {

// What a player's UI thread and its decoding thread share: the lock, the wake-up, the stop and
// seek requests, the media clock, the sound decoded ahead and the outcome of opening the file.
// Players keep their own extra state in a struct derived from it.
struct DecoderControl {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    bool seekPending = false;
    qint64 seekTargetUs = 0;
    // Bumped by every seek: what was decoded for an earlier position is dropped.
    quint64 generation = 0;
    bool ended = false;
    // Bumped by every seek and start: the sound out drops what it holds ahead and goes on from
    // the clock's place.
    quint64 soundCuts = 0;
    MediaClock clock;
    std::deque<AudioChunk> audio;
    QPromise<void> opening;

    // UI thread, with the mutex held: asks the decoder to continue from `targetUs`.
    void requestSeekLocked(qint64 targetUs) {
        ++generation;
        ++soundCuts;
        seekTargetUs = targetUs;
        seekPending = true;
        audio.clear();
        clock.moveTo(targetUs);
    }
    // Decoding thread, with the mutex held: takes the pending seek's target and generation.
    qint64 takeSeekLocked(quint64& seekGeneration) {
        seekGeneration = generation;
        seekPending = false;
        ended = false;
        return seekTargetUs;
    }
    // Ends the opening with `error` while it is under way; false when it was over already. Only
    // the thread that opens the file calls it, or the UI thread when that thread never started.
    bool failOpening(std::exception_ptr error) {
        if (opening.future().isFinished()) return false;
        opening.setException(std::move(error));
        opening.finish();
        return true;
    }
    // UI thread: the decoding thread ends at its next look.
    void requestStop() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        wake.notify_all();
    }
};

// Joins a decoding thread that was asked to stop, off the UI thread.
QFuture<void> joinLater(std::thread worker);

}  // namespace brivon
