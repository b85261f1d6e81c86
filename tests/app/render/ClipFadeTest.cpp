// A video clip that ends cross-fades into what follows over the scene's transition, while its
// player runs on past the clip: it loops at its own end, or it is sought for its next clip. The
// video fading out shows the last picture it showed, drawn as the canvas draws a scene and as an
// output view (app-drawn outputs, a station's render screen) draws an output state.
#include "RenderTestSupport.h"
#include "TestPlayers.h"

#include "model/Clip.h"
#include "model/QuadMapping.h"
#include "model/Shape.h"
#include "render/OutputRenderer.h"
#include "render/SceneRenderer.h"
#include "render/VideoPool.h"
#include "TestSupport.h"

#include <functional>
#include <vector>

using namespace brivon;
using namespace std::chrono_literals;
using brivon::testing::await;
using brivon::testing::ManualClock;
using brivon::testing::NumberedPlayer;
using brivon::testing::RunningPlayer;
using brivon::testing::sceneOf;

namespace {

const QString video = QStringLiteral("library/clip.mp4");
constexpr Duration clipEnd = 1s;
constexpr Duration transition = 300ms;
constexpr Duration step = 20ms;
const QSizeF area(320, 180);

// Pictures of a scene's drawing, bottom layer first.
std::vector<QImage> picturesOf(const SceneDrawing& drawing) {
    std::vector<QImage> pictures;
    for (const LayerDrawing& layer : drawing.layers)
        for (const DesignPiece& piece : layer.pieces)
            if (!piece.image.isNull()) pictures.push_back(piece.image);
    return pictures;
}

// Where the fade is drawn: a fresh renderer of that kind, drawing the scene at each call.
struct Place {
    const char* name;
    std::function<std::function<std::vector<QImage>(const ScenePtr&, const VideoPlayers&)>(RenderContext&)> make;
};

const Place places[] = {
    {"canvas",
     [](RenderContext& context) {
         return [renderer = std::make_shared<SceneRenderer>(context)](const ScenePtr& scene, const VideoPlayers& players) {
             return picturesOf(renderer->prepare(area, *scene, players, false, 1));
         };
     }},
    {"output view",
     [](RenderContext& context) {
         return [renderer = std::make_shared<OutputRenderer>(context)](const ScenePtr& scene, const VideoPlayers& players) {
             const OutputDrawing drawing = renderer->prepare(
                 area, OutputState::make({.scene = scene, .playing = true}), players, std::nullopt, 1);
             std::vector<QImage> pictures;
             for (const OutputDrawing::Child& child : drawing.children)
                 if (child.scene)
                     for (QImage& picture : picturesOf(*child.scene)) pictures.push_back(std::move(picture));
             return pictures;
         };
     }},
};

// What the player shows at a playhead past the clip, 25 pictures a second before it.
struct After {
    const char* what;
    std::function<int(Duration)> frame;
};

const After afters[] = {
    {"it loops at its own end", [](Duration t) { return static_cast<int>(t / 40ms) % 25; }},
    {"it is sought for its next clip", [](Duration) { return 12; }},
};

}  // namespace

