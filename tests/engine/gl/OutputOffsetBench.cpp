// How far a GPU output's video is from the playhead: a numbered video played by the editor's
// transport, its output states handed to the GPU renderer as the scene synchronisation sends them
// (only when their text changes), and every frame of the renderer's drawFrame read back at 60 Hz
// and its picture's number compared with the frame the playhead is at. Prints one row per case:
// the median and 90th percentile offset in frames (positive: the output is late) and the frames
// drawn without the video while the playhead is inside its clip, and the longest time one picture
// stayed while the playhead moved. A video that loops inside its clip gets a second row for the
// frames within half a second after each of its wraps. Not part of ctest; run under Xvfb.
#include "ClipMaker.h"
#include "GlTarget.h"

#include "show/DerivedScenes.h"
#include "show/EditorClock.h"
#include "show/PlaybackNotifier.h"
#include "show/SceneNotifier.h"
#include "model/Json.h"
#include "model/OutputState.h"
#include "state/Container.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <string>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;

namespace {

constexpr int fps = 25;
const QSize outputSize(640, 360);
const QString videoKey = QStringLiteral("library/numbered.mp4");
// Five seconds of the same numbering, for a video that loops inside a longer clip.
const QString shortVideoKey = QStringLiteral("library/numbered-5s.mp4");

// The number a frame shows, read from its bars; none when it shows no numbered picture.
std::optional<int> numberShown(const QImage& frame) {
    int number = 0;
    for (int bit = 0; bit < numberBits; ++bit) {
        const QColor c = frame.pixelColor((2 * bit + 1) * frame.width() / (2 * numberBits), frame.height() / 2);
        if (std::abs(c.red() - c.green()) > 40 || std::abs(c.green() - c.blue()) > 40) return std::nullopt;
        if (c.green() >= 190)
            number = number * 2 + 1;
        else if (c.green() <= 70)
            number = number * 2;
        else
            return std::nullopt;
    }
    return number;
}

// Frames from the picture shown to the one expected; for a video that loops inside its clip, the
// nearer way round its pass (the first picture shown for the last is one frame early, not 124 late).
int offsetOf(int difference, const Clip& clip) {
    if (!clip.loop || !clip.mediaDuration) return difference;
    const auto pass = static_cast<int>((*clip.mediaDuration - clip.trimStart).count() * fps / 1'000'000);
    if (pass <= 0) return difference;
    return ((difference % pass) + pass + pass / 2) % pass - pass / 2;
}

struct Figures {
    std::vector<int> offsets;
    int emptyFrames = 0;
    int frames = 0;
    // Microseconds one picture stayed on screen while the playhead moved, at most.
    qint64 longestHoldUs = 0;
};

// One case: a scene of a red backdrop and the numbered video's layer, played by the transport.
class Show {
public:
    Show(const QString& mediaRoot, ScenePtr scene) : target_(outputSize) {
        renderer_ = std::make_unique<GlOutputRenderer>([mediaRoot] { return mediaRoot; });
        target_.makeCurrent();
        ready_ = target_.isValid() && renderer_->initGl(target_.context());
        container_.notifier(sceneProvider).load(std::move(scene));
        watch_ = container_.listen(playbackProvider, [this](const PlaybackState& state) {
            lastTime_ = state.time;
            lastAt_ = clock()->now();
            playing_ = state.playing;
        }, true);
    }
    ~Show() {
        target_.makeCurrent();
        renderer_->releaseGl();
        renderer_.reset();
    }
    bool ready() const { return ready_; }
    PlaybackNotifier& playback() { return container_.notifier(playbackProvider); }

