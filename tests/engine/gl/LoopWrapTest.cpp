// A looping show keeps every renderer on the right pass of its videos: the canvas's video pool
// (steered by the scene synchronisation), a pool steered from the states as received (as output
// windows drawn by the app and stations steer theirs) and the GPU output renderer, each with
// players that run on the test's clock. At every frame inside a clip each player is within 40 ms
// of the clip's video at the playhead, through the timeline's wraps, the video's own loops and a
// seek. No canvas is drawn: the pool is steered as it is while the canvas is hidden.
#include "ShowOnTestClock.h"
#include "TestPlayers.h"

#include <QFile>

#include <map>

namespace brivon::testing {
namespace {

using namespace std::chrono_literals;

constexpr Duration tick = 16ms;
constexpr qint64 allowedUs = 40'000;

struct Video {
    QString key;
    Duration length;
};
const Video fiveSeconds{QStringLiteral("library/five.mp4"), 5s};
const Video threeSeconds{QStringLiteral("library/three.mp4"), 3s};

ClipPtr clipOf(const Video& video, Duration start, Duration length, bool loop) {
    return Clip::make({.id = "clip-" + video.key, .start = start, .length = length, .paint = VideoPaint::make(video.key),
                       .loop = loop, .mediaDuration = video.length});
}

QuadMappingPtr layerWith(const QString& id, std::vector<ClipPtr> clips) {
    return QuadMapping::make({.id = id, .shape = Shape::quad(QuadMapping::defaultCorners()),
                              .paint = ColorPaint::make(0xFFFF0000), .clips = std::move(clips),
                              .outputId = QStringLiteral("out-1")});
}

// One renderer's players by video key.
using Players = std::map<QString, std::shared_ptr<RunningPlayer>>;

// The worst a renderer did over a case.
struct Worst {
    qint64 offsetUs = 0;
    Duration at{0};
};

class LoopWrap : public ShowOnTestClock {
protected:
    LoopWrap() : ShowOnTestClock(QSize(64, 36)) {}

    void SetUp() override {
        ShowOnTestClock::SetUp();
        for (const Video& video : {fiveSeconds, threeSeconds}) {
            QFile file(root.filePath(video.key));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }

    VideoPlayerPtr playerFor(const QString& key, Renderer renderer) override {
        const Duration length = key.contains(QStringLiteral("three")) ? threeSeconds.length : fiveSeconds.length;
        auto player = std::make_shared<RunningPlayer>(length.count() / 1000, [clock = clock] { return clock->now().count(); });
        (renderer == Renderer::canvas     ? canvasPlayers
         : renderer == Renderer::received ? receivedPlayers
                                          : gpuPlayers)[key] = player;
        return player;
    }

    // Plays `scene` for `length`, drawing a GPU frame at every tick, with `event` at `eventAt`;
    // the worst offset of each renderer's player of every clip's video inside its clip.
    std::map<QString, Worst> play(ScenePtr scene, Duration length, std::optional<Duration> eventAt = std::nullopt,
                                  std::function<void()> event = {}) {
        container.notifier(sceneProvider).load(std::move(scene));
        playback().play();
        deliver();
        std::map<QString, Worst> worst;
        for (Duration played{0}; played < length; played += tick) {
            if (eventAt && played >= *eventAt && event) std::exchange(event, {})();
            clock->advance(tick);
            deliver();
            draw();
            const Duration t = container.read(playbackProvider).time;
            for (const QuadMappingPtr& layer : container.read(sceneProvider)->mappings) {
                const ClipPtr clip = layer->clipAt(t);
                const auto* paint = clip ? clip->paint->as<VideoPaint>() : nullptr;
                if (!paint) continue;
                const qint64 truthUs = clip->mediaPositionAt(t).count();
                const qint64 passUs = clip->mediaDuration->count();
                for (const auto& [name, players] : {std::pair{"canvas", &canvasPlayers},
                                                    std::pair{"received", &receivedPlayers}, std::pair{"gpu", &gpuPlayers}}) {
                    const auto player = players->find(paint->path);
                    const qint64 offset =
                        player == players->end()
                            ? passUs
                            : static_cast<qint64>(VideoAnchor::distance(player->second->positionNowUs(), truthUs, passUs));
                    Worst& w = worst[QString::fromLatin1(name) + " " + paint->path];
                    if (offset > w.offsetUs) w = {offset, t};
                }
            }
        }
        return worst;
    }

    Players canvasPlayers;
    Players receivedPlayers;
    Players gpuPlayers;
};

TEST_F(LoopWrap, EveryRendererShowsTheNewPassAtEveryWrap) {
    struct Case {
        const char* what;
        std::vector<QuadMappingPtr> layers;
        Duration length;
        std::optional<Duration> seekAt = std::nullopt;
        Duration seekTo{0};
    };
    const Case cases[] = {
        // The video loops inside its clip at 5 s and 10 s; the timeline wraps 0.5 s after.
        {"a wrap 0.5 s after the video's own loop, and a seek",
         {layerWith("v", {clipOf(fiveSeconds, 0s, 10500ms, true)})}, 21s, 12750ms, 3s},
        {"a wrap 0.1 s after the video's own loop", {layerWith("v", {clipOf(fiveSeconds, 0s, 10100ms, true)})}, 21s},
        {"a wrap 0.49 s after the video's own loop", {layerWith("v", {clipOf(fiveSeconds, 0s, 10490ms, true)})}, 21s},
        {"a clip shorter than a step", {layerWith("v", {clipOf(fiveSeconds, 0s, 300ms, false)})}, 2s},
        {"a clip as long as its video", {layerWith("v", {clipOf(fiveSeconds, 0s, 5s, false)})}, 11s},
        {"a clip shorter than its video, cut at the wrap", {layerWith("v", {clipOf(fiveSeconds, 0s, 3200ms, false)})}, 7s},
        {"a clip that starts later than 0",
         {layerWith("back", {Clip::make({.id = "red", .length = 10200ms, .paint = ColorPaint::make(0xFF0000FF)})}),
          layerWith("v", {clipOf(fiveSeconds, 2s, 8200ms, true)})},
         21s},
        // Before and after the seek the state holds 3 s: the playhead's step and the seek's place.
        {"a seek back to the step it is in", {layerWith("v", {clipOf(fiveSeconds, 0s, 10s, true)})}, 5s, 3300ms, 3s},
        {"two videos at once",
         {layerWith("v", {clipOf(fiveSeconds, 0s, 10200ms, true)}), layerWith("w", {clipOf(threeSeconds, 0s, 9100ms, true)})},
         21s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScenePtr scene = Scene::defaultScene()->copyWith({.mappings = c.layers});
        const std::map<QString, Worst> worst =
            play(scene, c.length, c.seekAt, [this, to = c.seekTo] { playback().seek(to); });
        EXPECT_FALSE(worst.empty());
        for (const auto& [renderer, w] : worst)
            EXPECT_LE(w.offsetUs, allowedUs) << renderer.toStdString() << ": " << w.offsetUs / 1000 << " ms off at "
                                             << w.at.count() / 1000 << " ms of the timeline";
        playback().stop();
        deliver();
    }
}

}  // namespace
}  // namespace brivon::testing
