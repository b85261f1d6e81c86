// How far the pictures of a GPU output window and of the canvas are from the playhead: a numbered
// video played by the editor's transport, its output states handed to the GPU renderer and to a
// video pool as the scene synchronisation hands them (only when their text changes), and 60 times a
// second the renderer's frame read back and the pool's player's picture taken, as the canvas draws
// it, and each picture's number compared with the frame the playhead is at. Prints one row per
// case and renderer: the median and 90th percentile offset in frames (positive: late), the largest,
// the frames drawn without the video while the playhead is inside its clip, the longest time one
// picture stayed while the playhead moved and the longest span of wrong pictures (more than two
// frames off, or none). A video that loops inside its clip gets a row for the frames within half a
// second after each of its wraps, a looping timeline one for those after each of its wraps. A last
// case puts image clips of 4000 × 3000 pixels beside the playing video and counts the frames that
// show another colour than the clip's at their edges. Not part of ctest; run under Xvfb.
#include "ClipMaker.h"
#include "GlTarget.h"

#include "show/DerivedScenes.h"
#include "show/EditorClock.h"
#include "show/PlaybackNotifier.h"
#include "show/SceneNotifier.h"
#include "model/Json.h"
#include "model/OutputState.h"
#include "render/RenderContext.h"
#include "render/SceneRenderer.h"
#include "render/VideoPool.h"
#include "state/Container.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <string>
#include <cstdio>
#include <functional>
#include <optional>
#include <tuple>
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

// What one renderer showed of an image layer: frames of another colour than the one expected.
struct ImageWatch {
    int frames = 0;
    int wrongFrames = 0;
    qint64 longestWrongUs = 0;
    // Since when the colours have been wrong, -1 while they are right.
    qint64 wrongSinceUs = -1;
    // The longest drawing of one frame.
    qint64 longestDrawUs = 0;

