/*
 * Runs one video export from a dialog that shows a settings form first and a progress view after
 * it. start() bakes modulations when the scene has some; startWith() asks for the file and for
 * consent to leave out unreadable media, switches the shared editor state to exporting and gives a
 * VideoExporter the hooks that drive the editor. The exporter's records come back through
 * onRecord() to showProgress(), and its finished signal runs restore(), which undoes the shared
 * state. While progress_ is unset the form is shown; while it is set but not done, closing turns
 * into cancelling.
 */
#include "ExportDialog.h"

#include "ExportClockText.h"
#include "ExportHolders.h"
#include "ExportMissingMedia.h"
#include "ExportPictures.h"
#include "ExportSettle.h"
#include "ExportSizeLimit.h"
#include "ExportSurface.h"
#include "VideoExporter.h"
#include "analytics/Analytics.h"
#include "audio/TrackSignalsStore.h"
#include "show/ExportingNotifier.h"
#include "show/PlaybackNotifier.h"
#include "show/SceneNotifier.h"
#include "show/SelectedOutputNotifier.h"
#include "show/SharedVideoPool.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/DialogButtons.h"
#include "widgets/DialogHome.h"
#include "widgets/ModalDialog.h"
#include "widgets/OpenFileDialog.h"
#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "media/MediaStore.h"
#include "media/MediaStoreNotifier.h"
#include "model/SceneTrackModulation.h"
#include "platform/HostMessenger.h"
#include "platform/KeepAwake.h"
#include "project/CurrentProjectNotifier.h"
#include "render/RenderContext.h"
#include "render/VideoPool.h"
#include "state/Container.h"
#include "theme/BrivonColors.h"
#include "theme/BrivonIcons.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace brivon {

namespace {

// One key for both ends: startWith() acquires with it and restore() releases with it.
const QString keepAwakeReason = QStringLiteral("export");

QLabel* styled(const char* textStyle, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setProperty("textStyle", QString::fromLatin1(textStyle));
    return label;
}

bool hasModulations(const Scene& scene) {
    return std::any_of(scene.mappings.begin(), scene.mappings.end(),
                       [](const QuadMappingPtr& layer) { return !layer->modulations.empty(); });
}

QString askForFile(QWidget* parent, const QString& suggestedName, const QString& filter) {
    return chooseSaveFile(parent, filter, suggestedName).value_or(QString());
}

bool askAboutMissingMedia(QWidget* parent, const QStringList& files) {
    const std::shared_ptr<const AppLocalizations> l10n = AppLocalizations::of(parent);
    return confirmAction(parent, l10n->exportVideoTitle(),
                         l10n->exportMissingMedia() + QStringLiteral("\n\n") + files.join(u'\n'), l10n->exportAnywayButton());
}

}  // namespace

