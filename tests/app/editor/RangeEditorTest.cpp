// The range editor over real media: FFmpeg players, the host's peaks and, when the test runs with
// its PulseAudio server, sound heard on the server's null output.
#include "../audio/AudioTestSupport.h"
#include "EditorTestSupport.h"
#include "PlayedLevel.h"
#include "TestPlayers.h"

#include "audio/WaveformCache.h"
#include "widgets/ValueSlider.h"
#include "show/SelectedClipNotifier.h"
#include "editor/timeline/RangeEditor.h"
#include "editor/timeline/RangeStrip.h"
#include "show/TimelineEditor.h"
#include "l10n/LocalizationScope.h"
#include "theme/BrivonTheme.h"

#include <QApplication>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QMouseEvent>
#include <QPushButton>
#include <QLineEdit>
#include <QTimer>

#include <functional>

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;

namespace {

// The test's PulseAudio server runs only for the run that names it.
bool audioExpected() {
    return qEnvironmentVariableIsSet("BRIVON_EXPECT_AUDIO");
}

// Types seconds into the labelled row's number field and submits them, as Enter would.
void typeSeconds(QWidget& dialog, const QString& label, const QString& seconds) {
    for (ValueSlider* row : dialog.findChildren<ValueSlider*>())
        if (row->field()->accessibleName() == label) {
            row->field()->setText(seconds);
            emit row->field()->returnPressed();
            return;
        }
    ADD_FAILURE() << "no row " << label.toStdString();
}

void press(QWidget& dialog, const QString& text) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->text() == text) return button->click();
    ADD_FAILURE() << "no button " << text.toStdString();
}

