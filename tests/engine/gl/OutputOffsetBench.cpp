// How far the pictures of a GPU output window and of the canvas are from the playhead: a numbered
// video played by the editor's transport, its output states handed to the GPU renderer and to a
// video pool as the scene synchronisation hands them (only when their text changes), and 60 times a
// second the renderer's frame read back and the pool's player's picture taken, as the canvas draws
// it, and each picture's number compared with the frame the playhead is at. Prints one row per
// case and renderer: the median and 90th percentile offset in frames (positive: late), the largest,
// the frames drawn without the video while the playhead is inside its clip, the longest time one
// picture stayed while the playhead moved and the longest span of wrong pictures (more than two
// frames off, or none). A video that loops inside its clip gets a row for the frames within half a
// second after each of its wraps, a looping timeline one for those after each of its wraps. Not
// part of ctest; run under Xvfb.
#include "ClipMaker.h"
#include "GlTarget.h"

#include "show/DerivedScenes.h"
#include "show/EditorClock.h"
#include "show/PlaybackNotifier.h"
#include "show/SceneNotifier.h"
#include "model/Json.h"
#include "model/OutputState.h"
#include "render/VideoPool.h"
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

// A picture further than this from the one expected is a wrong one.
constexpr int wrongFrames = 2;

struct Figures {
    std::vector<int> offsets;
    int emptyFrames = 0;
    int frames = 0;
    // Microseconds one picture stayed on screen while the playhead moved, at most.
    qint64 longestHoldUs = 0;
    // Microseconds of wrong pictures in a row, at most.
    qint64 longestWrongUs = 0;
};

// What one renderer showed over a case.
struct Watch {
    Figures all;
    // Frames within 0.5 s after the video's own wraps inside its clip.
    Figures videoWraps;
    // Frames within 0.5 s after the timeline's wraps.
    Figures timelineWraps;
    // The number on screen, -1 for none: a plain int, as GCC 12 takes an optional's guarded read
    // for one of uninitialised storage.
    int held = -1;
    qint64 heldSinceUs = 0;
    // Since when the pictures have been wrong, -1 while they are right.
    qint64 wrongSinceUs = -1;

