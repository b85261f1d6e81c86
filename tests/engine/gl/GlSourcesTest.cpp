// Videos and text pictures in GPU outputs.
#include "ClipMaker.h"
#include "GlTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

namespace brivon::testing {
namespace {

class GlSources : public GlRendererTest {
protected:
    // A clip of one colour per second in the media root's library; its layer over the whole output.
    std::string libraryClip(const QString& name, int seconds) {
        EXPECT_TRUE(QDir().mkpath(media.filePath("library")));
        ClipWriter::write(media.filePath("library/" + name), {.seconds = seconds});
        mediaRoot = media.path();
        return quadLayer("v", 0, 0, 1, 1, R"({"type": "video", "path": "library/)" + name.toStdString() + R"("})");
    }
    // Draws frames until the centre shows the colour.
    bool showsAtCentre(const QColor& colour) {
        return runUntil([&] { return pixelIs(draw(), 960, 540, colour, 40); });
    }
    // Draws frames until the centre shows the colour of one of these seconds of the clip: where a
    // playing video has got to depends on how busy the machine is.
    bool showsOneOfAtCentre(const std::vector<int>& seconds) {
        return runUntil([&] {
            const QImage frame = draw();
            for (const int second : seconds)
                if (pixelIs(frame, 960, 540, clipColour(second), 40)) return true;
            return false;
        });
    }
    QTemporaryDir media;
};

TEST_F(GlSources, AVideoShowsTheStatesPositionPausedAndAfterASeek) {
    const std::string video = libraryClip("clip.mp4", 6);
    const auto at = [&](int ms, bool playing) {
        return stateOf(video, R"("mode": "normal", "playing": )" + std::string(playing ? "true" : "false") +
                                  R"(, "videoPositions": {"library/clip.mp4": )" + std::to_string(ms) + "}");
    };
    renderer->setState(at(2500, false));
    EXPECT_TRUE(showsAtCentre(clipColour(2)));
    // Paused, it stays there.
    for (int i = 0; i < 20; ++i) draw();
    EXPECT_TRUE(pixelIs(draw(), 960, 540, clipColour(2), 40));

    renderer->setState(at(4500, false));
    EXPECT_TRUE(showsAtCentre(clipColour(4)));
    // Playing from 0.8 s, it reaches the next second by itself.
    renderer->setState(at(800, true));
    EXPECT_TRUE(showsOneOfAtCentre({0, 1}));
    EXPECT_TRUE(showsAtCentre(clipColour(1)));

    // Dropped sources come back on the next frames, at whatever second the playing has reached.
    renderer->setState("mediaReset");
    EXPECT_TRUE(showsOneOfAtCentre({1, 2, 3, 4, 5}));
}

// A renderer that sends a player there before it has read the length of the file.
TEST_F(GlSources, AVideoOpenedAtAPositionPastItsEndShowsWhereItsLoopPutsIt) {
    renderer->setState(stateOf(libraryClip("clip.mp4", 3),
                               R"("mode": "normal", "playing": false, "videoPositions": {"library/clip.mp4": 4500})"));
    EXPECT_TRUE(showsAtCentre(clipColour(1)));
}

TEST_F(GlSources, AVideoWithoutAPositionPlaysOnItsOwnEvenWhilePaused) {
    renderer->setState(stateOf(libraryClip("own.mp4", 3), R"("mode": "normal", "playing": false)"));
    EXPECT_TRUE(showsAtCentre(clipColour(0)));
    EXPECT_TRUE(showsAtCentre(clipColour(1)));
}

// The build renders the effect library's loops into the asset folder beside the tests.
TEST_F(GlSources, ABuiltInLoopPlaysFromTheAssetFolder) {
    renderer->setState(stateOf(quadLayer("fx", 0, 0, 1, 1, R"({"type": "asset_video", "asset": "assets/library/fogo.mp4"})"),
                               R"("mode": "normal", "playing": false)"));
    // The fire's foot is white hot at every moment of the loop.
    EXPECT_TRUE(runUntil([&] { return pixelIs(draw(), 960, 1070, QColor(255, 255, 214), 45); }));
    const QImage first = draw();
    EXPECT_TRUE(runUntil([&] { return draw() != first; })) << "the flames move";
}

TEST_F(GlSources, TextsKeepTheirPictureWhenTheOutputChangesSize) {
    std::vector<std::optional<QString>> asked;
    renderer->setTextProvider([&](const QString& key, const std::optional<QString>& known) -> std::optional<GlTextAnswer> {
        EXPECT_EQ(key, "text:t");
        asked.push_back(known);
        if (known == QStringLiteral("recipe")) return GlTextAnswer{QStringLiteral("recipe"), std::nullopt};
        QImage picture(1280, 720, QImage::Format_RGBA8888_Premultiplied);
        picture.fill(Qt::green);
        return GlTextAnswer{QStringLiteral("recipe"), picture};
    });
    const std::string text = quadLayer("t", 0, 0, 1, 1, R"({"type": "text", "text": "Hi", "argb": 4294967295})");
    renderer->setState(stateOf(text));
    EXPECT_TRUE(pixelIs(draw(), 960, 540, Qt::green));
    EXPECT_EQ(asked, std::vector<std::optional<QString>>{std::nullopt});

    // A new engine at another size: the host answers without a picture, and the text stays.
    renderer->setState(stateOf(text, R"("mode": "normal")", "[1280, 720]"));
    EXPECT_TRUE(pixelIs(draw(), 960, 540, Qt::green));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked.back(), QStringLiteral("recipe"));
    // Frames without a new state do not ask again.
    draw();
    EXPECT_EQ(asked.size(), 2u);
}

}  // namespace
}  // namespace brivon::testing
