/*
 * Checks which players a VideoPool opens, steers and releases as scenes, positions, speeds and
 * volumes reach it. The fixture's tests run on ScriptedPlayers: a factory hands them out and keeps
 * them, the test syncs the pool against a clock that stands still, then reads the commands in a
 * player's log or the state they left. Openings can be made to fail, be cancelled or wait, so the
 * order of opening, syncing and releasing is in the test's hands. The last two tests open video
 * files with ffmpeg players instead and judge the pixels a SceneRenderer paints from them.
 */
#include "ClipMaker.h"
#include "LogCapture.h"
#include "RenderTestSupport.h"
#include "TestPlayers.h"
#include "TestSupport.h"

#include "render/FrameTicker.h"
#include "render/SceneRenderer.h"
#include "render/VideoPool.h"

#include <QFile>
#include <QPromise>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace brivon;
using brivon::testing::await;
using brivon::testing::layerOf;
using brivon::testing::LogCapture;
using brivon::testing::runUntil;
using brivon::testing::sceneOf;
using brivon::testing::ScriptedPlayer;

namespace {

// A test chooses how an opening ends by putting the video's key into one of the sets before the
// sync that opens it; the factory looks at them when it makes the player, so a later change
// touches the next player and not one already made.
class VideoPoolTest : public ::testing::Test {
protected:
    // Gives the pool its players and notes them in `made`. A refused one is noted there but not in
    // `assets`, so the two lists share their indexes only while no opening is refused.
    VideoPool::PlayerFactory factory() {
        return [this](const VideoSource& source) {
            if (failOpening.contains(source.key) || cancelOpening.contains(source.key)) {
                auto player = std::make_shared<ScriptedPlayer>(source.key);
                player->holdOpening = true;
                made.push_back(player);
                const bool cancel = cancelOpening.contains(source.key);
                // Queued, so the refusal arrives from the event loop after the factory has
                // returned its player. The lambda holds the player alive until then, and with the
                // pool as context the call is dropped if the pool goes first.
                QMetaObject::invokeMethod(
                    &pool, [player, cancel] { cancel ? player->cancelOpening() : player->finishOpening(false); },
                    Qt::QueuedConnection);
                return std::static_pointer_cast<VideoPlayer>(player);
            }
            auto player = std::make_shared<ScriptedPlayer>(source.key);
            // A held player stays opening until the test calls finishOpening() on it.
            player->holdOpening = holdOpenings || slowOpening.contains(source.key);
            made.push_back(player);
            assets.push_back(source.asset);
            return std::static_pointer_cast<VideoPlayer>(player);
        };
    }

    // The key must have a player in the pool: for a missing one value() gives a null pointer,
    // which is dereferenced here.
    ScriptedPlayer& player(const QString& key) {
        return *std::static_pointer_cast<ScriptedPlayer>(pool.players().value(key));
    }

    // Waits until the pool has finished with the sync, and lets its error through as an exception.
    // With an opening on hold this would not return, so tests that hold one call pool.sync()
    // themselves and keep the future. Without positions the videos run free.
    void sync(const ScenePtr& scene, bool playing, VideoPool::Positions positions = {}, VideoPool::Rates speeds = {},
              VideoPool::Rates volumes = {}) {
        await(pool.sync(scene, playing, std::move(positions), std::move(speeds), std::move(volumes)));
    }