    void count(std::optional<int> shown, int expected, const Clip& clip, bool playing, qint64 nowUs,
               std::initializer_list<Figures*> into) {
        if (shown.value_or(-1) != held || !playing) {
            held = shown.value_or(-1);
            heldSinceUs = nowUs;
        }
        const std::optional<int> offset = shown ? std::optional(offsetOf(expected - *shown, clip)) : std::nullopt;
        const bool wrong = !offset || std::abs(*offset) > wrongFrames;
        if (wrong && wrongSinceUs < 0) wrongSinceUs = nowUs;
        if (!wrong) wrongSinceUs = -1;
        for (Figures* counted : into) {
            if (!counted) continue;
            ++counted->frames;
            if (offset)
                counted->offsets.push_back(*offset);
            else
                ++counted->emptyFrames;
            if (shown) counted->longestHoldUs = std::max(counted->longestHoldUs, nowUs - heldSinceUs);
            // A wrong span counts up to the first right picture after it.
            if (wrongSinceUs >= 0) counted->longestWrongUs = std::max(counted->longestWrongUs, nowUs - wrongSinceUs + 16'667);
        }
    }
    // Outside the clip nothing is counted and nothing is held.
    void outside() {
        held = -1;
        wrongSinceUs = -1;
    }
};

// One case: a scene of a red backdrop and the numbered video's layer, played by the transport.
class Show {
public:
    Show(const QString& mediaRoot, ScenePtr scene) : target_(outputSize) {
        renderer_ = std::make_unique<GlOutputRenderer>([mediaRoot] { return mediaRoot; });
        pool_ = std::make_unique<VideoPool>(
            ffmpegPlayers([mediaRoot](const QString& path) { return std::optional(QDir(mediaRoot).filePath(path)); }));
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
    void run(Duration time, Watch& gpu, Watch& canvas, const ClipPtr& clip, std::optional<Duration> eventAt = std::nullopt,
             std::function<void()> event = {}) {
        QElapsedTimer elapsed;
        elapsed.start();
        long long frame = 0;
        Duration lastPlayhead = playing_ ? lastTime_ + (clock()->now() - lastAt_) : lastTime_;
        while (elapsed.nsecsElapsed() / 1000 < time.count()) {
            QCoreApplication::processEvents();
            bool sought = false;
            if (event && eventAt && elapsed.nsecsElapsed() / 1000 >= eventAt->count()) {
                event();
                event = {};
                sought = true;
                QCoreApplication::processEvents();
            }
            send();
            target_.makeCurrent();
            renderer_->drawFrame(0, target_.fbo(), outputSize);
            const QImage picture = target_.read();
            const VideoPlayerPtr player = pool_->players().value(clip->paint->as<VideoPaint>()->path);
            const QImage canvasPicture = player ? player->currentFrame() : QImage();
            const Duration playhead = playing_ ? lastTime_ + (clock()->now() - lastAt_) : lastTime_;
            // The playhead going back without a seek: the timeline wrapped.
            if (playhead < lastPlayhead && !sought) wrapped_ = true;
            lastPlayhead = playhead;
            if (clip->contains(playhead)) {
                const Duration media = clip->mediaPositionAt(playhead);
                const auto expected = static_cast<int>(media.count() * fps / 1'000'000);
                const qint64 nowUs = elapsed.nsecsElapsed() / 1000;
                const bool afterVideoWrap = clip->loop && playhead - clip->start >= clip->mediaDuration.value_or(Duration(0)) &&
                                            media - clip->trimStart < 500ms;
                const bool afterTimelineWrap = wrapped_ && playhead < 500ms + clip->start;
                for (auto [watch, shown] : {std::pair{&gpu, numberShown(picture)},
                                            std::pair{&canvas, canvasPicture.isNull() ? std::nullopt : numberShown(canvasPicture)}})
                    watch->count(shown, expected, *clip, playing_, nowUs,
                                 {&watch->all, afterVideoWrap ? &watch->videoWraps : nullptr,
                                  afterTimelineWrap ? &watch->timelineWraps : nullptr});
            } else {
                gpu.outside();
                canvas.outside();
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
        const OutputStatePtr state = container_.read(outputStateProvider);
        const QString text = QString::fromUtf8(encodeJson(state->toJson()));
        if (text == sent_) return;
        sent_ = text;
        renderer_->setState(text);
        static_cast<void>(pool_->sync(state->scene, state->playing, toHash(state->videoPositions),
                                      toHash(state->videoSpeeds), toHash(state->videoVolumes)));
    }

    GlTarget target_;
    std::unique_ptr<GlOutputRenderer> renderer_;
    // The canvas's players.
    std::unique_ptr<VideoPool> pool_;
    // Whether the timeline has wrapped since the play began.
    bool wrapped_ = false;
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

void report(const std::string& name, Figures figures) {
    std::sort(figures.offsets.begin(), figures.offsets.end());
    const auto at = [&](double share) {
        return figures.offsets.empty() ? 0
                                       : figures.offsets[std::min(figures.offsets.size() - 1,
                                                                  static_cast<std::size_t>(share * figures.offsets.size()))];
    };
    std::printf("| %s | %d | %d | %d | %d | %d | %lld | %lld |\n", name.c_str(), figures.frames, at(0.5), at(0.9),
                figures.offsets.empty() ? 0 : std::max(std::abs(figures.offsets.front()), std::abs(figures.offsets.back())),
                figures.emptyFrames, figures.longestHoldUs / 1000, figures.longestWrongUs / 1000);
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
    // The same clip on a timeline as long as it: the timeline wraps 0.5 s after the video's own
    // loop at 10 s, five times, with a seek to 3 s in the second pass.
    {"timeline wrap after the video's loop", 0s, 10500ms, 10500ms, 0s, {{20s, Seek{12750ms, 3s}}, {34s}}, true},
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

    std::printf("| Case | renderer | frames in the clip | median offset | 90th percentile | largest | frames without the video |"
                " longest hold (ms) | longest wrong span (ms) |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (int r = 0; r < repeats; ++r) {
        for (const Case& c : cases) {
            if (!only.isEmpty() && !QString::fromUtf8(c.name).contains(only)) continue;
            const ClipPtr clip = videoClip(c.clipStart, c.clipLength, c.loops);
            Show show(media.path(), sceneOf(clip, c.timelineLength));
            if (!show.ready()) return std::fprintf(stderr, "no OpenGL 3.3 core context\n"), 1;
            show.playback().seek(c.from);
            // A second paused before the play starts, not counted.
            Watch gpu;
            Watch canvas;
            show.run(1s, gpu, canvas, clip);
            gpu = {};
            canvas = {};
            show.playback().play();
            for (const Stretch& stretch : c.stretches) {
                if (stretch.seek)
                    show.run(stretch.length, gpu, canvas, clip, stretch.seek->at, [&] { show.playback().seek(stretch.seek->to); });
                else
                    show.run(stretch.length, gpu, canvas, clip);
            }
            for (const auto& [renderer, watch] : {std::pair{"projector", &gpu}, std::pair{"canvas", &canvas}}) {
                const std::string name = c.name;
                report(name + " | " + renderer, watch->all);
                if (c.loops) report("… 0.5 s after the video's wraps | " + std::string(renderer), watch->videoWraps);
                if (!watch->timelineWraps.offsets.empty() || watch->timelineWraps.emptyFrames > 0)
                    report("… 0.5 s after the timeline's wraps | " + std::string(renderer), watch->timelineWraps);
            }
        }
    }
    return 0;
}