    // Frames at 60 Hz for `time`; `event` runs once at `eventAt` from the start.
    // `wraps` gets the frames within 0.5 s after the clip's video started a new pass, when given.
    void run(Duration time, Figures& figures, const ClipPtr& clip, std::optional<Duration> eventAt = std::nullopt,
             std::function<void()> event = {}, Figures* wraps = nullptr) {
        QElapsedTimer elapsed;
        elapsed.start();
        long long frame = 0;
        // The number on screen, -1 for none: a plain int, as GCC 12 takes an optional's guarded read
        // for one of uninitialised storage.
        int held = -1;
        qint64 heldSinceUs = 0;
        while (elapsed.nsecsElapsed() / 1000 < time.count()) {
            QCoreApplication::processEvents();
            if (event && eventAt && elapsed.nsecsElapsed() / 1000 >= eventAt->count()) {
                event();
                event = {};
                QCoreApplication::processEvents();
            }
            send();
            target_.makeCurrent();
            renderer_->drawFrame(0, target_.fbo(), outputSize);
            const QImage picture = target_.read();
            const Duration playhead = playing_ ? lastTime_ + (clock()->now() - lastAt_) : lastTime_;
            if (clip->contains(playhead)) {
                const Duration media = clip->mediaPositionAt(playhead);
                const auto expected = static_cast<int>(media.count() * fps / 1'000'000);
                const std::optional<int> shown = numberShown(picture);
                const qint64 nowUs = elapsed.nsecsElapsed() / 1000;
                if (shown.value_or(-1) != held || !playing_) {
                    held = shown.value_or(-1);
                    heldSinceUs = nowUs;
                }
                const bool afterWrap = wraps && playhead - clip->start >= clip->mediaDuration.value_or(Duration(0)) &&
                                       media - clip->trimStart < 500ms;
                for (Figures* counted : {&figures, afterWrap ? wraps : nullptr}) {
                    if (!counted) continue;
                    ++counted->frames;
                    if (shown)
                        counted->offsets.push_back(offsetOf(expected - *shown, *clip));
                    else
                        ++counted->emptyFrames;
                    if (shown) counted->longestHoldUs = std::max(counted->longestHoldUs, nowUs - heldSinceUs);
                }
            } else {
                held = -1;
            }
            ++frame;
            const qint64 nextUs = frame * 1'000'000 / 60;
            const qint64 waitUs = nextUs - elapsed.nsecsElapsed() / 1000;
            if (waitUs > 0) QThread::usleep(static_cast<unsigned long>(waitUs));
        }
    }

private:
    std::shared_ptr<EditorClock> clock() { return container_.read(editorClockProvider); }
    // As the scene synchronisation does: a state goes out only when its text changed.
    void send() {
        const QString text = QString::fromUtf8(encodeJson(container_.read(outputStateProvider)->toJson()));
        if (text == sent_) return;
        sent_ = text;
        renderer_->setState(text);
    }

