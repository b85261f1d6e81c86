/*
 * Supplies the export tests with a real dialog over a state container whose host messages go to a
 * real export plugin, with media and output in temporary folders. A test loads a scene, calls
 * open(), picks settings through the child widgets' object names, sets `chosen` and calls start().
 * The save dialog is replaced by a lambda that records what was suggested and answers `chosen`.
 * exportEnded() then tells when the run is over, and expectEditorRestored() checks that it left no
 * trace in the shared state.
 */
#pragma once

#include "EditorTestSupport.h"
#include "ExportTestSupport.h"

#include "audio/TrackSignalsStore.h"
#include "show/ExportingNotifier.h"
#include "show/SceneSync.h"
#include "export/ExportDialog.h"
#include "export/ExportHolders.h"
#include "export/ExportModeSelector.h"
#include "export/ExportSurface.h"
#include "widgets/ValueSlider.h"
#include "l10n/LocalizationScope.h"
#include "media/MediaStoreNotifier.h"
#include "platform/HostMessenger.h"
#include "platform/KeepAwake.h"
#include "theme/BrivonTheme.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>

namespace brivon::testing {

using namespace std::chrono_literals;

// A track-signals store whose signals the test gives; any other path fails to load.
class GivenSignalsStore : public TrackSignalsStore {
public:
    // Goes straight to the base class's completion step, so the signals arrive when the test says
    // and no file is read.
    void give(const QString& path, TrackSignalsPtr given) { complete(path, std::move(given)); }
};

// The dialog over an editor whose app end talks to the host's real export channel.
class ExportDialogTest : public ::testing::Test {
protected:
    // `more`: a test's own holders (a video pool, a clock).
    explicit ExportDialogTest(std::vector<state::Override> more = {})
        : engine(QStringLiteral("export-dialog"), {}),
          plugin(engine.hostMessenger()),
          container(withOverrides(std::move(more))) {
        container.notifier(mediaStoreProvider).init();
        LocalizationScope::install(host, lookupAppLocalizations("en"));
        buildBrivonTheme().applyTo(host);
    }

    // One output of that size, a colour layer with a one-second clip, and a keyframe at 4 s that
    // makes the timeline that long.
    void load(QSizeF resolution, std::vector<OutputDefPtr> more = {}) {
        std::vector<OutputDefPtr> outputs{OutputDef::make({.id = "out-1", .name = "Main", .resolution = resolution})};
        outputs.insert(outputs.end(), more.begin(), more.end());
        // The clip ends at 1 s and the keyframe stands at 4 s, which keeps the end of the last
        // clip and the end of the timeline apart.
        const ClipPtr clip = Clip::make({.id = "c", .length = 1s, .paint = ColorPaint::make(0xFF00FF00)});
        const QuadMappingPtr layer = QuadMapping::make(
            {.id = "l", .paint = ColorPaint::make(0xFFFF0000), .clips = {clip}, .outputId = "out-1"},
            std::vector<QPointF>{{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}})
                                         ->withKeyframe(AnimProp::opacity(), 4s, 0.5);
        container.notifier(sceneProvider).load(
            Scene::make({.outputs = std::move(outputs), .mappings = std::vector<QuadMappingPtr>{layer}}));
    }

    ExportDialog* open() {
        // The project's name holds a slash and a colon on purpose, as the suggested file name must
        // do without them. A test that opens a second dialog deletes the first beforehand.
        dialog = new ExportDialog(container, QStringLiteral("a/b:c"), &host);
        // `chosen` is read when the dialog asks, so it may be set after open() but must be set
        // before start(). Left unset, it answers like a cancelled save dialog.
        dialog->setSaveDialog([this](QWidget*, const QString& name, const QString& filter) {
            suggested = name;
            filters = filter;
            return chosen;
        });
        dialog->show();
        return dialog;
    }

    template <class W>
    W* child(const char* name) {
        W* widget = dialog->findChild<W*>(QString::fromLatin1(name));
        EXPECT_TRUE(widget) << name;
        return widget;
    }

