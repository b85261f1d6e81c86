#pragma once

#include "EditorClock.h"
#include "PlaybackState.h"
#include "model/Scene.h"
#include "state/Notifier.h"

#include <memory>

namespace brivon {

// The one transport clock. While it plays, the time is the base time plus a stopwatch, published
// every 16 ms, so late ticks never make it drift. The scene is read (not watched) for its
// timeline length and markers at each operation and tick.
class PlaybackNotifier : public state::Notifier<PlaybackState> {
public:
    // From the current time, or from 0 when that is at or past the end; nothing while playing.
    void play();
    // Keeps the time reached, wrapped or ended as a tick would; nothing while stopped.
    void pause();
    // Stopped at 0, playing or not.
    void stop();
    // Clamped to 0 .. the timeline length; the playing flag stays.
    void seek(Duration time);
    void togglePlay();
    PlaybackState toggleLoop();
    // The latest marker more than 500 ms before the playhead, else the latest of all.
    void previousMarker();
    // The earliest marker more than 50 ms after the playhead, else the earliest of all.
    void nextMarker();

protected:
    PlaybackState build(state::Ref& ref) override;

private:
    void onTick();
    void advanceTo(Duration t, bool keepPlaying);
    void stopTicker();
    ScenePtr scene() const;

    std::shared_ptr<EditorClock> clock_;
    std::unique_ptr<Stopwatch> stopwatch_;
    std::unique_ptr<Ticker> ticker_;
    Duration base_{0};
};

extern const state::NotifierProvider<PlaybackNotifier> playbackProvider;

}  // namespace brivon