void mouse(QWidget& widget, QEvent::Type type, double x) {
    const QPointF at(x, widget.height() / 2.0);
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

class RangeEditing : public ::testing::Test {
protected:
    RangeEditing() {
        LocalizationScope::install(view, lookupAppLocalizations("en"));
        buildBrivonTheme().applyTo(view);
        EXPECT_TRUE(runUntil([this] { return container().read(mediaStoreProvider) != nullptr; }));
    }

    QString root() const { return dir.filePath("documents"); }
    state::Container& container() { return app.container(); }
    SceneNotifier& controller() { return container().notifier(sceneProvider); }
    ScenePtr scene() { return container().read(sceneProvider); }
    TimelineEditor& timeline() { return *container().read(timelineEditorProvider); }

    void makeVideo(const QString& media, int seconds) {
        makeMedia(root() + "/" + media,
                  {"-f", "lavfi", "-i", QString("testsrc=size=64x36:rate=10:duration=%1").arg(seconds), "-c:v", "mpeg4"});
    }
    // A 440 Hz tone at half scale.
    void makeTone(const QString& media, int seconds) {
        makeMedia(root() + "/" + media,
                  {"-f", "lavfi", "-i", QString("aevalsrc=0.5*sin(2*PI*440*t):s=48000:d=%1").arg(seconds), "-c:a", "pcm_s16le"});
    }
    void loadLayers(std::vector<QuadMappingPtr> layers, std::vector<AudioTrackPtr> tracks = {}) {
        controller().load(Scene::defaultScene()->copyWith({.mappings = std::move(layers), .audioTracks = std::move(tracks)}));
    }
    static QuadMappingPtr layerOf(const QString& id, PaintSourcePtr paint, std::vector<ClipPtr> clips = {}, bool locked = false) {
        return QuadMapping::make({.id = id, .paint = std::move(paint), .clips = std::move(clips), .outputId = "out-1",
                                  .locked = locked},
                                 QuadMapping::defaultCorners());
    }

    // Runs `act` on the range editor once it is open and knows the media's length; a dialog that
    // never gets there is cancelled, so that the test fails instead of waiting.
    void whenLoaded(std::function<void(RangeEditorDialog&)> act, int tries = 1000) {
        acted = false;
        QTimer::singleShot(10, &view, [this, act = std::move(act), tries] {
            auto* dialog = qobject_cast<RangeEditorDialog*>(QApplication::activeModalWidget());
            if (dialog && dialog->selection().total()) {
                acted = true;
                act(*dialog);
            } else if (tries > 0) {
                whenLoaded(act, tries - 1);
            } else if (dialog) {
                dialog->reject();
            }
        });
    }

    QTemporaryDir dir;
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    AudioEngineHarness app{root(), true, {analyticsProvider.overrideWithValue(analytics)}};
    QWidget view;
    bool acted = false;
};

TEST_F(RangeEditing, AClipAtSpeed2ShowsTwiceItsLengthOfMediaAndTakesHalfTheChosenLength) {
    makeVideo("library/clip.mp4", 10);
    const auto video = VideoPaint::make("library/clip.mp4");
    loadLayers({layerOf("video-1", video,
                        {Clip::make({.id = "c", .start = 1s, .length = 4s, .paint = video, .trimStart = 1s, .speed = 2})})});
    const ScenePtr before = scene();

    Duration shownLength{0};
    Duration total{0};
    whenLoaded([&](RangeEditorDialog& dialog) {
        shownLength = dialog.selection().length();
        total = *dialog.selection().total();
        typeSeconds(dialog, "Duration", "6");
        press(dialog, "Apply");
    });
    editClipRange(&view, container(), "c");
    ASSERT_TRUE(acted);
    EXPECT_EQ(shownLength, 8s);
    EXPECT_NEAR(std::chrono::duration<double>(total).count(), 10.0, 0.1);

    const ClipPtr clip = timeline().findClip("c")->clip;
    EXPECT_EQ(clip->length, 3s);
    EXPECT_EQ(clip->trimStart, 1s);
    EXPECT_EQ(clip->start, 1s);
    EXPECT_EQ(clip->mediaDuration, total);
    controller().undo();
    EXPECT_EQ(scene(), before);
}

TEST_F(RangeEditing, TheStripTakesDragsStopsThePreviewAndCancelChangesNothing) {
    makeVideo("library/clip.mp4", 10);
    const auto video = VideoPaint::make("library/clip.mp4");
    loadLayers({layerOf("video-1", video, {Clip::make({.id = "c", .start = 0s, .length = 4s, .paint = video, .trimStart = 3s})})});
    const ScenePtr before = scene();

    whenLoaded([&](RangeEditorDialog& dialog) {
        RangeStrip& strip = *dialog.findChild<RangeStrip*>();
        const double w = strip.width();
        dialog.togglePlay();
        EXPECT_TRUE(dialog.preview().isPlaying());
        // Left of the range: centred on the press, then kept inside the media.
        mouse(strip, QEvent::MouseButtonPress, 1);
        EXPECT_EQ(dialog.selection().start(), 0s);
        EXPECT_EQ(dialog.selection().length(), 4s);
        EXPECT_FALSE(dialog.preview().isPlaying());
        // The end grip, 40 % along, dragged 30 % further.
        mouse(strip, QEvent::MouseButtonRelease, 1);
        mouse(strip, QEvent::MouseButtonPress, w * 0.4);
        mouse(strip, QEvent::MouseMove, w * 0.7);
        mouse(strip, QEvent::MouseButtonRelease, w * 0.7);
        EXPECT_EQ(dialog.selection().start(), 0s);
        EXPECT_NEAR(std::chrono::duration<double>(dialog.selection().length()).count(), 7.0, 0.05);
        press(dialog, "Cancel");
    });
    editClipRange(&view, container(), "c");
    ASSERT_TRUE(acted);
    EXPECT_EQ(scene(), before);
    EXPECT_FALSE(container().read(historyProvider).canUndo);
}

TEST_F(RangeEditing, ALayerWithoutAClipUnderThePlayheadGetsOneFromItsVideo) {
    makeVideo("library/short.mp4", 4);
    const auto video = VideoPaint::make("library/short.mp4");
    const auto image = ImagePaint::make("library/photo.png");
    loadLayers({layerOf("imagem-1", image, {Clip::make({.id = "v", .start = 5s, .length = 2s, .paint = video})}),
                layerOf("video-2", video), layerOf("video-3", video, {}, true)});
    container().notifier(playbackProvider).seek(3s);

    EXPECT_FALSE(layerHasVideo(*scene()->mappingById("imagem-1"), 3s));
    EXPECT_TRUE(layerHasVideo(*scene()->mappingById("imagem-1"), 6s));
    EXPECT_TRUE(layerHasVideo(*scene()->mappingById("video-2"), 3s));

    // An image under the playhead has no range: no dialog, nothing written.
    const ScenePtr loaded = scene();
    editLayerRange(&view, container(), "imagem-1");
    EXPECT_EQ(scene(), loaded);

    // A locked layer takes no clip, whatever the dialog chose.
    whenLoaded([&](RangeEditorDialog& dialog) { press(dialog, "Apply"); });
    editLayerRange(&view, container(), "video-3");
    ASSERT_TRUE(acted);
    EXPECT_EQ(scene(), loaded);

    // The first 10 s are proposed, as much as the 4 s media has.
    Duration proposed{0};
    whenLoaded([&](RangeEditorDialog& dialog) {
        proposed = dialog.selection().length();
        typeSeconds(dialog, "Duration", "2");
        typeSeconds(dialog, "Start", "1");
        press(dialog, "Apply");
    });
    analytics->events.clear();
    editLayerRange(&view, container(), "video-2");
    ASSERT_TRUE(acted);
    EXPECT_NEAR(std::chrono::duration<double>(proposed).count(), 4.0, 0.1);
    const std::vector<ClipPtr>& clips = scene()->mappingById("video-2")->clips;
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0]->start, 3s);
    EXPECT_EQ(clips[0]->length, 2s);
    EXPECT_EQ(clips[0]->trimStart, 1s);
    EXPECT_EQ(clips[0]->paint, video);
    EXPECT_NEAR(std::chrono::duration<double>(*clips[0]->mediaDuration).count(), 4.0, 0.1);
    EXPECT_EQ(container().read(selectedClipProvider), clips[0]->id);
    EXPECT_EQ(analytics->names(), std::vector<QString>{"timeline.clip_add"});
    // Adding and setting the in-point are two steps.
    controller().undo();
    EXPECT_EQ(scene()->mappingById("video-2")->clips.at(0)->trimStart, 0s);
    controller().undo();
    EXPECT_EQ(scene(), loaded);
}