    void choose(const char* box, int index) {
        QComboBox* combo = child<QComboBox>(box);
        combo->setCurrentIndex(index);
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice by the user, so
        // it is emitted by hand.
        emit combo->activated(index);
    }

    // Saves the dialog as the user sees it when BRIVON_SCREENSHOTS names a folder.
    void shoot(const QString& name) {
        const QString folder = qEnvironmentVariable("BRIVON_SCREENSHOTS");
        if (folder.isEmpty() || !dialog) return;
        drainEvents();
        QDir().mkpath(folder);
        dialog->grab().save(folder + u'/' + name + QStringLiteral(".png"));
    }

    void setMode(ExportMode mode) {
        child<ExportModeSelector>("exportMode")->setMode(mode);
        emit child<ExportModeSelector>("exportMode")->modeChanged(mode);
    }

    // Opens the dialog, exports in that mode into `name` (in `out`) and answers its last record;
    // the dialog stays open.
    ExportProgress exportAs(ExportMode mode, const QString& name) {
        open();
        setMode(mode);
        chosen = out.filePath(name);
        dialog->start();
        // A dialog that is gone ends the wait too; the caller then gets an empty record, whose
        // label does not match a finished export.
        EXPECT_TRUE(runUntil([&] { return exportEnded(); }, 120s));
        return dialog && dialog->shownProgress() ? *dialog->shownProgress() : ExportProgress{};
    }

    // A deleted dialog counts as ended, so that a wait cannot hang on it. Callers look at the
    // dialog before they read its progress.
    bool exportEnded() { return dialog.isNull() || (dialog->shownProgress() && dialog->shownProgress()->done); }

    // `playhead` is where the test left it before the export, which moves it along the timeline.
    void expectEditorRestored(Duration playhead) {
        EXPECT_FALSE(container.read(exportingProvider));
        EXPECT_FALSE(container.read(exportResolutionProvider));
        EXPECT_FALSE(container.read(exportOutputProvider));
        EXPECT_FALSE(container.read(keepAwakeProvider)->holds("export"));
        EXPECT_FALSE(container.read(playbackProvider).playing);
        EXPECT_EQ(container.read(playbackProvider).time, playhead);
        EXPECT_FALSE(container.read(exportSurfaceProvider)->isActive());
    }

    std::vector<state::Override> withOverrides(std::vector<state::Override> more) {
        more.push_back(hostMessengerProvider.overrideWithValue(engine.appMessenger()));
        // The scenes' relative paths such as "library/numbered.mp4" are resolved under this
        // folder, where the tests write their media.
        more.push_back(mediaRootProvider.overrideWithValue(media.path()));
        more.push_back(analyticsProvider.overrideWithValue(analytics));
        more.push_back(trackSignalsStoreProvider.overrideWithValue(trackSignals));
        return more;
    }

    // The order of the members matters. withOverrides() runs while the container is constructed
    // and reads trackSignals, media, engine and analytics, so they stand before it. Destruction
    // goes in reverse: the host widget, and the dialog as its child, are gone before the container
    // they use.
    std::shared_ptr<GivenSignalsStore> trackSignals = std::make_shared<GivenSignalsStore>();
    QTemporaryDir media;
    QTemporaryDir out;
    ui::UiEngine engine;
    host::VideoExportPlugin plugin;
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    state::Container container;
    QWidget host;
    QPointer<ExportDialog> dialog;
    QString chosen;
    QString suggested;
    QString filters;
};

// Every frame of a video file as packed RGB, 3 bytes a pixel.
inline QByteArray decodedRgb(const QString& file) {
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-i", file, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    EXPECT_TRUE(ffmpeg.waitForFinished(60'000));
    // Frames follow each other without headers: frame n of a w×h video starts at byte n·w·h·3.
    return ffmpeg.readAllStandardOutput();
}

}  // namespace brivon::testing