    // The pool's clock in milliseconds. No test here moves it, so a playing video's expected
    // position stays where the sync put it.
    qint64 now = 100'000;
    // Shared ownership keeps a player's log readable after the pool has released it and dropped it
    // from players().
    std::vector<std::shared_ptr<ScriptedPlayer>> made;
    std::vector<bool> assets;
    QSet<QString> failOpening;
    QSet<QString> cancelOpening;
    QSet<QString> slowOpening;
    bool holdOpenings = false;
    // Declared last: what its two callbacks read is constructed before it and outlives it.
    VideoPool pool{factory(), [this] { return now; }};
};

// Builds a new scene at each call, so syncing twice with the same path also shows that the pool
// goes by the video and not by the scene object. The path is pasted into the JSON as it is and
// must hold no quotes or backslashes.
ScenePtr videoScene(const std::string& path = "library/a.mp4") {
    return sceneOf({layerOf(R"({"id": "v", "shape": {"kind": "quad", "vertices": [[0,0],[1,0],[1,1],[0,1]]},
                               "paint": {"type": "video", "path": ")" + path + R"("}})")});
}

const QString a = "library/a.mp4";

}  // namespace

TEST_F(VideoPoolTest, OnePlayerServesEveryUseOfAVideo) {
    // Three uses of one library video, as the paint of two layers and of a clip in a third, plus
    // one asset video: four uses, two players.
    const ScenePtr scene = sceneOf({
        layerOf(R"({"id": "1", "shape": {"kind": "quad", "vertices": [[0,0],[1,0],[1,1],[0,1]]}, "paint": {"type": "video", "path": "library/a.mp4"}})"),
        layerOf(R"({"id": "2", "shape": {"kind": "quad", "vertices": [[0,0],[1,0],[1,1],[0,1]]}, "paint": {"type": "color", "argb": 1},
                    "clips": [{"id": "c", "startMs": 0, "lengthMs": 1000, "paint": {"type": "video", "path": "library/a.mp4"}},
                              {"id": "d", "startMs": 0, "lengthMs": 1000, "paint": {"type": "asset_video", "asset": "assets/fx/rain.mp4"}}]})"),
        layerOf(R"({"id": "3", "shape": {"kind": "quad", "vertices": [[0,0],[1,0],[1,1],[0,1]]}, "paint": {"type": "video", "path": "library/a.mp4"}})"),
    });
    QSignalSpy changed(&pool, &VideoPool::changed);
    sync(scene, false);
    EXPECT_EQ(made.size(), 2u);
    EXPECT_EQ(assets, (std::vector<bool>{false, true}));
    EXPECT_EQ(pool.players().size(), 2);
    EXPECT_EQ(changed.count(), 2);
    // Opened players loop, start silent and play on their own (no position given).
    EXPECT_EQ(player(a).log, (QStringList{"initialise", "loop", "volume 0", "play"}));

    // A scene without videos releases both players; `made` still holds them for the last look at
    // their logs.
    sync(sceneOf({}), false);
    EXPECT_TRUE(pool.players().isEmpty());
    EXPECT_EQ(made[0]->log.last(), "release");
    EXPECT_EQ(made[1]->log.last(), "release");
}

