// Syncs that overlap while a file still opens: the latest one decides what the players do.
#include "TestPlayers.h"
#include "TestSupport.h"
#include "audio/AudioEngine.h"
#include "media/BackgroundTask.h"
#include "model/AudioClip.h"
#include "model/AudioTrack.h"
#include "model/Scene.h"

#include <gtest/gtest.h>

#include <QPromise>
#include <QTemporaryDir>

using namespace brivon;
using namespace std::chrono_literals;
using brivon::testing::await;
using brivon::testing::drainEvents;
using brivon::testing::HeldPlayer;

namespace {

ScenePtr sceneWith(std::vector<AudioClipPtr> clips) {
    std::vector<AudioTrackPtr> tracks{AudioTrack::make({.id = "trilha-1", .name = "Trilha", .clips = std::move(clips)})};
    return Scene::defaultScene()->copyWith({.audioTracks = std::move(tracks)});
}

// Starts at 2 s, 4 s long, from 1 s into the file.
AudioClipPtr clip() {
    return AudioClip::make({.id = "ac-1", .start = 2s, .length = 4s, .path = "library/tone.wav", .trimStart = 1s});
}

}  // namespace

// Each case starts two syncs while the player's file is held unopened, then opens it and compares
// the player with what the later sync asked for.
TEST(AudioSyncOrder, ALaterSyncDecidesWhatAPlayerDoesOnceItsFileOpens) {
    struct Sync {
        ScenePtr scene;
        Duration t;
        bool playing;
    };
    struct Case {
        const char* what;
        Sync earlier;
        Sync later;
        bool hasPlayer;
        bool playing;
        qint64 position;
    };
    // In the last case the earlier sync asks for 2000 ms, paused. The later one is at 4 s, 2 s
    // into the clip that starts 1 s into its file, so the player must end at 3000 ms, playing. In
    // the second case 0 s lies before the clip, so its player exists but stays still at 0.
    const Case cases[] = {
        {"a clip deleted meanwhile gets no new player", {sceneWith({clip()}), 3s, true}, {sceneWith({}), 3s, true}, false,
         false, 0},
        {"Stop before the file opened leaves it stopped", {sceneWith({clip()}), 2s, true}, {sceneWith({clip()}), 0s, false},
         true, false, 0},
        {"the later sync carries on with the same load", {sceneWith({clip()}), 3s, false}, {sceneWith({clip()}), 4s, true},
         true, true, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir root;
        const auto store = std::make_shared<const MediaStore>(root.path());
        // Declared before the engine because the engine's player factory writes into it by
        // reference.
        std::vector<std::shared_ptr<HeldPlayer>> created;
        AudioEngine engine({.mediaStore = [store] { return store; },
                            .createPlayer = [&created] { return created.emplace_back(std::make_shared<HeldPlayer>()); }});

        QFuture<void> earlier = engine.sync(c.earlier.scene, c.earlier.t, c.earlier.playing);
        // Lets the earlier sync get as far as the held file. Without this the two syncs would not
        // overlap at the point under test.
        drainEvents();
        QFuture<void> later = engine.sync(c.later.scene, c.later.t, c.later.playing);
        drainEvents();
        // The later sync must wait on the load already under way, not make a second player. The
        // check also guards `front()` below.
        ASSERT_EQ(created.size(), 1u);
        created.front()->open();
        drainEvents();
        // A player made again must not leave its sync waiting.
        for (const auto& player : created) player->open();
        // The overtaken sync has to finish too, and without an error, even though its wishes no
        // longer count.
        await(earlier);
        await(later);
        drainEvents();

        EXPECT_EQ(created.size(), 1u) << "a player was made again";
        EXPECT_EQ(created.front()->loads, 1);
        const AudioPlayerPtr player = engine.playerOf("ac-1");
        EXPECT_EQ(player != nullptr, c.hasPlayer);
        if (!player) continue;
        EXPECT_EQ(player->isPlaying(), c.playing);
        EXPECT_EQ(player->positionMs(), c.position);
        await(engine.dispose());
    }
}
