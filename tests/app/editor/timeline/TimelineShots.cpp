// Pictures of the timeline panel and its dialogs for looking at them: not part of ctest.
// Usage: timeline_shots <folder>
#include "show/PlaybackNotifier.h"
#include "show/SceneNotifier.h"
#include "show/SelectedClipNotifier.h"
#include "show/SelectionNotifier.h"
#include "editor/timeline/AudioClipDialog.h"
#include "editor/timeline/AudioTrackDialog.h"
#include "editor/timeline/ClipDialog.h"
#include "editor/timeline/KeyframeMenu.h"
#include "editor/timeline/MarkerDialog.h"
#include "editor/timeline/TimelinePanel.h"
#include "l10n/L10n.h"
#include "l10n/LocalizationScope.h"
#include "render/RenderContext.h"
#include "state/Container.h"
#include "theme/BrivonTheme.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

using namespace brivon;
using namespace std::chrono_literals;

namespace {

// Builds a scene that puts many kinds of timeline content in one picture: overlapping layers of
// clips, keyframes, a file track, a live input track and markers. The long layer names show how
// the headers cope with text that does not fit.
ScenePtr showcase() {
    const auto colour = ColorPaint::make(0xFF3366FF);
    const auto video = VideoPaint::make("library/v.mp4");
    std::vector<QuadMappingPtr> layers;
    for (int i = 0; i < 4; ++i) {
        // Start times are staggered by layer so that the rows differ: the colour clips begin at 0,
        // 1.5, 3 and 4.5 s, the video clips at 7, 7.5, 8 and 8.5 s. The video clips last only 300
        // ms, which shows how a very narrow block is drawn.
        std::vector<ClipPtr> clips{Clip::make({.id = QStringLiteral("c%1").arg(i), .start = Duration(i * 1500ms), .length = 5s, .paint = colour}),
                                   Clip::make({.id = QStringLiteral("v%1").arg(i), .name = QStringLiteral("Intro"), .start = Duration(7s + i * 500ms),
                                               .length = 300ms, .paint = video, .speed = 2, .loop = true, .mediaDuration = 20s})};
        std::vector<Keyframe> keyframes{{.prop = AnimProp::opacity(), .time = 2s, .value = 1},
                                        {.prop = AnimProp::opacity(), .time = Duration(9s + i * 1s), .value = 0}};
        layers.push_back(QuadMapping::make({.id = QStringLiteral("l%1").arg(i), .name = QStringLiteral("Layer with a long name %1").arg(i),
                                            .paint = colour, .clips = clips, .keyframes = keyframes, .outputId = QStringLiteral("out-1")},
                                           QuadMapping::defaultCorners()));
    }
    // One track with a clip and one muted track with an input, so that both kinds of lane and both
    // mute states appear.
    std::vector<AudioTrackPtr> tracks{
        AudioTrack::make({.id = "t1", .name = "Drums", .clips = {AudioClip::make({.id = "a1", .start = 1s, .length = 6s, .path = "library/a.wav", .fadeIn = 1s})}}),
        AudioTrack::make({.id = "t2", .name = "Mic", .muted = true, .input = AudioTrackInput{.deviceName = "USB Audio", .channels = {0, 1}}})};
    std::vector<MarkerPtr> markers{Marker::make({.id = "m1", .name = "Verse", .time = 3s}),
                                   Marker::make({.id = "m2", .name = "Chorus", .time = 8500ms})};
    return Scene::defaultScene()->copyWith({.mappings = layers, .audioTracks = tracks, .markers = markers});
}

// Saves a picture of the widget as PNG or whatever the file's suffix names. It is shown first, and
// several rounds of events are processed, so that layout and updates queued by earlier rounds are
// done before the picture is taken.
void grab(QWidget& widget, const QString& file) {
    widget.show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    widget.grab().save(file);
}

}  // namespace

int main(int argc, char** argv) {
    // Has to exist before the fonts are registered and before `applicationDirPath` is asked for,
    // as both depend on the application object.
    QApplication app(argc, argv);
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    RenderContext::registerAssetFonts(QCoreApplication::applicationDirPath() + "/assets");
    for (const char* language : {"en", "pt"}) {
        // A new container for each language, so no state carries over from the previous round.
        // With two panels and five dialogs per language, a run writes 14 pictures.
        state::Container container;
        container.notifier(l10nProvider).setCurrent(lookupAppLocalizations(language));
        container.notifier(sceneProvider).load(showcase());
        // Selecting comes after loading, because loading selects the first layer. Clip c1 belongs
        // to layer l1 and runs from 1.5 s to 6.5 s, so the playhead at 4.2 s stands inside the
        // selected clip.
        container.notifier(selectionProvider).select(QStringLiteral("l1"));
        container.notifier(selectedClipProvider).set(QStringLiteral("c1"));
        container.notifier(playbackProvider).seek(4200ms);
        for (const bool compact : {false, true}) {
            QWidget host;
            LocalizationScope::install(host, lookupAppLocalizations(language));
            buildBrivonTheme().applyTo(host);
            host.resize(compact ? 600 : 1280, 320);
            // The panel belongs to `host` and is deleted with it at the end of each pass, so it
            // needs no delete here.
            auto* panel = new TimelinePanel(container, compact, !compact, &host);
            panel->resize(host.size());
            grab(host, folder.filePath(QStringLiteral("panel-%1-%2.png").arg(compact ? "compact" : "full", language)));
        }
        QWidget host;
        LocalizationScope::install(host, lookupAppLocalizations(language));
        buildBrivonTheme().applyTo(host);
        const ScenePtr scene = container.read(sceneProvider);
        // Index 1 is the layer's video clip, which has a speed, a loop setting and a media length
        // for the dialog to show. The dialogs are locals declared after `host`, so they are
        // destroyed before their parent and are not deleted twice.
        ClipDialog clip(*scene->mappingById("l0")->clips[1], 70s, &host);
        grab(clip, folder.filePath(QStringLiteral("clip-%1.png").arg(language)));
        AudioClipDialog audio(*scene->audioTracks[0]->clips[0], &host);
        grab(audio, folder.filePath(QStringLiteral("audio-clip-%1.png").arg(language)));
        MarkerDialog marker(*scene->markers[0], &host);
        grab(marker, folder.filePath(QStringLiteral("marker-%1.png").arg(language)));
        AudioTrackDialog track(*scene->audioTracks[0], &host);
        grab(track, folder.filePath(QStringLiteral("audio-track-%1.png").arg(language)));
        // Layer l0 has keyframes at 2 s and 9 s, so asking near 2 s finds the first one.
        KeyframeMenu menu(KeyframeMenu::keyframesNear(scene->mappingById("l0")->keyframes, 2s), 2s, &host);
        grab(menu, folder.filePath(QStringLiteral("keyframe-menu-%1.png").arg(language)));
    }
    return 0;
}
