/*
 * Keeps a layer's modulation tiles in step with the shared state. The subscriptions all lead to
 * refresh(), which reads the state anew from the container, rebuilds the tiles if the modulation
 * ids changed, and then hands each tile its modulation and meter. Edits run the other way: a
 * tile's callbacks and the follow button call the scene notifier, and the scene subscription
 * brings the result back. Until a localization is found for the widget, refresh() does nothing, so
 * retranslate() ends by calling it.
 */
#include "ModulationSection.h"

#include "ModulationPropUi.h"
#include "ModulationTile.h"
#include "audio/AudioInputController.h"
#include "audio/ModulationEnvelopesNotifier.h"
#include "audio/TrackSignalsStore.h"
#include "show/PlaybackNotifier.h"
#include "show/SceneNotifier.h"
#include "widgets/AudioInputButton.h"
#include "l10n/AppLocalizations.h"
#include "l10n/LocalizationScope.h"
#include "model/SceneTrackModulation.h"
#include "state/Container.h"
#include "theme/BrivonIcons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace brivon {

namespace {

struct Meter {
    double envelope = 0;
    // Empty when there is nothing to warn about; the tile then hides its warning line.
    QString warning;
};

// What a modulation's meter shows: the live envelope while the input is on, or the analysed
// track's envelope at the playhead once every clip of the track is analysed.
Meter meterOf(const Modulation& modulation, const Scene& scene, const AudioInputState& input, const ModulationFrame& live,
              TrackSignalsStore& store, Duration time, const AppLocalizations& l10n) {
    const bool on = input.status == AudioInputStatus::on;
    // A modulation without a track and one whose lookup gives null are both treated as live input,
    // as is a track that is itself an input.
    const AudioTrackPtr track = modulation.track ? scene.audioTrackById(*modulation.track) : nullptr;
    if (!track || track->input) {
        // While the input is off the envelope is 0, so the meter rests instead of holding its last
        // level.
        Meter meter{on ? (*live.envelopes)[modulation.id] : 0.0, {}};
        if (track && on && input.sourceStatus.value(track->id) == QLatin1String("unavailable"))
            meter.warning = l10n.modulationDeviceUnavailable();
        return meter;
    }
    // The loop goes on after a failed clip so that the remaining ones are still requested. With
    // one clip analysed, one failed and one not yet seen, the third is requested and the failure
    // is what gets reported.
    bool failed = false;
    bool pending = false;
    for (const AudioClipPtr& clip : track->clips) {
        if (store.peek(clip->path)) continue;
        if (store.hasFailed(clip->path)) {
            failed = true;
            continue;
        }
        pending = true;
        store.ensure(clip->path);
    }
    // Failure goes before pending, and either keeps the meter at 0. A track without clips sets
    // neither flag and goes on to trackEnvelopeAt.
    if (failed) return {0, l10n.modulationAnalysisFailed()};
    if (pending) return {0, l10n.modulationAnalyzing()};
    const TrackSignalsLookup lookup = [&store](const QString& path) { return store.peek(path); };
    // Floating-point milliseconds, so a playhead between two whole milliseconds is not rounded
    // down.
    const double ms = std::chrono::duration<double, std::milli>(time).count();
    return {trackEnvelopeAt(modulation, track.get(), lookup, ms), {}};
}

}  // namespace