ExportDialog::ExportDialog(state::Container& container, QString projectName, QWidget* parent)
    : QDialog(parent),
      container_(container),
      projectName_(std::move(projectName)),
      saveDialog_(askForFile),
      missingMediaQuestion_(askAboutMissingMedia) {
    l10n_ = AppLocalizations::of(this);
    setModal(true);
    setWindowTitle(l10n_->exportVideoTitle());

    const ScenePtr scene = container_.read(sceneProvider);
    const QString selected = container_.read(selectedOutputProvider);
    // A selected output that the scene does not have falls back to the first one, so the scene
    // must hold at least one output.
    outputId_ = scene->outputById(selected) ? selected : scene->outputs.front()->id;
    const ScenePtr exported = scene->forOutput(outputId_);
    const Duration content = exported->contentLength();
    askedResolution_ = exported->resolution();
    // The range ends with the content, or with the whole timeline when the content is shorter than
    // one microsecond, so that an empty scene still opens with the timeline's range.
    settings_ = ExportSettings{.resolution = exported->resolution(),
                               .end = content < Duration(1) ? exported->timelineLength() : content};
    settings_.resolution = ExportSizeLimit::of(askedResolution_, settings_.codec).size;

    titleIcon_ = new QLabel(this);
    titleIcon_->setPixmap(brivonIcon(QStringLiteral("film")).pixmap(24, 24));
    title_ = styled("titleMedium", this);
    title_->setObjectName("exportTitle");
    title_->setText(l10n_->exportVideoTitle());
    auto* heading = new QHBoxLayout;
    heading->setSpacing(12);
    heading->addWidget(titleIcon_);
    heading->addWidget(title_, 1);

    // Cancel goes through reject(), which cancels a running export instead of closing.
    const DialogButtons buttons = makeDialogButtons(*this, l10n_->cancelButton(), l10n_->exportStartButton());
    cancel_ = buttons.cancel;
    cancel_->setObjectName("exportCancel");
    export_ = buttons.confirm;
    export_->setIcon(brivonIcon(QStringLiteral("download"), brivonColors::onPrimary));
    export_->setObjectName("exportButton");
    close_ = new QPushButton(l10n_->exportCloseButton(), this);
    close_->setObjectName("exportClose");
    close_->hide();
    connect(export_, &QPushButton::clicked, this, &ExportDialog::start);
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    buttons.row->addWidget(close_);

    // Must come before the progress page, which copies the fixed width of formPage_ so that the
    // dialog keeps its width when the two swap.
    buildForm();
    // The progress view.
    auto* running = new QWidget(this);
    auto* runningLayout = new QVBoxLayout(running);
    runningLayout->setContentsMargins(0, 8, 0, 8);
    runningLayout->setSpacing(10);
    bar_ = new QProgressBar(running);
    bar_->setObjectName("exportProgressBar");
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(8);
    progressLabel_ = styled("bodyMedium", running);
    progressLabel_->setObjectName("exportProgressLabel");
    percent_ = styled("bodyMedium", running);
    percent_->setObjectName("exportPercent");
    auto* row = new QHBoxLayout;
    row->addWidget(progressLabel_, 1);
    row->addWidget(percent_);
    elapsed_ = styled("caption", running);
    error_ = styled("error", running);
    error_->setObjectName("exportError");
    error_->setWordWrap(true);
    doneRow_ = new QWidget(running);
    auto* doneLayout = new QHBoxLayout(doneRow_);
    doneLayout->setContentsMargins(0, 0, 0, 0);
    auto* check = new QLabel(doneRow_);
    check->setPixmap(brivonIcon(QStringLiteral("check-circle"), brivonColors::success).pixmap(20, 20));
    donePath_ = styled("bodySmall", doneRow_);
    donePath_->setObjectName("exportDonePath");
    donePath_->setWordWrap(true);
    donePath_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    doneLayout->addWidget(check);
    doneLayout->addWidget(donePath_, 1);
    runningLayout->addWidget(bar_);
    runningLayout->addLayout(row);
    runningLayout->addWidget(elapsed_);
    runningLayout->addWidget(error_);
    runningLayout->addWidget(doneRow_);
    runningLayout->addStretch(1);
    running->setFixedWidth(formPage_->width());
    running->hide();
    progressPage_ = running;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);
    layout->addLayout(heading);
    layout->addWidget(formPage_, 1);
    layout->addWidget(progressPage_, 1);
    layout->addLayout(buttons.row);

    refreshForm();
    // Scene changes reach the form while it is shown; from the first progress record on they are
    // ignored, since the form stays hidden.
    sceneSubscription_ = container_.listen(sceneProvider, [this](const ScenePtr&) {
        if (!progress_) refreshForm();
    });
}

ExportDialog::~ExportDialog() {
    // An export cannot outlive its dialog: the editor is put back at once.
    if (exporter_ && !(progress_ && progress_->done)) {
        // Deleted by hand rather than as a child, because QObject deletes children after this
        // class's members are gone, and before restore() so that it cannot drive the editor any
        // more.
        delete exporter_.data();
        restore();
    }
}