    GlTarget target_;
    std::unique_ptr<GlOutputRenderer> renderer_;
    bool ready_ = false;
    state::Container container_;
    state::Subscription watch_;
    QString sent_;
    Duration lastTime_{0};
    Duration lastAt_{0};
    bool playing_ = false;
};

QuadMappingPtr layer(const QString& id, PaintSourcePtr paint, std::vector<ClipPtr> clips = {}) {
    const std::vector<QPointF> whole{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    return QuadMapping::make({.id = id, .shape = Shape::quad(whole), .paint = std::move(paint), .clips = std::move(clips),
                              .outputId = QStringLiteral("out-1")});
}

ClipPtr videoClip(Duration start, Duration length, bool loops) {
    return Clip::make({.id = QStringLiteral("video"), .start = start, .length = length,
                       .paint = VideoPaint::make(loops ? shortVideoKey : videoKey), .loop = loops,
                       .mediaDuration = loops ? 5s : 20s});
}

ScenePtr sceneOf(const ClipPtr& video, std::optional<Duration> timelineLength = std::nullopt,
                 std::vector<MarkerPtr> markers = {}) {
    std::vector<ClipPtr> backdrop;
    // A red clip under the video sets how long the timeline is.
    if (timelineLength)
        backdrop.push_back(Clip::make(
            {.id = QStringLiteral("red"), .length = *timelineLength, .paint = ColorPaint::make(0xFFFF0000)}));
    return Scene::defaultScene()->copyWith(
        {.mappings = std::vector<QuadMappingPtr>{layer(QStringLiteral("backdrop"), ColorPaint::make(0xFFFF0000), backdrop),
                                                 layer(QStringLiteral("video"), ColorPaint::make(0xFFFF0000), {video})},
         .markers = std::move(markers)});
}

void report(const char* name, Figures figures) {
    std::sort(figures.offsets.begin(), figures.offsets.end());
    const auto at = [&](double share) {
        return figures.offsets.empty() ? 0
                                       : figures.offsets[std::min(figures.offsets.size() - 1,
                                                                  static_cast<std::size_t>(share * figures.offsets.size()))];
    };
    std::printf("| %s | %d | %d | %d | %d | %d | %lld |\n", name, figures.frames, at(0.5), at(0.9),
                figures.offsets.empty() ? 0 : std::max(std::abs(figures.offsets.front()), std::abs(figures.offsets.back())),
                figures.emptyFrames, figures.longestHoldUs / 1000);
    std::fflush(stdout);
}

// The playhead sent to `to` once `at` has passed in a stretch.
struct Seek {
    Duration at;
    Duration to;
};

// Play measured for `length`.
struct Stretch {
    Duration length;
    std::optional<Seek> seek;
};

// A clip of the numbered video, on a timeline as long as its red backdrop's clip when there is
// one, paused at `from` and then played through its stretches.
struct Case {
    const char* name;
    Duration clipStart;
    Duration clipLength;
    std::optional<Duration> timelineLength;
    Duration from;
    std::vector<Stretch> stretches;
    // The 5 s video, looping inside the clip.
    bool loops = false;
};

const Case cases[] = {
    // Ten seconds of steady play from the middle of a step.
    {"steady play, 10 s", 0s, 20s, std::nullopt, 3230ms, {{10s}}},
    // The timeline wraps: a 5 s clip on a 6 s looping timeline, played across two wraps.
    {"loop wrap (2 wraps)", 0s, 5s, 6s, 3s, {{11s}}},
    // Cue jumps back to the clip's start: once from inside the clip, once after it ended.
    {"cue jumps (2)", 1s, 5s, 10s, 3s, {{2s, Seek{1500ms, 1s}}, {7s, Seek{5800ms, 1s}}}},
    // A 5 s video looping inside a 10.5 s clip, on a 12 s looping timeline: the video wraps at 5 s
    // and 10 s, the timeline at 12 s.
    {"video looping in its clip", 0s, 10500ms, 12s, 0s, {{14s}}, true},
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir media;
    QDir().mkpath(media.filePath(QStringLiteral("library")));
    ClipWriter::write(media.filePath(videoKey), {.seconds = 20, .fps = fps, .width = 320, .height = 180, .numbered = true});
    ClipWriter::write(media.filePath(shortVideoKey), {.seconds = 5, .fps = fps, .width = 320, .height = 180, .numbered = true});
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    // Only the cases whose name holds this text, when given.
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();

    std::printf("| Case | frames in the clip | median offset | 90th percentile | largest | frames without the video |"
                " longest hold (ms) |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (int r = 0; r < repeats; ++r) {
        for (const Case& c : cases) {
            if (!only.isEmpty() && !QString::fromUtf8(c.name).contains(only)) continue;
            const ClipPtr clip = videoClip(c.clipStart, c.clipLength, c.loops);
            Show show(media.path(), sceneOf(clip, c.timelineLength));
            if (!show.ready()) return std::fprintf(stderr, "no OpenGL 3.3 core context\n"), 1;
            show.playback().seek(c.from);
            // A second paused before the play starts, not counted.
            Figures figures;
            show.run(1s, figures, clip);
            figures = {};
            Figures wraps;
            show.playback().play();
            for (const Stretch& stretch : c.stretches) {
                if (stretch.seek)
                    show.run(stretch.length, figures, clip, stretch.seek->at, [&] { show.playback().seek(stretch.seek->to); });
                else
                    show.run(stretch.length, figures, clip, std::nullopt, {}, c.loops ? &wraps : nullptr);
            }
            report(c.name, figures);
            if (c.loops) report((std::string(c.name) + ", 0.5 s after its wraps").c_str(), wraps);
        }
    }
    return 0;
}
