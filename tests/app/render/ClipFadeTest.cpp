// A video clip that ends cross-fades into what follows over the scene's transition, while its
// player runs on past the clip: it loops at its own end, or it is sought for its next clip. The
// video fading out shows the last picture it showed, drawn as the canvas draws a scene and as an
// output view (app-drawn outputs, a station's render screen) draws an output state.
#include "HeldPool.h"
#include "RenderTestSupport.h"
#include "TestPlayers.h"
#include "TestSupport.h"

#include "model/Clip.h"
#include "model/QuadMapping.h"
#include "model/Shape.h"
#include "render/OutputRenderer.h"
#include "render/SceneRenderer.h"
#include "render/VideoPool.h"

#include <QTemporaryDir>

#include <functional>
#include <vector>

using namespace brivon;
using namespace std::chrono_literals;
using brivon::testing::await;
using brivon::testing::HeldPool;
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

// The pictures of a scene's drawing with their levels, bottom layer first.
std::vector<DesignPiece> piecesOf(const SceneDrawing& drawing) {
    std::vector<DesignPiece> pieces;
    for (const LayerDrawing& layer : drawing.layers)
        for (const DesignPiece& piece : layer.pieces)
            if (!piece.image.isNull()) pieces.push_back(piece);
    return pieces;
}

using Draw = std::function<std::vector<DesignPiece>(const ScenePtr&, const VideoPlayers&)>;

// Where the fade is drawn: a fresh renderer of that kind, drawing the scene at each call.
struct Place {
    const char* name;
    std::function<Draw(RenderContext&)> make;
};

const Place places[] = {
    {"canvas",
     [](RenderContext& context) -> Draw {
         return [renderer = std::make_shared<SceneRenderer>(context)](const ScenePtr& scene, const VideoPlayers& players) {
             return piecesOf(renderer->prepare(area, *scene, players, false, 1));
         };
     }},
    {"output view",
     [](RenderContext& context) -> Draw {
         return [renderer = std::make_shared<OutputRenderer>(context)](const ScenePtr& scene, const VideoPlayers& players) {
             const OutputDrawing drawing = renderer->prepare(
                 area, OutputState::make({.scene = scene, .playing = true}), players, std::nullopt, 1);
             std::vector<DesignPiece> pieces;
             for (const OutputDrawing::Child& child : drawing.children)
                 if (child.scene)
                     for (DesignPiece& piece : piecesOf(*child.scene)) pieces.push_back(std::move(piece));
             return pieces;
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

// One full-frame blue layer playing `clips`, with the scene's transition.
ScenePtr blueLayerOf(std::vector<ClipPtr> clips, Duration transition) {
    return sceneOf({QuadMapping::make({.id = "v",
                                       .shape = Shape::quad({{0, 0}, {1, 0}, {1, 1}, {0, 1}}),
                                       .paint = ColorPaint::make(0xFF0000FF),
                                       .clips = std::move(clips)})},
                   transition);
}

}  // namespace

TEST(ClipFade, AVideoFadingOutHoldsTheLastPictureItShowed) {
    // A one-second clip of a one-second video, then the layer's blue.
    const ClipPtr clip = Clip::make({.id = "c", .length = clipEnd, .paint = VideoPaint::make(video), .loop = true,
                                     .mediaDuration = 1s});
    const ScenePtr scene = blueLayerOf({clip}, transition);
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
                for (const DesignPiece& piece : draw(scene->resolveAt(t), players))
                    shown.push_back(player->numberOf(piece.image));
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

// A video clip, then an image clip whose file loads on threads the test holds, cut or faded to;
// meanwhile the video's player is sought for its next start. Until the picture is there the layer
// shows the video's last picture as it was; then the fade goes on from where it stood.
TEST(ClipFade, AWaitingLayerKeepsTheLastPictureItShowedUntilItsNewOneHasLoaded) {
    QTemporaryDir media;
    QImage blue(64, 36, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(media.filePath("blue.png")));
    const ClipPtr videoClip =
        Clip::make({.id = "c", .length = clipEnd, .paint = VideoPaint::make(video), .mediaDuration = 1s});
    const ClipPtr imageClip =
        Clip::make({.id = "i", .start = clipEnd, .length = 1s, .paint = ImagePaint::make(QStringLiteral("blue.png"))});
    const auto isBlue = [](const DesignPiece& piece) { return piece.image.pixelColor(0, 0) == QColor(Qt::blue); };

    for (const Duration fade : {Duration(0), transition}) {
        const ScenePtr scene = blueLayerOf({videoClip, imageClip}, fade);
        for (const Place& place : places) {
            SCOPED_TRACE(::testing::Message() << place.name << ", transition " << fade.count() / 1000 << " ms");
            ManualClock clock;
            QThreadPool loads;
            RenderContext context{[&media](const QString& path) -> std::optional<QString> { return media.filePath(path); }};
            context.setClock(clock.function());
            context.images().setLoadPool(&loads);
            const auto draw = place.make(context);
            const auto player = std::make_shared<NumberedPlayer>(video);
            const VideoPlayers players{{video, player}};
            Duration t{0};
            const auto drawAt = [&](Duration at) {
                t = at;
                clock.now = 1000 + t.count() / 1000;
                return draw(scene->resolveAt(t), players);
            };
            for (; t < clipEnd; t += step) {
                player->frame = static_cast<int>(t / 40ms);
                drawAt(t);
            }
            {
                const HeldPool held(loads);
                player->frame = 0;
                for (Duration at = clipEnd; at < clipEnd + 2 * transition; at += step) {
                    const std::vector<DesignPiece> shown = drawAt(at);
                    ASSERT_EQ(shown.size(), 1u) << at.count() / 1000 << " ms";
                    EXPECT_EQ(player->numberOf(shown[0].image), 24) << at.count() / 1000 << " ms";
                    EXPECT_EQ(shown[0].opacity, 1.0) << at.count() / 1000 << " ms";
                }
            }
            ASSERT_TRUE(brivon::testing::runUntil([&] { return !context.images().isLoading(); }));
            const Duration loadedAt = t;
            // The repaint that a finished load asks for.
            drawAt(loadedAt);
            if (fade > Duration(0)) {
                // The fade starts once the picture is there.
                const std::vector<DesignPiece> halfway = drawAt(loadedAt + fade / 2);
                ASSERT_EQ(halfway.size(), 2u);
                EXPECT_EQ(player->numberOf(halfway[0].image), 24);
                EXPECT_NEAR(halfway[0].opacity, 0.5, 0.01);
                EXPECT_TRUE(isBlue(halfway[1]));
                EXPECT_NEAR(halfway[1].opacity, 0.5, 0.01);
            }
            const std::vector<DesignPiece> settled = drawAt(loadedAt + fade);
            ASSERT_EQ(settled.size(), 1u);
            EXPECT_TRUE(isBlue(settled[0]));
            EXPECT_EQ(settled[0].opacity, 1.0);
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
            const ScenePtr scene = blueLayerOf({clip}, transition);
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
                const std::vector<DesignPiece> pieces = draw(scene->resolveAt(t), pool.players());
                if (t >= clipEnd && t < clipEnd + transition)
                    for (const DesignPiece& piece : pieces) fading.push_back(player->numberOf(piece.image));
            }
            EXPECT_EQ(fading, std::vector<std::optional<int>>(transition / step, c.held));
        }
    }
}
