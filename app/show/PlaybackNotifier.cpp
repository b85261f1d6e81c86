/*
 * Runs the transport by adding a stopwatch reading to a base time. Play, seek and a loop wrap set
 * the base and reset the stopwatch together; changing one without the other would make the
 * playhead jump. Ticks and pause both go through advanceTo, which handles the end of the timeline,
 * and every fresh start from an origin raises the run count.
 */
#include "PlaybackNotifier.h"

#include "SceneNotifier.h"

#include <algorithm>

namespace brivon {

const state::NotifierProvider<PlaybackNotifier> playbackProvider{"playback"};

namespace {
constexpr std::chrono::milliseconds tickInterval{16};
constexpr Duration previousMarkerGrace = std::chrono::milliseconds(500);
constexpr Duration nextMarkerGrace = std::chrono::milliseconds(50);
}  // namespace

PlaybackState PlaybackNotifier::build(state::Ref& ref) {
    clock_ = ref.read(editorClockProvider);
    stopwatch_ = std::make_unique<Stopwatch>(*clock_);
    ref.onDispose([this] { stopTicker(); });
    return {};
}

ScenePtr PlaybackNotifier::scene() const {
    return ref().read(sceneProvider);
}

void PlaybackNotifier::play() {
    if (state().playing) return;
    base_ = state().time >= scene()->timelineLength() ? Duration{0} : state().time;
    // Stopping keeps the time measured so far, which the base already contains, so it is cleared
    // before the restart.
    stopwatch_->reset();
    stopwatch_->start();
    ticker_ = clock_->every(tickInterval, [this] { onTick(); });
    setState(state().copyWith({.playing = true, .origin = base_, .runs = state().runs + 1}));
}

void PlaybackNotifier::onTick() {
    advanceTo(base_ + stopwatch_->elapsed(), true);
}

void PlaybackNotifier::pause() {
    if (!state().playing) return;
    // The stopped stopwatch still reports the time up to this moment, which the next line uses.
    stopTicker();
    advanceTo(base_ + stopwatch_->elapsed(), false);
}

// A time at or past the end is never kept: looping, it starts a new run at 0; otherwise the clock
// stops at the end.
void PlaybackNotifier::advanceTo(Duration t, bool keepPlaying) {
    const Duration length = scene()->timelineLength();
    if (t >= length && !state().loop) {
        stopTicker();
        setState(state().copyWith({.time = length, .playing = false}));
        return;
    }
    if (t >= length) {
        // The overshoot is dropped: with a 10 s timeline, a tick at 10.01 s lands on 0, not 0.01
        // s. A pause that falls past the end also lands on 0, but stopped.
        base_ = Duration{0};
        stopwatch_->reset();
        setState(state().copyWith({.time = Duration{0}, .playing = keepPlaying, .origin = Duration{0}, .runs = state().runs + 1}));
        return;
    }
    setState(state().copyWith({.time = t, .playing = keepPlaying}));
}

void PlaybackNotifier::stop() {
    stopTicker();
    setState(state().copyWith({.time = Duration{0}, .playing = false, .origin = Duration{0}, .runs = state().runs + 1}));
}

void PlaybackNotifier::seek(Duration time) {
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
    const Duration d = std::clamp(time, Duration{0}, std::max(Duration{0}, scene()->timelineLength()));
    base_ = d;
    // A running stopwatch keeps running through the reset, so playback goes on from the new base.
    stopwatch_->reset();
    setState(state().copyWith({.time = d, .origin = d, .runs = state().runs + 1}));
}

void PlaybackNotifier::togglePlay() {
    if (state().playing)
        pause();
    else
        play();
}

PlaybackState PlaybackNotifier::toggleLoop() {
    setState(state().copyWith({.loop = !state().loop}));
    return state();
}

void PlaybackNotifier::previousMarker() {
    std::vector<MarkerPtr> markers = scene()->markers;
    if (markers.empty()) return;
    std::stable_sort(markers.begin(), markers.end(), [](const MarkerPtr& a, const MarkerPtr& b) { return a->time > b->time; });
    // With markers at 1 s and 1.8 s and the playhead at 2 s, the limit is 1.5 s and the jump goes
    // to 1 s.
    const Duration before = state().time - previousMarkerGrace;
    const auto found = std::find_if(markers.begin(), markers.end(), [&](const MarkerPtr& m) { return m->time < before; });
    seek((found != markers.end() ? *found : markers.front())->time);
}

void PlaybackNotifier::nextMarker() {
    std::vector<MarkerPtr> markers = scene()->markers;
    if (markers.empty()) return;
    std::stable_sort(markers.begin(), markers.end(), [](const MarkerPtr& a, const MarkerPtr& b) { return a->time < b->time; });
    // With markers at 1 s and 4 s and the playhead at 0.97 s, the limit is 1.02 s and the jump
    // goes to 4 s.
    const Duration after = state().time + nextMarkerGrace;
    const auto found = std::find_if(markers.begin(), markers.end(), [&](const MarkerPtr& m) { return m->time > after; });
    seek((found != markers.end() ? *found : markers.front())->time);
}

void PlaybackNotifier::stopTicker() {
    ticker_.reset();
    if (stopwatch_) stopwatch_->stop();
}

}  // namespace brivon