    void count(QColor shown, QColor expected, qint64 nowUs, qint64 drawUs) {
        ++frames;
        longestDrawUs = std::max(longestDrawUs, drawUs);
        const bool right = std::max({std::abs(shown.red() - expected.red()), std::abs(shown.green() - expected.green()),
                                     std::abs(shown.blue() - expected.blue())}) <= 24;
        if (right) {
            wrongSinceUs = -1;
            return;
        }
        ++wrongFrames;
        if (wrongSinceUs < 0) wrongSinceUs = nowUs;
        longestWrongUs = std::max(longestWrongUs, nowUs - wrongSinceUs + 16'667);
    }
};

// One case: a scene of a red backdrop and the numbered video's layer, played by the transport.
class Show {
public:
    Show(const QString& mediaRoot, ScenePtr scene)
        : target_(outputSize),
          canvasContext_([mediaRoot](const QString& path) { return std::optional(QDir(mediaRoot).filePath(path)); }),
          canvas_(canvasContext_) {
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

    // Frames at 60 Hz for `time`, the numbered video on the output's upper half and the image
    // layer on its lower half: the video counted as in run(), the image layer's colour against the
    // one `expected` gives at the time of the last transport tick (the time the renderers' state
    // was made at).
    void runImages(Duration time, Watch& gpu, Watch& canvas, ImageWatch& gpuImage, ImageWatch& canvasImage,
                   const ClipPtr& clip, const std::function<QColor(Duration)>& expected) {
        QElapsedTimer elapsed;
        elapsed.start();
        long long frame = 0;
        while (elapsed.nsecsElapsed() / 1000 < time.count()) {
            QCoreApplication::processEvents();
            send();
            const qint64 startUs = elapsed.nsecsElapsed() / 1000;
            target_.makeCurrent();
            renderer_->drawFrame(0, target_.fbo(), outputSize);
            const QImage picture = target_.read();
            const qint64 drawnUs = elapsed.nsecsElapsed() / 1000;
            QImage canvasPicture(outputSize / 2, QImage::Format_ARGB32_Premultiplied);
            canvasPicture.fill(Qt::black);
            {
                QPainter painter(&canvasPicture);
                canvas_.paint(painter, QSizeF(canvasPicture.size()), *container_.read(editorResolvedProvider),
                              pool_->players(), false);
            }
            const qint64 canvasUs = elapsed.nsecsElapsed() / 1000 - drawnUs;
            const VideoPlayerPtr player = pool_->players().value(clip->paint->as<VideoPaint>()->path);
            const QImage canvasVideo = player ? player->currentFrame() : QImage();
            const Duration playhead = playing_ ? lastTime_ + (clock()->now() - lastAt_) : lastTime_;
            const qint64 nowUs = elapsed.nsecsElapsed() / 1000;
            if (clip->contains(playhead)) {
                const auto expectedNumber = static_cast<int>(clip->mediaPositionAt(playhead).count() * fps / 1'000'000);
                const QImage upper = picture.copy(0, 0, picture.width(), picture.height() / 2);
                gpu.count(numberShown(upper), expectedNumber, *clip, playing_, nowUs, {&gpu.all});
                canvas.count(canvasVideo.isNull() ? std::nullopt : numberShown(canvasVideo), expectedNumber, *clip,
                             playing_, nowUs, {&canvas.all});
            }
            const QColor wanted = expected(lastTime_);
            gpuImage.count(picture.pixelColor(picture.width() / 2, picture.height() * 3 / 4), wanted, nowUs,
                           drawnUs - startUs);
            canvasImage.count(canvasPicture.pixelColor(canvasPicture.width() / 2, canvasPicture.height() * 3 / 4), wanted,
                              nowUs, canvasUs);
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
        canvasContext_.loadAhead(state->upcomingImages);
    }

    GlTarget target_;
    // The canvas's pictures and its drawing of the scene.
    RenderContext canvasContext_;
    SceneRenderer canvas_;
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

// A photo-like picture of 4000 × 3000 pixels: `colour` with a little noise, so that it takes as
// long to decode as a photo of its size.
void writePhoto(const QString& file, QColor colour) {
    QImage photo(4000, 3000, QImage::Format_RGB32);
    std::uint32_t seed = 12345;
    for (int y = 0; y < photo.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>(seed >> 28) - 8;
            row[x] = qRgb(std::clamp(colour.red() + noise, 0, 255), std::clamp(colour.green() + noise, 0, 255),
                          std::clamp(colour.blue() + noise, 0, 255));
        }
    }
    photo.save(file, "JPEG", 90);
}

const QColor photoBlue(0, 0, 255);
const QColor photoGreen(0, 200, 0);
const QColor photoRed(220, 0, 0);

// The numbered video on the upper half from 0 to 20 s; below it a layer of its own blue with a
// green photo's clip from 2 s to 4 s and a red one's from 4 s to 5.5 s, each shown there first.
ScenePtr photoScene(const ClipPtr& video) {
    const auto half = [](double top) {
        return Shape::quad(std::vector<QPointF>{{0, top}, {1, top}, {1, top + 0.5}, {0, top + 0.5}});
    };
    const std::vector<ClipPtr> photos{
        Clip::make({.id = QStringLiteral("green"), .start = 2s, .length = 2s, .paint = ImagePaint::make(QStringLiteral("library/green.jpg"))}),
        Clip::make({.id = QStringLiteral("red"), .start = 4s, .length = 1500ms, .paint = ImagePaint::make(QStringLiteral("library/red.jpg"))})};
    return Scene::defaultScene()->copyWith(
        {.mappings = std::vector<QuadMappingPtr>{
             QuadMapping::make({.id = QStringLiteral("video"), .shape = half(0), .paint = ColorPaint::make(0xFFFF0000),
                                .clips = {video}, .outputId = QStringLiteral("out-1")}),
             QuadMapping::make({.id = QStringLiteral("photos"), .shape = half(0.5), .paint = ColorPaint::make(photoBlue.rgba()),
                                .clips = photos, .outputId = QStringLiteral("out-1")})},
         // A cut: the canvas does not fade from one picture to the next.
         .transition = Duration(0)});
}

QColor photoColourAt(Duration t) {
    if (t >= 2s && t < 4s) return photoGreen;
    if (t >= 4s && t < 5500ms) return photoRed;
    return photoBlue;
}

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

    const QString photoCase = QStringLiteral("image clips beside a video");
    if (!only.isEmpty() && !photoCase.contains(only)) return 0;
    writePhoto(media.filePath(QStringLiteral("library/green.jpg")), photoGreen);
    writePhoto(media.filePath(QStringLiteral("library/red.jpg")), photoRed);
    std::printf("\n| Case | renderer | frames | frames of a wrong colour on the image layer | longest wrong span (ms) |"
                " video beside it: longest hold (ms) | longest wrong video span (ms) | longest frame drawn (ms) |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (int r = 0; r < repeats; ++r) {
        // A fresh media folder each round: every photo is shown for the first time.
        QTemporaryDir round;
        QDir().mkpath(round.filePath(QStringLiteral("library")));
        for (const QString& name : {videoKey, QStringLiteral("library/green.jpg"), QStringLiteral("library/red.jpg")})
            QFile::copy(media.filePath(name), round.filePath(name));
        const ClipPtr clip = videoClip(0s, 20s, false);
        Show show(round.path(), photoScene(clip));
        if (!show.ready()) return std::fprintf(stderr, "no OpenGL 3.3 core context\n"), 1;
        show.playback().seek(500ms);
        Watch gpu;
        Watch canvas;
        ImageWatch gpuPhoto;
        ImageWatch canvasPhoto;
        show.runImages(1s, gpu, canvas, gpuPhoto, canvasPhoto, clip, photoColourAt);
        gpu = {};
        canvas = {};
        gpuPhoto = {};
        canvasPhoto = {};
        show.playback().play();
        show.runImages(6s, gpu, canvas, gpuPhoto, canvasPhoto, clip, photoColourAt);
        for (const auto& [renderer, video, photo] :
             {std::tuple{"projector", &gpu, &gpuPhoto}, std::tuple{"canvas", &canvas, &canvasPhoto}})
            std::printf("| %s | %s | %d | %d | %lld | %lld | %lld | %lld |\n", photoCase.toUtf8().constData(), renderer,
                        photo->frames, photo->wrongFrames, photo->longestWrongUs / 1000, video->all.longestHoldUs / 1000,
                        video->all.longestWrongUs / 1000, photo->longestDrawUs / 1000);
        std::fflush(stdout);
    }
    return 0;
}