TEST_F(RangeEditing, AnAudioClipShowsTheWaveformOfItsFile) {
    makeTone("library/tone.wav", 4);
    loadLayers({}, {AudioTrack::make({.id = "audio-1",
                                      .name = "A",
                                      .clips = {AudioClip::make({.id = "a", .start = 0s, .length = 2s, .path = "library/tone.wav",
                                                                 .trimStart = 1s})}})});
    const ScenePtr before = scene();
    QImage strip;
    WaveformPtr waveform;
    whenLoaded([&](RangeEditorDialog& dialog) {
        waveform = dialog.preview().waveform();
        EXPECT_NEAR(std::chrono::duration<double>(*dialog.selection().total()).count(), 4.0, 0.05);
        strip = dialog.findChild<RangeStrip*>()->grab().toImage();
        press(dialog, "Apply");
    });
    editClipRange(&view, container(), "a");
    ASSERT_TRUE(acted);
    ASSERT_NE(waveform, nullptr);
    EXPECT_EQ(waveform->peaks.size(), static_cast<std::size_t>(WaveformCache::peakCount));
    EXPECT_NEAR(*std::max_element(waveform->peaks.begin(), waveform->peaks.end()), 0.5, 0.02);

    // Peaks of 0.5 reach 16 px either side of the middle: green inside the range, dimmed outside.
    const QColor inside = strip.pixelColor(strip.width() / 2, RangeStrip::stripHeight / 2 - 10);
    const QColor outside = strip.pixelColor(strip.width() / 8, RangeStrip::stripHeight / 2 - 10);
    const QColor above = strip.pixelColor(strip.width() / 2, RangeStrip::stripHeight / 2 - 24);
    EXPECT_GT(inside.green(), 120);
    EXPECT_GT(inside.green(), inside.red() + 60);
    EXPECT_LT(outside.green(), inside.green() / 2);
    EXPECT_LT(above.green(), 40);
    // Applied untouched: the same range, one step.
    const AudioClipPtr clip = scene()->audioTrackById("audio-1")->clips.at(0);
    EXPECT_EQ(clip->trimStart, 1s);
    EXPECT_EQ(clip->length, 2s);
    controller().undo();
    EXPECT_EQ(scene(), before);
}

TEST_F(RangeEditing, TheAudioPreviewPlaysTheRangeAndStopsAtItsEnd) {
    makeTone("library/tone.wav", 6);
    RangeEditorDialog dialog({.path = "library/tone.wav", .start = 1s, .length = 1500ms, .title = "Tone"},
                             rangePreviewServices(container()), &view);
    dialog.show();
    ASSERT_TRUE(runUntil([&] { return dialog.selection().total().has_value(); }));
    ASSERT_TRUE(dialog.preview().canPlay());
    std::optional<PlayedSound> sound;
    if (audioExpected()) sound.emplace();
    dialog.togglePlay();
    EXPECT_TRUE(dialog.preview().isPlaying());
    if (audioExpected()) {
        ASSERT_FALSE(QMediaDevices::defaultAudioOutput().isNull()) << "the test's audio server is not running";
        EXPECT_GT(sound->loudest(0.1), 0.1);
    }
    ASSERT_TRUE(runUntil([&] { return !dialog.preview().isPlaying(); }));
    EXPECT_GE(dialog.preview().position(), 2500ms);
    if (audioExpected()) {
        EXPECT_LT(playedLevel(), 0.01);
    }
}

TEST_F(RangeEditing, APlayerThatOpensAfterTheDialogClosedIsReleased) {
    auto video = std::make_shared<ScriptedPlayer>("library/slow.mp4");
    video->holdOpening = true;
    auto audio = std::make_shared<HeldPlayer>();
    RangePreview::Services services = rangePreviewServices(container());
    services.videoPlayer = [video](const VideoSource&) { return video; };
    services.audioPlayer = [audio] { return audio; };
    services.resolve = [](const QString& path) { return std::optional<QString>("/media/" + path); };

    for (const bool isVideo : {true, false}) {
        auto dialog = std::make_unique<RangeEditorDialog>(
            RangeRequest{.path = "library/slow.mp4", .isVideo = isVideo, .length = 1s, .title = "Slow"}, services, &view);
        dialog->show();
        drainEvents();
        dialog.reset();
        if (isVideo)
            video->finishOpening();
        else
            audio->open();
    }
    EXPECT_TRUE(runUntil([&] { return video->log.contains("release") && audio->disposals == 1; }));
    EXPECT_FALSE(video->log.contains("play"));
}

}  // namespace
