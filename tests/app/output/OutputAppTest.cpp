/*
 * Starts the output window's engine from its entrypoint while the test plays the host on the
 * "app.brivon/output" channel: states go in as JSON text, and the outcome is read from replies,
 * grabbed pixels and the app's container and video pool. OutputEngine::start() has to run before
 * app() is used, and the tests that look at pixels call show() before frame(). A state that paints
 * the whole window in one colour lets a single pixel tell whether it was taken.
 */
#include "../platform/HostSide.h"
#include "../render/ClipMaker.h"
#include "../render/RenderTestSupport.h"
#include "../shell/MainEngine.h"

#include "l10n/L10n.h"
#include "media/MediaStoreNotifier.h"
#include "output/OutputApp.h"
#include "render/RenderContext.h"
#include "render/VideoPool.h"
#include "show/SharedVideoPool.h"
#include "settings/SettingsNotifier.h"

#include <QDir>
#include <QTest>

using namespace brivon;
using brivon::testing::HostMessageChannel;
using brivon::testing::layerOf;
using brivon::testing::runUntil;
using brivon::testing::sceneOf;

namespace {

// Gives the text form in which a state crosses the channel; encodeJson() yields bytes, read here
// as UTF-8.
QString stateText(const OutputStatePtr& state) {
    return QString::fromUtf8(encodeJson(state->toJson()));
}

// The quad runs from 0 to 1 on both axes and so fills the output at any window size. The colour
// 4294901760 is 0xFFFF0000, opaque red, which the pixel checks compare with Qt::red.
QString redScreen() {
    return stateText(OutputState::make({.scene = sceneOf({layerOf(
        R"({"id": "red", "shape": {"kind": "quad", "vertices": [[0,0],[1,0],[1,1],[0,1]]},
            "paint": {"type": "color", "argb": 4294901760}})")})}));
}

// An output window's engine started at "outputMain", the test playing the host.
class OutputEngine {
public:
    explicit OutputEngine(const QString& name = QStringLiteral("brivon-output-out-1"))
        : engine(name, appEntrypoints()) {}

    // The ASSERT macros return without a value, so start() and show() must stay void.
    void start() {
        engine.run(QString::fromLatin1(ui::outputEntrypoint));
        ASSERT_NE(app(), nullptr);
    }
    // At 320 by 180 the pixel (160, 90) read by the tests is the middle of the window and (2, 2)
    // lies close to a corner; another size here would move both.
    void show() {
        engine.surface()->resize(320, 180);
        engine.surface()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(engine.surface(), int(brivon::testing::hangBound.count())));
    }
    // Searches the surface's children at each call, so it gives null until the entrypoint has
    // built the app.
    OutputApp* app() const { return engine.surface()->findChild<OutputApp*>(); }
    QImage frame() const { return engine.surface()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); }

    // Declared before the channel, whose initialiser takes the messenger from it. Members are
    // destroyed in reverse order, so the channel goes while the engine still exists.
    ui::UiEngine engine;
    HostMessageChannel output{engine.hostMessenger(), QStringLiteral("app.brivon/output")};
};

}  // namespace

// Follows one window through its whole life on the channel: "ready", states, messages that are not
// states, "dispose", and a state that comes too late.
TEST(OutputMain, SaysReadyFirstThenDrawsEachStateUntilDisposed) {
    OutputEngine out;
    out.start();
    // "ready" arrives through the event loop, not by the time start() returns, hence the wait.
    ASSERT_TRUE(runUntil([&] { return !out.output.received.isEmpty(); }));
    EXPECT_EQ(out.output.received, QStringList{"ready"});
    out.show();
    EXPECT_TRUE(brivon::testing::pixelIs(out.frame(), 160, 90, Qt::black, 0));

    EXPECT_EQ(out.output.send(redScreen()), "");
    EXPECT_TRUE(brivon::testing::pixelIs(out.frame(), 160, 90, Qt::red));
    EXPECT_TRUE(brivon::testing::pixelIs(out.frame(), 2, 2, Qt::red));

    // Nothing that is not a state changes what is shown.
    EXPECT_EQ(out.output.send(QString()), "");
    // Text that does not parse, and JSON that is an array, give std::nullopt, while the null
    // message above is answered with an empty string. In all three cases the red picture stays.
    EXPECT_EQ(out.output.send(QStringLiteral("{not json")), std::nullopt);
    EXPECT_EQ(out.output.send(QStringLiteral("[1, 2]")), std::nullopt);
    EXPECT_TRUE(brivon::testing::pixelIs(out.frame(), 160, 90, Qt::red));

    EXPECT_EQ(out.output.send(QStringLiteral("dispose")), "disposed");
    EXPECT_TRUE(brivon::testing::pixelIs(out.frame(), 160, 90, Qt::black, 0));
    // After "dispose" a state still gets its empty reply but is not drawn: the centre stays black
    // and the app stays disposed.
    EXPECT_EQ(out.output.send(redScreen()), "");
    EXPECT_TRUE(out.app()->isDisposed());
    EXPECT_TRUE(brivon::testing::pixelIs(out.frame(), 160, 90, Qt::black, 0));
    EXPECT_EQ(out.output.received, QStringList{"ready"});
}

// The state asks for full volume on both clips, so a player at 0.0 shows that the output overrides
// the volume it is sent.
TEST(OutputMain, PlaysEveryVideoMuted) {
    const QDir library(documentsFolder() + QStringLiteral("/library"));
    library.mkpath(QStringLiteral("."));
    // The clips need a sound track, or there would be nothing to mute. They are written under
    // documentsFolder(), and the state names them relative to it, as "library/a.mkv".
    brivon::testing::ClipWriter::write(library.filePath("a.mkv"), {.seconds = 2, .audio = true});
    brivon::testing::ClipWriter::write(library.filePath("b.mkv"), {.seconds = 2, .audio = true});
    const auto video = [](const char* id, const char* path) {
        return layerOf(std::string(R"({"id": ")") + id +
                       R"(", "shape": {"kind": "quad", "vertices": [[0,0],[1,0],[1,1],[0,1]]},
                           "paint": {"type": "video", "path": ")" + path + R"("}})");
    };
    OrderedMap<double> volumes{{"library/a.mkv", 1.0}, {"library/b.mkv", 1.0}};
    const OutputStatePtr state = OutputState::make({.scene = sceneOf({video("a", "library/a.mkv"), video("b", "library/b.mkv")}),
                                                    .playing = true,
                                                    .videoPositions = {{"library/a.mkv", 0}, {"library/b.mkv", 0}},
                                                    .videoVolumes = volumes});

    OutputEngine out;
    out.start();
    EXPECT_EQ(out.output.send(stateText(state)), "");
    const VideoPool& pool = out.app()->videoPool();
    // Volumes are compared only once both players exist, are initialised and play; an empty pool
    // would pass the loop below without checking anything.
    ASSERT_TRUE(runUntil([&] {
        if (pool.players().size() != 2) return false;
        for (const VideoPlayerPtr& player : pool.players())
            if (!player->value().initialised || !player->value().playing) return false;
        return true;
    }));
    for (const VideoPlayerPtr& player : pool.players()) EXPECT_EQ(player->value().volume, 0.0);

    EXPECT_EQ(out.output.send(QStringLiteral("dispose")), "disposed");
    // Disposing empties the pool but leaves the app object in place, so the reference taken above
    // can still be read.
    EXPECT_TRUE(pool.players().isEmpty());
}

// Runs a main engine and two output engines side by side and compares what their containers hold.
TEST(OutputMain, EnginesInOneProcessShareNothing) {
    brivon::testing::MainEngine main(QStringLiteral("it"));
    main.start();
    OutputEngine first(QStringLiteral("brivon-output-out-1"));
    OutputEngine second(QStringLiteral("brivon-output-out-2"));
    first.start();
    second.start();
    state::Container& a = first.app()->container();
    state::Container& b = second.app()->container();
    state::Container& m = main.container();

    // Waits until the main engine has turned Italian; only then does English in the two outputs
    // show that the language did not spread.
    ASSERT_TRUE(runUntil([&] { return m.read(l10nProvider)->language() == Language::it; }));
    EXPECT_EQ(a.read(l10nProvider)->language(), Language::en);
    EXPECT_EQ(b.read(l10nProvider)->language(), Language::en);

    // A set keeps each address once, so three separate stores give size 3, while two engines
    // sharing one would give 2. The render contexts below are counted the same way.
    const std::set<const void*> stores{m.read(mediaStoreProvider).get(), a.read(mediaStoreProvider).get(),
                                       b.read(mediaStoreProvider).get()};
    EXPECT_EQ(stores.size(), 3u);
    // The stores are separate objects over the same folder, so an output finds the media the main
    // engine uses.
    EXPECT_EQ(a.read(mediaStoreProvider)->root(), m.read(mediaStoreProvider)->root());
    const std::set<const void*> contexts{m.read(renderContextProvider).get(), a.read(renderContextProvider).get(),
                                         b.read(renderContextProvider).get()};
    EXPECT_EQ(contexts.size(), 3u);
    EXPECT_NE(&first.app()->videoPool(), &second.app()->videoPool());
    EXPECT_NE(static_cast<const void*>(&first.app()->videoPool()), m.read(videoPoolProvider).get());

    // A state for one output reaches that output only.
    first.show();
    second.show();
    EXPECT_EQ(first.output.send(redScreen()), "");
    EXPECT_TRUE(brivon::testing::pixelIs(first.frame(), 160, 90, Qt::red));
    EXPECT_TRUE(brivon::testing::pixelIs(second.frame(), 160, 90, Qt::black, 0));
}