std::optional<Duration> ExportDialog::remainingOf(const ExportProgress& record) {
    // Assumes that the rest goes at the average speed so far: 30 s elapsed at a fraction of 0.25
    // gives 30 × 0.75 / 0.25 = 90 s. The lower limit also keeps the division away from zero, and
    // its negated form turns NaN away.
    if (record.done || !(record.fraction > 0.02)) return std::nullopt;
    const double elapsed = static_cast<double>(record.elapsed.value_or(Duration(0)).count());
    return Duration(std::llround(elapsed * (1 - record.fraction) / record.fraction));
}

void ExportDialog::reject() {
    // While an export runs the only way out is its cancel.
    if (progress_ && !progress_->done) return cancelExport();
    QDialog::reject();
}

void ExportDialog::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && qobject_cast<QLineEdit*>(focusWidget())) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Only asks the exporter to stop. The dialog closes later, when the cancelled record reaches
// onRecord().
void ExportDialog::cancelExport() {
    if (exporter_) exporter_->cancel();
}

void ExportDialog::start() {
    // starting_ covers the wait for signals and the open file dialog, progress_ an export that
    // runs or has ended. A range without length is refused as well.
    if (starting_ || progress_ || settings_.length() <= Duration(0)) return;
    starting_ = true;
    export_->setEnabled(false);
    ScenePtr scene = container_.read(sceneProvider)->resolveLibrary()->forOutput(outputId_);
    if (!hasModulations(*scene)) return startWith(scene);
    const std::shared_ptr<TrackSignalsStore> store = container_.read(trackSignalsStoreProvider);
    QStringList paths;
    for (const QString& path : followedAudioPaths(*scene)) paths << path;
    // The dialog is the context object, so the continuation runs on its thread and can touch
    // widgets. The list it receives is ignored: the store, kept alive by the capture, hands out
    // the signals by path.
    store->ensureAll(paths).then(this, [this, scene, store](const QList<TrackSignalsPtr>&) {
        // One frame in whole microseconds, the fraction cut: 33,333 at 30 fps and 41,666 at 24.
        const Duration step(1'000'000 / settings_.fps);
        try {
            startWith(bakeTrackModulations(*scene, step, [&store](const QString& path) { return store->peek(path); }));
        } catch (const std::exception& error) {
            starting_ = false;
            qWarning().noquote() << "[export] modulações não preparadas:" << error.what();
            const FailureKind kind = summarizeFailure(std::current_exception()).kind;
            // Made by hand because baking fails before an exporter exists to send a record. Being
            // done, it shows Close and lets reject() close the dialog.
            showProgress({.label = l10n_->exportFailed(),
                          .done = true,
                          .error = kind == FailureKind::Unexpected ? l10n_->exportFailedSentence() : l10n_->failure(kind)});
        }
    });
}