ModulationSection::ModulationSection(state::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    heading_ = new QLabel(this);
    heading_->setProperty("textStyle", QStringLiteral("overline"));
    inputButton_ = new AudioInputButton(container_, true, this);
    auto* header = new QHBoxLayout;
    header->addWidget(heading_, 1);
    header->addWidget(inputButton_);

    emptyHint_ = new QLabel(this);
    emptyHint_->setProperty("textStyle", QStringLiteral("caption"));
    emptyHint_->setWordWrap(true);
    inputHint_ = new QLabel(this);
    inputHint_->setWordWrap(true);
    inputHint_->setStyleSheet(QStringLiteral("color: #F2C14E; font-size: 13px;"));

    follow_ = new QPushButton(this);
    follow_->setProperty("variant", QStringLiteral("outlined"));
    follow_->setIcon(brivonIcon(QStringLiteral("equalizer")));
    // Looks the layer up in the current scene first, because layerId_ is empty at the start and
    // may name a layer that is gone.
    connect(follow_, &QPushButton::clicked, this, [this] {
        SceneNotifier& scene = container_.notifier(sceneProvider);
        const ScenePtr whole = container_.read(sceneProvider);
        if (!whole->mappingById(layerId_)) return;
        scene.addModulation(layerId_, defaultModulation(scene.newModulationId(layerId_), defaultFollowTrack(*whole)));
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addLayout(header);
    column->addWidget(emptyHint_);
    column->addWidget(inputHint_);
    // The tiles get a layout of their own so that ones added later still land above the follow
    // button.
    tileColumn_ = new QVBoxLayout;
    tileColumn_->setSpacing(8);
    column->addLayout(tileColumn_);
    column->addWidget(follow_);

    // Subscribed after the widgets are built, since refresh() touches all of them.
    sceneSubscription_ = container_.listen(sceneProvider, [this](const ScenePtr&) { refresh(); });
    inputSubscription_ = container_.listen(audioInputProvider, [this](const AudioInputState&) { refresh(); });
    envelopeSubscription_ = container_.listen(modulationEnvelopesProvider, [this](const ModulationFrame&) { refresh(); });
    signalsSubscription_ = container_.listen(trackSignalsProvider, [this](const TrackSignalsView&) { refresh(); });
    playbackSubscription_ = container_.listen(playbackProvider, [this](const PlaybackState& playback) {
        // Only meters of analysed tracks move with the playhead.
        if (followsFiles_ && playback.time != shownTime_) refresh();
    });
    retranslate();
}

ModulationSection::~ModulationSection() = default;

// The same id returns early, so callers may set it repeatedly without cost.
void ModulationSection::setLayerId(const QString& layerId) {
    if (layerId == layerId_) return;
    layerId_ = layerId;
    refresh();
}

bool ModulationSection::event(QEvent* event) {
    // Placed in a view tree, or shown there, the widget takes the tree's language.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) retranslate();
    return QWidget::event(event);
}

void ModulationSection::retranslate() {
    const auto l10n = LocalizationScope::nearest(this);
    if (!l10n) return;
    heading_->setText(l10n->modulationHeading());
    emptyHint_->setText(l10n->modulationEmptyHint());
    inputHint_->setText(l10n->modulationTurnInputOn());
    follow_->setText(l10n->modulationFollowAudio());
    refresh();
}

void ModulationSection::refresh() {
    const auto l10n = LocalizationScope::nearest(this);
    if (!l10n) return;
    const ScenePtr scene = container_.read(sceneProvider);
    const QuadMappingPtr layer = scene->mappingById(layerId_);
    const std::vector<Modulation> modulations = layer ? layer->modulations : std::vector<Modulation>{};

    // Compares ids in order, and lengths too: a modulation added, removed or moved makes the lists
    // differ, while a changed value does not. It reads each tile's modulation, which is there
    // because the loop below calls show() on new tiles within the same refresh.
    const bool sameTiles = std::equal(modulations.begin(), modulations.end(), tiles_.begin(), tiles_.end(),
                                      [](const Modulation& m, const ModulationTile* tile) { return tile->modulation().id == m.id; });
    if (!sameTiles) {
        for (ModulationTile* tile : tiles_) delete tile;
        tiles_.clear();
        for (const Modulation& modulation : modulations) {
            // A copy, because the remove callback outlives this local list. The layer id is read
            // from the member at call time instead, so tiles kept across a change of layer with
            // equal ids edit the new layer.
            const QString id = modulation.id;
            auto* tile = new ModulationTile(
                [this](const Modulation& changed, bool drag) {
                    // Changes of one drag share a key made from the modulation's id, which lets
                    // them merge into one undo step; other edits pass no key and stand alone.
                    container_.notifier(sceneProvider)
                        .updateModulation(layerId_, changed, drag ? std::optional(QStringLiteral("mod:") + changed.id) : std::nullopt);
                },
                [this, id] { container_.notifier(sceneProvider).removeModulation(layerId_, id); }, this);
            tileColumn_->addWidget(tile);
            tiles_.push_back(tile);
        }
    }

    // Read once before the loop so that all tiles show the same moment. The shared pointer keeps
    // the signal store alive while the meters use it.
    const AudioInputState input = container_.read(audioInputProvider);
    const ModulationFrame live = container_.read(modulationEnvelopesProvider);
    const std::shared_ptr<TrackSignalsStore> store = container_.read(trackSignalsProvider).store;
    const Duration time = container_.read(playbackProvider).time;
    const std::vector<AnimProp> props = layer ? modulatableProps(*layer) : std::vector<AnimProp>{};
    bool listensLive = false;
    // Counted afresh each time: one modulation that follows a file is enough to make the playback
    // subscription refresh on playhead moves.
    followsFiles_ = false;
    // One index serves both lists, since the check above left one tile per modulation in the same
    // order.
    for (std::size_t i = 0; i < modulations.size(); ++i) {
        const Modulation& modulation = modulations[i];
        tiles_[i]->show(modulation, props, scene->audioTracks);
        const Meter meter = meterOf(modulation, *scene, input, live, *store, time, *l10n);
        tiles_[i]->showMeter(meter.envelope, meter.warning);
        listensLive = listensLive || liveSourceOf(*scene, modulation).has_value();
        followsFiles_ = followsFiles_ || followsFile(*scene, modulation);
    }
    // The playback listener compares against this to skip playback changes that leave the playhead
    // where it was.
    shownTime_ = time;
    // The input button shows if at least one modulation listens live, and the hint below only
    // while the input is also not on.
    inputButton_->setVisible(listensLive);
    // Also shown when no layer is found, as the list is empty then; the follow button is disabled
    // in that case.
    emptyHint_->setVisible(modulations.empty());
    inputHint_->setVisible(listensLive && input.status != AudioInputStatus::on);
    follow_->setEnabled(layer && !props.empty());
}

}  // namespace brivon
