/*
 * Syncs an `AudioEngine` with small hand-built scenes and checks the position, volume and playing
 * state of the players it makes. Each sync takes a scene, a playhead time and whether the timeline
 * plays; the player is then looked up by its clip's id. The usual clip covers 2 s to 6 s of the
 * timeline and begins 1 s into its file, so the file position is the playhead less one second. The
 * engine keeps its players between syncs, so the steps within a test build on each other. Real
 * sound is measured only when the run expects an audio server.
 */
#include "AudioTestSupport.h"
#include "PlayedLevel.h"
#include "audio/AudioEngine.h"
#include "model/AudioClip.h"
#include "model/AudioTrack.h"
#include "model/Scene.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include <cmath>

using namespace brivon;
using namespace std::chrono_literals;
using brivon::testing::await;
using brivon::testing::makeMedia;
using brivon::testing::PlayedSound;
using brivon::testing::playedLevel;

namespace {

// The test's PulseAudio server runs only for the run that names it.
bool audioExpected() {
    return qEnvironmentVariableIsSet("BRIVON_EXPECT_AUDIO");
}

class TimelineAudio : public ::testing::Test {
protected:
    TimelineAudio() {
        QDir().mkpath(root());
        // Ten seconds of a 440 Hz tone at half scale.
        makeMedia(root() + "/library/tone.wav",
                  {"-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*440*t):s=48000:d=10", "-c:a", "pcm_s16le"});
    }

    QString root() const { return dir.filePath("documents"); }

    static ScenePtr sceneWith(std::vector<AudioTrackPtr> tracks) {
        return Scene::defaultScene()->copyWith({.audioTracks = std::move(tracks)});
    }
    // `changes` is laid over the finished track, so a case can set just the volume or the mute.
    static AudioTrackPtr track(std::vector<AudioClipPtr> clips, AudioTrack::Changes changes = {}) {
        return AudioTrack::make({.id = "trilha-1", .name = "Trilha", .clips = std::move(clips)})->copyWith(changes);
    }
    // Starts at 2 s, 4 s long, from 1 s into the file.
    static AudioClipPtr clip(const QString& id = "ac-1", double volume = 1.0, QString path = "library/tone.wav") {
        return AudioClip::make({.id = id, .start = 2s, .length = 4s, .path = std::move(path), .trimStart = 1s, .volume = volume});
    }

    // The order of these members matters: `root()` needs `dir`, and the engine's callback hands
    // out `store`. They are destroyed in reverse, so the engine is gone before the folder is
    // removed.
    QTemporaryDir dir;
    std::shared_ptr<const MediaStore> store = std::make_shared<const MediaStore>(root());
    AudioEngine engine{{.mediaStore = [this] { return store; }}};
};

}  // namespace

TEST_F(TimelineAudio, PlayersFollowThePlayheadWithinTheTolerance) {
    const ScenePtr scene = sceneWith({track({clip()})});
    struct Step {
        const char* what;
        Duration t;
        qint64 position;
    };
    // Each step starts from where the one before left the player. At 3250 ms the file should be at
    // 2250, only 250 from the 2000 it holds, so nothing moves. At 3350 ms it should be at 2350,
    // and a gap of 350 is enough to seek.
    const Step steps[] = {
        {"3 s on the timeline is 2 s into the file", 3s, 2000},
        {"250 ms away is left alone", 3250ms, 2000},
        {"350 ms away is sought", 3350ms, 2350},
        {"moving back while paused seeks", 2s, 1000},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        await(engine.sync(scene, step.t, false));
        const AudioPlayerPtr player = engine.playerOf("ac-1");
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->positionMs(), step.position);
        EXPECT_FALSE(player->isPlaying());
    }
}

TEST_F(TimelineAudio, VolumesComeFromTheTrackAndTheClipRoundedToThousandths) {
    struct Case {
        const char* what;
        AudioTrackPtr track;
        double volume;
    };
    const Case cases[] = {
        {"a track volume of 1.5 is capped at 1", track({clip("ac-1", 1.0)}, {.volume = 1.5}), 1.0},
        {"a muted track plays at 0", track({clip("ac-1", 1.0)}, {.muted = true}), 0.0},
        {"0.12345 becomes 0.123", track({clip("ac-1", 0.12345)}), 0.123},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        await(engine.sync(sceneWith({c.track}), 3s, false));
        EXPECT_DOUBLE_EQ(engine.playerOf("ac-1")->volume(), c.volume);
    }
    // Gains alone follow the clip without touching the position.
    const AudioPlayerPtr player = engine.playerOf("ac-1");
    engine.updateGains(*sceneWith({track({clip("ac-1", 0.5)})}), 3s);
    // The case before left the player at 0.123 and 2000 ms; only the first of these may change
    // here.
    EXPECT_DOUBLE_EQ(player->volume(), 0.5);
    EXPECT_EQ(player->positionMs(), 2000);
}

TEST_F(TimelineAudio, PlayersPauseOutsideTheirClipAndGoWithTheirClip) {
    await(engine.sync(sceneWith({track({clip()})}), 3s, true));
    const AudioPlayerPtr player = engine.playerOf("ac-1");
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->isPlaying());
    if (audioExpected()) {
        ASSERT_FALSE(QMediaDevices::defaultAudioOutput().isNull()) << "the test's audio server is not running";
        EXPECT_GT(PlayedSound().loudest(0.1), 0.1);
    }

    // The end of the clip is outside it: paused, still loaded.
    await(engine.sync(sceneWith({track({clip()})}), 6s, true));
    // The same player object must still be there, so playing can go on later without loading the
    // file again.
    EXPECT_EQ(engine.playerOf("ac-1"), player);
    EXPECT_FALSE(player->isPlaying());
    if (audioExpected()) {
        EXPECT_LT(playedLevel(), 0.01);
    }

    // A clip that left the scene takes its player with it.
    await(engine.sync(sceneWith({track({})}), 3s, true));
    EXPECT_EQ(engine.playerOf("ac-1"), nullptr);
}

TEST_F(TimelineAudio, AFileThatCannotBeLoadedFailsTheSyncAndIsTriedAgain) {
    // The clip with no file comes first on purpose, so its failure is met before the good clip
    // gets its turn.
    const ScenePtr scene = sceneWith({track({clip("ac-1", 1.0, "library/missing.wav"), clip("ac-2")})});
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The second round must throw as well: a failed load is not remembered as done, nor
        // skipped in silence.
        EXPECT_ANY_THROW(await(engine.sync(scene, 3s, false)));
        // The clip after it waits for a later sync.
        EXPECT_EQ(engine.playerOf("ac-2"), nullptr);
    }
    // With the failing clip out of the scene, the same engine loads the other one, so the earlier
    // errors have not left it stuck.
    await(engine.sync(sceneWith({track({clip("ac-2")})}), 3s, false));
    EXPECT_EQ(engine.playerOf("ac-2")->positionMs(), 2000);

    AudioEngine unready({.mediaStore = [] { return std::shared_ptr<const MediaStore>(); }});
    // A store that is not there yet has its own error type, which callers can tell apart from a
    // file that fails to load.
    EXPECT_THROW(await(unready.sync(scene, 3s, false)), MediaStoreNotReady);
    await(unready.dispose());
}