void ExportDialog::startWith(ScenePtr scene) {
    // The dialog may have been closed while the signals were being prepared.
    if (!isVisible()) {
        starting_ = false;
        return;
    }
    container_.notifier(exportOutputProvider).set(outputId_);
    const QString extension = videoCodecExtension(settings_.codec);
    // Events go on while the file dialog is open, so this dialog may be closed by the time it
    // returns; visibility is tested again for that reason.
    QString path = saveDialog_(this, fileNameFor(projectName_, settings_.codec),
                               l10n_->exportFileTypeVideo() + QStringLiteral(" (*.") + extension + u')');
    // Reset before refreshForm(), which keeps Export disabled while starting_ is set.
    starting_ = false;
    if (path.isEmpty() || !isVisible()) return refreshForm();
    // The case of the typed ending does not matter: with an extension of mp4, Show.MP4 stays and
    // Show.avi becomes Show.avi.mp4.
    if (!path.toLower().endsWith(u'.' + extension)) path += u'.' + extension;
    // Layers whose media cannot be read are left out, once the user agrees, whatever the mode.
    const QStringList missing = missingMedia(*scene, MediaStore(container_.read(mediaRootProvider), MediaStore::findAssetFolder()));
    if (!missing.isEmpty() && (!missingMediaQuestion_(this, missing) || !isVisible())) return refreshForm();
    scene = withoutMedia(scene, missing);
    // Set once nothing can send the user back to the form; showProgress() shows it after a
    // completed export.
    outputPath_ = path;

    PlaybackNotifier& playback = container_.notifier(playbackProvider);
    // From here to the keep-awake request the editor is changed for the export, and restore()
    // undoes it: a state added here needs its reset there. Pausing first keeps the saved playhead
    // from moving on.
    playback.pause();
    playheadBefore_ = container_.read(playbackProvider).time;
    if (const std::shared_ptr<VideoPool> pool = container_.read(videoPoolProvider)) pool->setPrecise(settings_.mode == ExportMode::precise);
    container_.notifier(exportResolutionProvider).set(settings_.resolution);
    container_.notifier(exportMissingMediaProvider).set(missing);
    container_.notifier(exportingProvider).set(true);
    container_.read(keepAwakeProvider)->acquire(keepAwakeReason);

    const std::shared_ptr<ExportSurface> surface = container_.read(exportSurfaceProvider);
    const std::shared_ptr<RenderContext> context = container_.read(renderContextProvider);
    // The hooks capture this reference and shared pointers instead of the dialog, so they do not
    // depend on its lifetime.
    state::Container& container = container_;
    // A settle waiting on a picture gives way to the cancel.
    const auto cancelled = [self = QPointer<ExportDialog>(this)] {
        // A dialog or exporter that is gone counts as cancelled, so a settle that outlives them
        // ends too.
        return !self || !self->exporter_ || self->exporter_->isCancelled();
    };
    VideoExporter::Editor editor{
        .seek = [&container](Duration t) { container.notifier(playbackProvider).seek(t); },
        .settle = [surface, &container, cancelled](Duration) {
            return settleExportSurface(surface, container, cancelled);
        },
        .play = [&container] { container.notifier(playbackProvider).play(); },
        .pause = [&container] { container.notifier(playbackProvider).pause(); },
        .nextFrame = [surface] { return surface->nextFrame(); },
        .capture = [surface](const QSize& size) { return surface->capture(size); },
        .showsEveryPicture = [surface] { return surface->picturesLoading().empty(); },
        .loadPictures = [context, scene](Duration from, Duration to) {
            return loadPicturesBetween(*context, *scene, from, to);
        }};
    exporter_ = new VideoExporter(container_.read(hostMessengerProvider), std::move(editor), l10n_, this);

    // Kept as a member so that the start event and the later cancel, fail or done event carry the
    // same values. Seconds are cut to whole ones: 12.9 s is sent as 12.
    properties_ = {{"mode", exportModeName(settings_.mode)},
                   {"codec", videoCodecName(settings_.codec)},
                   {"height", static_cast<qlonglong>(std::llround(settings_.resolution.height()))},
                   {"fps", settings_.fps},
                   {"seconds", static_cast<qlonglong>((settings_.end - settings_.start).count() / 1'000'000)}};
    if (const std::shared_ptr<Analytics> analytics = container_.read(analyticsProvider))
        analytics->track(QStringLiteral("export.start"), properties_);

    // Comes after exporter_ is set, as showProgress() enables Cancel by it, and before run(), so
    // that progress_ already turns a close into a cancel. The signals are connected before run()
    // too, so no record it emits is missed.
    showProgress({.label = l10n_->exportPreparing()});
    connect(exporter_, &VideoExporter::progress, this, &ExportDialog::onRecord);
    connect(exporter_, &VideoExporter::finished, this, &ExportDialog::restore);
    exporter_->run(container_.read(mediaRootProvider), path, scene, settings_);
}

