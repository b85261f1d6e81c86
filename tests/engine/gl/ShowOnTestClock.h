#pragma once

// The editor's show on a clock the test drives, as the outputs take it: the canvas's video pool
// (steered by the scene synchronisation), a pool steered from the states as received (as output
// windows drawn by the app and stations steer theirs) and the GPU output renderer, each with
// players of its own that the test makes.
#include "../../app/editor/DisplayChannelFixture.h"
#include "GlTestSupport.h"

#include "model/OutputState.h"
#include "render/VideoPool.h"
#include "show/DerivedScenes.h"
#include "show/SceneSync.h"
#include "show/SharedVideoPool.h"

#include <QDir>

namespace brivon::testing {

class ShowOnTestClock : public GlRendererTest {
protected:
    enum class Renderer { canvas, received, gpu };

    explicit ShowOnTestClock(QSize size) : GlRendererTest(size) {}

    // A player of the video of `key` for one renderer, on `clock`.
    virtual VideoPlayerPtr playerFor(const QString& key, Renderer renderer) = 0;

    void SetUp() override {
        GlRendererTest::SetUp();
        mediaRoot = root.path();
        QDir().mkpath(root.filePath(QStringLiteral("library")));
        renderer->setClock([clock = clock] { return clock->now().count(); });
        renderer->setVideoPlayers([this](const QString& file) {
            return playerFor(QDir(root.path()).relativeFilePath(file), Renderer::gpu);
        });
        sync = container.listen(sceneSyncProvider, [](bool) {});
    }

    PlaybackNotifier& playback() { return container.notifier(playbackProvider); }

    // Hands every state the display channel got since the last call to the GPU renderer and to
    // the pool of the received states, as the host's GPU sink and an output window take them.
    void deliver() {
        drainEvents();
        const std::vector<ui::MethodCall> calls = display.callsOf(QStringLiteral("setScene"));
        for (; delivered < calls.size(); ++delivered) {
            const QString text = *calls[delivered].arguments.value("json").asString();
            renderer->setState(text);
            received = OutputState::fromJson(decodeJson(text.toUtf8()), *english);
            static_cast<void>(receivedPool.sync(received->scene, received->playing, toHash(received->videoPositions),
                                                toHash(received->videoSpeeds), {}, received->videosPlayedOnce,
                                                toHash(received->videoSeamCues)));
        }
        drainEvents();
    }

    QTemporaryDir root;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<VideoPool> canvasPool = std::make_shared<VideoPool>(
        [this](const VideoSource& source) { return playerFor(source.key, Renderer::canvas); },
        [this] { return clock->now().count() / 1000; });
    VideoPool receivedPool{[this](const VideoSource& source) { return playerFor(source.key, Renderer::received); },
                           [this] { return clock->now().count() / 1000; }};
    // The last state received.
    OutputStatePtr received;
    ui::UiEngine engine{QStringLiteral("main"), {}};
    HostMethodChannel display{engine.hostMessenger(), QStringLiteral("app.brivon/display")};
    state::Container container{{hostMessengerProvider.overrideWithValue(engine.appMessenger()),
                                mediaRootProvider.overrideWithValue(root.path()),
                                editorClockProvider.overrideWithValue(clock),
                                videoPoolProvider.overrideWithValue(canvasPool)}};
    const std::shared_ptr<const AppLocalizations> english = lookupAppLocalizations(QStringLiteral("en"));
    state::Subscription sync;
    std::size_t delivered = 0;
};

}  // namespace brivon::testing