TEST(ClipFade, AVideoFadingOutHoldsTheLastPictureItShowed) {
    // A one-second clip of a one-second video, then the layer's blue.
    const ClipPtr clip = Clip::make({.id = "c", .length = clipEnd, .paint = VideoPaint::make(video), .loop = true,
                                     .mediaDuration = 1s});
    const ScenePtr scene = sceneOf({QuadMapping::make({.id = "v",
                                                       .shape = Shape::quad({{0, 0}, {1, 0}, {1, 1}, {0, 1}}),
                                                       .paint = ColorPaint::make(0xFF0000FF),
                                                       .clips = {clip}})},
                                   transition);
    for (const Place& place : places) {
        for (const After& after : afters) {
            SCOPED_TRACE(::testing::Message() << place.name << ", " << after.what);
            ManualClock clock;
            RenderContext context{[](const QString&) -> std::optional<QString> { return std::nullopt; }};
            context.setClock(clock.function());
            const auto draw = place.make(context);
            const auto player = std::make_shared<NumberedPlayer>(video);
            const VideoPlayers players{{video, player}};

            // The pictures the draws took during the fade.
            std::vector<std::optional<int>> fading;
            for (Duration t{0}; t < clipEnd + 2 * transition; t += step) {
                clock.now = 1000 + t.count() / 1000;
                player->frame = t < clipEnd ? static_cast<int>(t / 40ms) : after.frame(t);
                std::vector<std::optional<int>> shown;
                for (const QImage& picture : draw(scene->resolveAt(t), players))
                    shown.push_back(player->numberOf(picture));
                if (t < clipEnd)
                    ASSERT_EQ(shown, std::vector<std::optional<int>>{player->frame}) << t.count() / 1000 << " ms";
                else if (t < clipEnd + transition)
                    fading.insert(fading.end(), shown.begin(), shown.end());
                else
                    EXPECT_TRUE(shown.empty()) << t.count() / 1000 << " ms";
            }
            // Picture 24, the clip's last, in each of the fade's draws.
            EXPECT_EQ(fading, std::vector<std::optional<int>>(transition / step, 24));
        }
    }
}

// The pool's player runs on its own clock, which the show's tick follows late (as it does on a
// busy machine): at the clip's last draws its video is past its end already. A clip that does not
// loop fades out on its video's last picture, never on the start of a next pass.
TEST(ClipFade, AVideoThatPlaysOnceFadesOutOnItsLastPicture) {
    struct Case {
        const char* what;
        bool loop;
        // The picture held in each of the fade's draws.
        int held;
    };
    const Case cases[] = {
        {"a clip that does not loop", false, 24},
        {"a looping clip: its video has started over", true, 0},
    };
    constexpr Duration lateBy = 30ms;
    for (const Place& place : places) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << place.name << ", " << c.what);
            ManualClock clock;
            RenderContext context{[](const QString&) -> std::optional<QString> { return std::nullopt; }};
            context.setClock(clock.function());
            const auto draw = place.make(context);
            std::shared_ptr<RunningPlayer> player;
            VideoPool pool(
                [&](const VideoSource&) {
                    player = std::make_shared<RunningPlayer>(1000, [&clock] { return clock.now * 1000; });
                    return player;
                },
                [&clock] { return clock.now; });
            // A one-second clip of a one-second video, then the layer's blue.
            const ClipPtr clip = Clip::make({.id = "c", .length = clipEnd, .paint = VideoPaint::make(video), .loop = c.loop,
                                             .mediaDuration = 1s});
            const ScenePtr scene = sceneOf({QuadMapping::make({.id = "v",
                                                               .shape = Shape::quad({{0, 0}, {1, 0}, {1, 1}, {0, 1}}),
                                                               .paint = ColorPaint::make(0xFF0000FF),
                                                               .clips = {clip}})},
                                           transition);
            const QStringList once = c.loop ? QStringList() : QStringList{video};
            std::vector<std::optional<int>> fading;
            for (Duration elapsed{0}; elapsed < clipEnd + lateBy + 2 * transition; elapsed += step) {
                clock.now = 1000 + elapsed.count() / 1000;
                const Duration t = std::max(Duration(0), elapsed - lateBy);
                // The state repeats the clip's start while it plays; once it is over the video runs free.
                if (clip->contains(t))
                    await(pool.sync(scene->resolveAt(t), true, {{video, 0}}, {{video, 1.0}}, {}, once));
                else
                    await(pool.sync(scene->resolveAt(t), true, {}, {}));
                ASSERT_TRUE(player);
                const std::vector<QImage> pictures = draw(scene->resolveAt(t), pool.players());
                if (t >= clipEnd && t < clipEnd + transition)
                    for (const QImage& picture : pictures) fading.push_back(player->numberOf(picture));
            }
            EXPECT_EQ(fading, std::vector<std::optional<int>>(transition / step, c.held));
        }
    }
}