void ExportDialog::onRecord(const ExportProgress& record) {
    const std::shared_ptr<Analytics> analytics = container_.read(analyticsProvider);
    if (record.cancelled) {
        if (analytics) analytics->track(QStringLiteral("export.cancel"), properties_);
        // Stored without showProgress(), so the view stays as it is; reject() then reads its done
        // flag to choose between closing and cancelling.
        progress_ = record;
        // The editor comes back first; the dialog closes after the record.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
        return;
    }
    if (record.done && analytics) {
        QVariantMap properties = properties_;
        if (record.elapsed) properties.insert(QStringLiteral("elapsed_s"), static_cast<qlonglong>(record.elapsed->count() / 1'000'000));
        analytics->track(record.error ? QStringLiteral("export.fail") : QStringLiteral("export.done"), properties);
    }
    showProgress(record);
}

void ExportDialog::showProgress(const ExportProgress& record) {
    // The first record swaps the form for the progress view. progress_ is not cleared again, so
    // another export needs a new dialog.
    const bool first = !progress_;
    progress_ = record;
    if (first) {
        formPage_->hide();
        progressPage_->show();
        adjustSize();
    }
    title_->setText(record.error ? l10n_->exportFailedTitle() : l10n_->exportingTitle());
    const bool completed = record.done && !record.cancelled && !record.error;
    // A failure fills the bar, in red.
    const bool full = completed || record.error;
    // The bar counts in thousandths: a fraction of 0.425 gives 425, while a completed or failed
    // export gives 1000 whatever its fraction.
    bar_->setValue(static_cast<int>(std::lround((full ? 1.0 : std::clamp(record.fraction, 0.0, 1.0)) * 1000)));
    // A style sheet rule on a dynamic property takes effect only when the widget is polished
    // again, so the style is reapplied, and just when the flag flips.
    if (bar_->property("failed").toBool() != record.error.has_value()) {
        bar_->setProperty("failed", record.error.has_value());
        bar_->style()->unpolish(bar_);
        bar_->style()->polish(bar_);
    }
    progressLabel_->setText(record.label);
    percent_->setText(QString::number(std::lround(record.fraction * 100)) + u'%');
    percent_->setVisible(!record.error);
    const std::optional<Duration> remaining = remainingOf(record);
    elapsed_->setText(l10n_->exportElapsed(exportClockText(record.elapsed.value_or(Duration(0))),
                                              remaining ? l10n_->exportRemaining(exportClockText(*remaining)) : QString()));
    error_->setVisible(record.error.has_value());
    error_->setText(record.error.value_or(QString()));
    doneRow_->setVisible(completed && outputPath_);
    donePath_->setText(outputPath_.value_or(QString()));
    export_->hide();
    cancel_->setVisible(!record.done);
    cancel_->setEnabled(exporter_ != nullptr);
    close_->setVisible(record.done);
    if (record.done) {
        // Export is hidden by now, so Enter goes to Close.
        close_->setDefault(true);
        // The error's lines or the file's path come only now: the dialog grows to show them whole.
        adjustSize();
    }
}

// Runs on the exporter's finished signal, or from the destructor when the dialog goes first.
// Playback ends paused at the playhead saved in startWith(), even if it was playing before the
// export.
void ExportDialog::restore() {
    container_.notifier(exportingProvider).set(false);
    container_.read(keepAwakeProvider)->release(keepAwakeReason);
    container_.notifier(exportResolutionProvider).set(std::nullopt);
    container_.notifier(exportOutputProvider).set(std::nullopt);
    container_.notifier(exportMissingMediaProvider).set(QStringList());
    if (const std::shared_ptr<VideoPool> pool = container_.read(videoPoolProvider)) pool->setPrecise(false);
    PlaybackNotifier& playback = container_.notifier(playbackProvider);
    // Paused before the seek, because playback left running by the export would move on from the
    // restored position.
    playback.pause();
    playback.seek(playheadBefore_);
}

void showExportDialog(QWidget* view, state::Container& container) {
    const ProjectPtr project = container.read(currentProjectProvider);
    if (!project) return;
    ModalDialog<ExportDialog> dialog(new ExportDialog(container, project->name, DialogHome::of(view)));
    dialog.exec();
}

}  // namespace brivon