TEST_F(VideoPoolTest, PreciseModeSeeksEveryVideoOnceThenEveryNewPosition) {
    sync(videoScene(), true, {{a, 5'000}}, {{a, 1.5}}, {{a, 0.8}});
    ScriptedPlayer& p = player(a);
    EXPECT_EQ(p.state.volume, 0.8);
    EXPECT_EQ(p.state.speed, 1.5);
    // 5 ms off and with the same position asked for again, the player is sought all the same: the
    // first precise sync does not rely on where it claims to be.
    p.state.positionMs = 5'005;

    pool.setPrecise(true);
    sync(videoScene(), true, {{a, 5'000}}, {{a, 1.5}}, {{a, 0.8}});
    // The seek comes before the pause, and the transport's `playing` is overruled: in precise mode
    // the video stands still and is moved by seeks alone. Its sound is off too, although 0.8 is
    // asked for.
    EXPECT_EQ(p.log.last(), "pause");
    EXPECT_EQ(p.log.at(p.log.size() - 2), "seek 5000");
    EXPECT_EQ(p.state.volume, 0);

    // A step of 4 ms (a frame at 240 fps) is sought too; the position it is at is not.
    const int seeks = p.seeks();
    // The position is new to the pool, but the player already reports it, so there is nothing to
    // seek. At 5044 it is 4 ms away and the count goes up by one.
    p.state.positionMs = 5'040;
    sync(videoScene(), true, {{a, 5'040}});
    EXPECT_EQ(p.seeks(), seeks);
    sync(videoScene(), true, {{a, 5'044}});
    EXPECT_EQ(p.seeks(), seeks + 1);
    EXPECT_FALSE(p.state.playing);
}

TEST_F(VideoPoolTest, AVideoWithoutAPositionRunsFreeAtNormalSpeed) {
    sync(videoScene(), true, {{a, 0}}, {{a, 2.0}});
    ScriptedPlayer& p = player(a);
    EXPECT_EQ(p.state.speed, 2.0);
    // The position is gone, so neither the old speed of 2 nor the stopped transport applies any
    // more: back to speed 1, and playing although `playing` is false.
    sync(videoScene(), false);
    EXPECT_EQ(p.state.speed, 1.0);
    EXPECT_TRUE(p.state.playing);
}

TEST_F(VideoPoolTest, AVideoThatCannotBeOpenedIsLeftOutAndTriedAgain) {
    // An opening that fails, and one the player gives up, which must not hold later syncs back.
    for (QSet<QString>* refused : {&failOpening, &cancelOpening}) {
        // Cleared for the second pass, whose counts start again from nothing.
        made.clear();
        refused->insert(a);
        // The refused opening must let this sync end, and without an error: await would hang on
        // the one and throw on the other.
        sync(videoScene(), false);
        EXPECT_TRUE(pool.players().isEmpty());
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0]->log.last(), "release");
        refused->clear();
        sync(videoScene(), false);
        EXPECT_EQ(made.size(), 2u);
        EXPECT_TRUE(pool.players().contains(a));
        // Releases the player that opened, so that the next kind of refusal meets a pool without
        // one.
        sync(sceneOf({}), false);
    }
}

TEST_F(VideoPoolTest, AFailedCommandEndsTheSyncWithItsError) {
    sync(videoScene(), false, {{a, 0}});
    player(a).failSeeks = true;
    EXPECT_THROW(sync(videoScene(), false, {{a, 3'000}}), std::runtime_error);
    player(a).failSeeks = false;
    // The same position once more: a seek that failed must not count as done, or the video would
    // stay at 0.
    sync(videoScene(), false, {{a, 3'000}});
    EXPECT_EQ(player(a).log.last(), "seek 3000");
}

TEST_F(VideoPoolTest, AVideoStillOpeningHoldsUpNoOtherAndStartsWithTheLatestInputs) {
    const QString b = "library/b.mp4";
    const ScenePtr both = sceneOf({videoScene()->mappings[0], videoScene("library/b.mp4")->mappings[0]});
    slowOpening.insert(b);
    QFuture<void> first = pool.sync(both, false, {{a, 0}, {b, 0}}, {});
    // Lets a finish opening while b is held; the first sync stays unfinished because it waits for
    // both.
    brivon::testing::drainEvents();
    ASSERT_EQ(made.size(), 2u);
    ScriptedPlayer& open = *made[0];
    ScriptedPlayer& slow = *made[1];
    EXPECT_EQ(open.log, (QStringList{"initialise", "loop", "volume 0", "play", "pause"}));
    EXPECT_FALSE(first.isFinished());

    // While b opens, a follows every sync at once.
    QFuture<void> second = pool.sync(both, false, {{a, 3'000}, {b, 3'000}}, {});
    // Checked without running the event loop in between: the seek is made within the call to
    // sync().
    EXPECT_EQ(open.log.last(), "seek 3000");
    // Its future is not needed. It sets the inputs b has to start with: playing, at 5000 instead
    // of the 0 and 3000 asked for before.
    pool.sync(both, true, {{a, 3'000}, {b, 5'000}}, {});
    EXPECT_TRUE(open.state.playing);
    brivon::testing::drainEvents();
    EXPECT_FALSE(second.isFinished());
    EXPECT_EQ(slow.log, QStringList{"initialise"});

    // Once open, b starts where the latest sync wants it.
    slow.finishOpening();
    await(first);
    await(second);
    // One seek, to the latest position, and no pause: the two older syncs leave no trace in b's
    // log.
    EXPECT_EQ(slow.log, (QStringList{"initialise", "loop", "volume 0", "play", "seek 5000"}));
    EXPECT_TRUE(slow.state.playing);
    EXPECT_EQ(made.size(), 2u);
}

TEST_F(VideoPoolTest, AVideoThatKeepsFailingIsTriedAtEverySyncAndLoggedOncePerOutcome) {
    LogCapture log;
    const auto lines = [&] { return log.lines().filter(a).size(); };
    failOpening.insert(a);
    // Three syncs make three players, but the same failure is logged once.
    for (int i = 0; i < 3; ++i) sync(videoScene(), true);
    EXPECT_EQ(made.size(), 3u);
    EXPECT_EQ(lines(), 1);

    failOpening.clear();
    sync(videoScene(), true);
    EXPECT_TRUE(pool.players().contains(a));
    // Releases the open player; otherwise it would go on serving the video and the next sync would
    // open nothing.
    sync(sceneOf({}), true);
    // Failing again after it opened is news.
    failOpening.insert(a);
    sync(videoScene(), true);
    sync(videoScene(), true);
    // Three failures, one success and two more failures make six players. The lines are two, one
    // for each run of failures.
    EXPECT_EQ(made.size(), 6u);
    EXPECT_EQ(lines(), 2);
}

TEST_F(VideoPoolTest, PlayersReleasedWhileOpeningAreNeverStarted) {
    holdOpenings = true;
    QFuture<void> running = pool.sync(videoScene(), true, {}, {});
    // Released in mid-opening: disposeAll() must finish without waiting for the player, as nothing
    // ends its opening until after the await.
    QFuture<void> disposed = pool.disposeAll();
    await(disposed);
    // The opening succeeds too late. The log must stop at the release, with no loop, volume or
    // play after it, and the sync that waited must still finish.
    made[0]->finishOpening();
    await(running);
    EXPECT_EQ(made[0]->log, (QStringList{"initialise", "release"}));
    EXPECT_TRUE(pool.players().isEmpty());

    // Needed before recover(), whose await would otherwise wait for an opening that nobody
    // finishes.
    holdOpenings = false;
    // No scene is passed: the pool opens the videos of its last sync again. The second recover()
    // finds a player open, releases it and makes another.
    await(pool.recover());
    EXPECT_EQ(made.size(), 2u);
    EXPECT_TRUE(pool.players().contains(a));
    await(pool.recover());
    EXPECT_EQ(made[1]->log.last(), "release");
    EXPECT_EQ(made.size(), 3u);
}

TEST_F(VideoPoolTest, ViewsDrawAVideoAgainOnceItsPlayerHasOpened) {
    holdOpenings = true;
    QFuture<void> opening = pool.sync(videoScene(), false, {}, {});
    RenderContext context([](const QString&) -> std::optional<QString> { return std::nullopt; });
    SceneRenderer renderer(context);
    int updates = 0;
    FrameTicker ticker([&] { ++updates; });
    QImage image = brivon::testing::blankImage(QSize(32, 18));
    QPainter painter(&image);
    renderer.paint(painter, QSize(32, 18), *videoScene(), pool.players(), false);
    ticker.painted(renderer.isAnimating(), renderer.videosShown(), pool.players());
    brivon::testing::drainEvents();
    // With the video still opening there is nothing new to draw, so the ticker must stay quiet.
    EXPECT_EQ(updates, 0);

    made[0]->finishOpening();
    made[0]->serial = 1;
    await(opening);
    // Nothing has painted since the opening finished, so the update cannot come from another
    // paint.
    EXPECT_TRUE(runUntil([&] { return updates > 0; }));
}

TEST(VideoPoolWithClip, PlayersFollowTheOutputStateAndFeedTheRenderer) {
    QTemporaryDir root;
    QDir().mkpath(root.filePath("library"));
    brivon::testing::ClipWriter::write(root.filePath("library/clip.mp4"), {.seconds = 4});
    // The copy exists under the root, so the asset layer below stays without a player because of
    // its kind and not because a file is absent.
    ASSERT_TRUE(QFile::copy(root.filePath("library/clip.mp4"), root.filePath("library/copy.mp4")));
    const auto resolve = [&](const QString& path) -> std::optional<QString> {
        // A path outside library/ gets no file, which is why the layer with ../outside.mp4 has no
        // player.
        if (!path.startsWith("library/")) return std::nullopt;
        return root.filePath(path);
    };
    VideoPool pool(ffmpegPlayers(resolve));
    const ScenePtr scene = sceneOf({layerOf(R"({"id": "v", "shape": {"kind": "quad", "vertices": [[0,0],[1,0],[1,1],[0,1]]},
                                              "paint": {"type": "video", "path": "library/clip.mp4"}})"),
                                    layerOf(R"({"id": "w", "shape": {"kind": "quad", "vertices": [[0,0],[0.1,0],[0.1,0.1],[0,0.1]]},
                                              "paint": {"type": "video", "path": "../outside.mp4"}})"),
                                    // An asset video is never looked for under the media root.
                                    layerOf(R"({"id": "x", "shape": {"kind": "quad", "vertices": [[0,0],[0.1,0],[0.1,0.1],[0,0.1]]},
                                              "paint": {"type": "asset_video", "asset": "library/copy.mp4"}})")});
    await(pool.sync(scene, false, {{"library/clip.mp4", 2'500}}, {}));
    ASSERT_EQ(pool.players().keys(), QStringList{"library/clip.mp4"});
    const VideoPlayerPtr player = pool.players().value("library/clip.mp4");
    EXPECT_TRUE(player->value().initialised);
    EXPECT_FALSE(player->value().playing);
    // Started on opening, then sought and paused: a busy machine may run its clock a few ms.
    EXPECT_NEAR(static_cast<double>(player->currentPosition().value_or(-1)), 2'500, VideoPool::preciseDriftMs);

    RenderContext context([](const QString&) -> std::optional<QString> { return std::nullopt; });
    SceneRenderer renderer(context);
    // Paints the scene afresh at each call and reads the middle pixel. The two small layers end at
    // 16 by 9 pixels and cannot cover it.
    const auto centre = [&] {
        QImage image = brivon::testing::blankImage(QSize(160, 90));
        QPainter painter(&image);
        renderer.paint(painter, QSize(160, 90), *scene, pool.players(), false);
        return QColor(image.pixel(80, 45));
    };
    const QColor blue = brivon::testing::clipColour(2);
    // Polled, because the decoded picture may come after the sync has ended.
    EXPECT_TRUE(runUntil([&] { return std::abs(centre().blue() - blue.blue()) < 40 && centre().red() < 40; }));

    await(pool.sync(scene, true, {{"library/clip.mp4", 2'500}}, {}));
    EXPECT_TRUE(player->value().playing);
    await(pool.disposeAll());
    EXPECT_TRUE(pool.players().isEmpty());
}

TEST(VideoPoolWithClip, VideosWithNothingToShowAreGreyAndLoggedOnceWhileRetried) {
    QTemporaryDir root;
    brivon::testing::makeUnconvertibleVideo(root.filePath("library/y411.avi"));
    brivon::testing::makeFramelessVideo(root.filePath("library/no-frame.avi"));
    int made = 0;
    // Resolves any path, even that of the file never made, so the absent video fails in its
    // player's opening and not here.
    const VideoPool::PlayerFactory ffmpeg = ffmpegPlayers([&](const QString& path) -> std::optional<QString> {
        return root.filePath(path);
    });
    VideoPool pool([&](const VideoSource& source) {
        ++made;
        return ffmpeg(source);
    });
    const QStringList keys{"library/y411.avi", "library/no-frame.avi", "library/absent.mp4"};
    const ScenePtr scene = sceneOf({
        layerOf(R"({"id": "1", "shape": {"kind": "quad", "vertices": [[0,0],[0.3,0],[0.3,1],[0,1]]}, "paint": {"type": "video", "path": "library/y411.avi"}})"),
        layerOf(R"({"id": "2", "shape": {"kind": "quad", "vertices": [[0.35,0],[0.65,0],[0.65,1],[0.35,1]]}, "paint": {"type": "video", "path": "library/no-frame.avi"}})"),
        layerOf(R"({"id": "3", "shape": {"kind": "quad", "vertices": [[0.7,0],[1,0],[1,1],[0.7,1]]}, "paint": {"type": "video", "path": "library/absent.mp4"}})"),
    });
    LogCapture log;
    for (int i = 0; i < 3; ++i) await(pool.sync(scene, true, {}, {}));
    // Three videos tried at three syncs.
    EXPECT_EQ(made, 9);
    EXPECT_TRUE(pool.players().isEmpty());
    for (const QString& key : keys) EXPECT_EQ(log.lines().filter("[video] " + key).size(), 1) << key.toStdString();

    RenderContext context([](const QString&) -> std::optional<QString> { return std::nullopt; });
    SceneRenderer renderer(context);
    QImage image = brivon::testing::blankImage(QSize(160, 90));
    QPainter painter(&image);
    renderer.paint(painter, QSize(160, 90), *scene, pool.players(), false);
    const QColor grey = QColor::fromRgba(0xFF333333);
    // The middles of the three quads: 0.15, 0.5 and 0.85 of 160 pixels. The grey must match
    // exactly.
    for (const int x : {24, 80, 136}) EXPECT_TRUE(brivon::testing::pixelIs(image, x, 45, grey, 0));
}
