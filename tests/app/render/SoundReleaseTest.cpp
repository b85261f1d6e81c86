// Sounds that a state build lets go of, under the test's PulseAudio server, whose sinks run the
// event loop when deleted: a click queued meanwhile is handled after the build, never inside it.
#include "ClipMaker.h"
#include "RenderTestSupport.h"
#include "TestSupport.h"

#include "audio/AudioEngine.h"
#include "media/MediaStore.h"
#include "model/AudioClip.h"
#include "model/AudioTrack.h"
#include "render/VideoPool.h"
#include "state/Container.h"
#include "state/Notifier.h"
#include "state/Provider.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QDir>
#include <QEventLoop>
#include <QMediaDevices>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

using namespace brivon;
using namespace std::chrono_literals;
using brivon::testing::await;
using brivon::testing::hangBound;
using brivon::testing::layerOf;
using brivon::testing::runUntil;
using brivon::testing::sceneOf;

namespace {

const state::StateProvider<bool> heard{"heard", true};
const state::StateProvider<int> clicks{"clicks", 0};
// Keeps a sound in step with `heard`; each case gives its own build.
const state::Provider<bool> soundSync{"soundSync", [](state::Ref&) { return true; }};

// A click reads the holder being synchronised and counts itself, as a screen's click does.
class ClickTarget : public QWidget {
public:
    explicit ClickTarget(state::Container& container) : container_(container) {}
    std::vector<std::string> errors;

protected:
    void mousePressEvent(QMouseEvent*) override {
        try {
            static_cast<void>(container_.read(soundSync));
            container_.notifier(clicks).set(container_.read(clicks) + 1);
        } catch (const std::exception& error) {
            errors.push_back(error.what());
        }
    }

private:
    state::Container& container_;
};

// Streams that clients play on the test's sound server (its own loopbacks left out).
int playingStreams() {
    QProcess pactl;
    pactl.start("pactl", {"list", "short", "sink-inputs"});
    if (!pactl.waitForFinished()) return -1;
    return static_cast<int>(QString::fromUtf8(pactl.readAllStandardOutput()).count(QStringLiteral("protocol-native")));
}

// Runs `action` from a timer of a running event loop, as the transport's ticks run, and the loop
// on until `done` holds.
bool runFromEventLoop(const std::function<void()>& action, const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer::singleShot(0, &loop, action);
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    check.start(5);
    QTimer::singleShot(hangBound, &loop, [&] { loop.exit(1); });
    return loop.exec() == 0;
}

class SoundRelease : public ::testing::Test {
protected:
    SoundRelease() {
        QDir().mkpath(root() + "/library");
        brivon::testing::ClipWriter::write(root() + "/library/tone.mkv", {.seconds = 6, .audio = true});
    }

    QString root() const { return dir.filePath("documents"); }

    // Its own pool, timeline audio and container: `step` runs inside the build of soundSync with
    // the value of `heard`, and gives what to wait for.
    struct Run {
        using Step = std::function<QFuture<void>(Run&, bool heard)>;

        Run(const std::shared_ptr<const MediaStore>& store, Step step)
            : pool(ffmpegPlayers([store](const QString& path) { return store->resolve(path); })),
              engine({.mediaStore = [store] { return store; }}),
              container({soundSync.overrideWith([this, step](state::Ref& ref) {
                  done = step(*this, ref.watch(heard));
                  return true;
              })}),
              target(container) {}

        VideoPool pool;
        AudioEngine engine;
        QFuture<void> done;
        state::Container container;
        ClickTarget target;
    };

    QTemporaryDir dir;
    std::shared_ptr<const MediaStore> store = std::make_shared<const MediaStore>(root());
};

ScenePtr videoScene() {
    return sceneOf({layerOf(R"({"id": "v", "shape": {"kind": "quad", "vertices": [[0,0],[1,0],[1,1],[0,1]]},
                               "paint": {"type": "video", "path": "library/tone.mkv"}})")});
}

ScenePtr audioScene() {
    const AudioClipPtr clip = AudioClip::make({.id = "ac-1", .start = 0s, .length = 6s, .path = "library/tone.mkv"});
    std::vector<AudioTrackPtr> tracks{AudioTrack::make({.id = "trilha-1", .name = "Trilha", .clips = {clip}})};
    return Scene::defaultScene()->copyWith({.audioTracks = std::move(tracks)});
}

}  // namespace

TEST_F(SoundRelease, AClickQueuedWhileABuildLetsGoOfASoundIsHandledAfterIt) {
    ASSERT_FALSE(QMediaDevices::defaultAudioOutput().isNull()) << "the test's audio server is not running";
    const QString video = QStringLiteral("library/tone.mkv");
    struct Case {
        const char* what;
        Run::Step step;
    };
    const Case cases[] = {
        {"a video's volume goes to 0",
         [&](Run& run, bool on) {
             return run.pool.sync(videoScene(), true, {}, {}, {{video, on ? 1.0 : 0.0}});
         }},
        {"a video with sound leaves the scene",
         [&](Run& run, bool on) {
             return run.pool.sync(on ? videoScene() : sceneOf({}), true, {}, {}, {{video, 1.0}});
         }},
        {"the timeline's audio clip pauses",
         [](Run& run, bool on) { return run.engine.sync(audioScene(), 1s, on); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sinks that earlier tests left to the event loop go first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(runUntil([] { return playingStreams() == 0; }));
        Run run(store, c.step);
        const state::Subscription kept = run.container.listen(soundSync, [](bool) {});
        await(run.done);
        ASSERT_TRUE(runUntil([] { return playingStreams() == 1; })) << "the sound did not start";
        run.target.show();

        const auto sinksLeft = [] { return qApp->findChildren<QAudioSink*>().size(); };
        const bool settled = runFromEventLoop(
            [&] {
                QCoreApplication::postEvent(&run.target, new QMouseEvent(QEvent::MouseButtonPress, QPointF(2, 2),
                                                                         QPointF(2, 2), Qt::LeftButton,
                                                                         Qt::LeftButton, Qt::NoModifier));
                run.container.notifier(heard).set(false);
            },
            [&] { return (run.container.read(clicks) == 1 || !run.target.errors.empty()) && sinksLeft() == 0; });
        EXPECT_TRUE(settled) << sinksLeft() << " sink(s) never deleted";
        EXPECT_EQ(run.container.read(clicks), 1);
        EXPECT_EQ(run.target.errors, std::vector<std::string>{});
        EXPECT_TRUE(runUntil([] { return playingStreams() == 0; }));
        await(run.done);
    }
}
