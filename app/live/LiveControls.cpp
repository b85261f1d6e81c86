/*
 * Joins the show's state to the controls of the live column. State comes in through subscriptions
 * that call refresh, refreshPreview or refreshProjectors, which read the container afresh; the
 * user's actions go out through the notifiers and return as state changes. The automatic GO is the
 * one path with a memory of its own: beatCounted compares each beat count with the last and calls
 * the same go() as the button. The constructor creates the widgets before it subscribes, since the
 * listeners use them, and then fills everything once.
 */
#include "LiveControls.h"

#include "LiveAutoGoRow.h"
#include "LiveBigButton.h"
#include "LiveCues.h"
#include "LivePreview.h"
#include "analytics/Analytics.h"
#include "audio/AudioInputController.h"
#include "show/DerivedScenes.h"
#include "show/MasterNotifier.h"
#include "show/OutputModeNotifier.h"
#include "show/PlaybackNotifier.h"
#include "show/SceneNotifier.h"
#include "show/SharedVideoPool.h"
#include "editor/panels/ConnectionDot.h"
#include "editor/panels/ProjectorsDialog.h"
#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "platform/DisplayProvider.h"
#include "render/RenderContext.h"
#include "render/VideoPool.h"
#include "state/Container.h"
#include "theme/BrivonColors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace brivon {

namespace {

// The slider counts in whole numbers, so a master level of 0.5 is step 500.
constexpr int masterSteps = 1000;
constexpr int minPreviewHeight = 160;
constexpr int progressSteps = 1000;
constexpr int fadeButtonWidth = 160;
constexpr int goHeight = 88;
constexpr QRgb blackoutActiveBackground = 0xFFF5F5F7;

// The row has no parent until addLayout hands it to the column, which then owns it.
QHBoxLayout* bareRow(int spacing) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

}  // namespace

LiveControls::LiveControls(state::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    preview_ = new LivePreview(container_.read(renderContextProvider), this);
    column->addWidget(preview_);

    auto* timeRow = bareRow(8);
    time_ = new QLabel(this);
    time_->setProperty("textStyle", QStringLiteral("displayMedium"));
    length_ = new QLabel(this);
    length_->setProperty("textStyle", QStringLiteral("secondary"));
    QFont lengthFont = length_->font();
    lengthFont.setPixelSize(18);
    length_->setFont(lengthFont);
    dot_ = new ConnectionDot(10, this);
    projectors_ = new QPushButton(this);
    projectors_->setProperty("variant", QStringLiteral("text"));
    projectors_->setFocusPolicy(Qt::NoFocus);
    connect(projectors_, &QPushButton::clicked, this, [this] { showProjectorsDialog(this, container_); });
    timeRow->addWidget(time_, 0, Qt::AlignBottom);
    timeRow->addWidget(length_, 0, Qt::AlignBottom);
    timeRow->addStretch(1);
    timeRow->addWidget(dot_, 0, Qt::AlignVCenter);
    timeRow->addWidget(projectors_, 0, Qt::AlignVCenter);
    column->addLayout(timeRow);

    progress_ = new QProgressBar(this);
    progress_->setProperty("thin", true);
    progress_->setRange(0, progressSteps);
    progress_->setTextVisible(false);
    column->addWidget(progress_);

    go_ = new LiveBigButton(this);
    go_->setIconName(QStringLiteral("skip-next"));
    go_->setButtonSize(goHeight);
    go_->setLabelFont(26, true);
    go_->setIconSize(QSize(30, 30));
    go_->setAction([this] { go(); });
    // GO stays filled for good; refresh changes its label but not this flag.
    go_->setActive(true);
    column->addWidget(go_);

    autoGo_ = new LiveAutoGoRow(container_, this);
    column->addWidget(autoGo_);

    auto* transport = bareRow(10);
    // Its action is set in refresh, since it has one only while the scene has cues.
    previous_ = new LiveBigButton(this);
    previous_->setIconName(QStringLiteral("skip-previous"));
    play_ = new LiveBigButton(this);
    play_->setAction([this] { container_.notifier(playbackProvider).togglePlay(); });
    stop_ = new LiveBigButton(this);
    stop_->setIconName(QStringLiteral("stop"));
    stop_->setAction([this] { container_.notifier(playbackProvider).stop(); });
    for (LiveBigButton* button : {previous_, play_, stop_}) transport->addWidget(button, 1);
    column->addLayout(transport);

    auto* masterRow = bareRow(12);
    master_ = new QLabel(this);
    // Room for three digits, so that the slider does not shift as the percentage grows from 9 to
    // 100.
    master_->setMinimumWidth(master_->fontMetrics().horizontalAdvance(QStringLiteral("Master 100%")) + 8);
    masterSlider_ = new QSlider(Qt::Horizontal, this);
    masterSlider_->setRange(0, masterSteps);
    masterSlider_->setFocusPolicy(Qt::NoFocus);
    // refresh moves the slider with its signals blocked, so a level set elsewhere, as by a fade,
    // does not come back through here and get overwritten by its rounded step.
    connect(masterSlider_, &QSlider::valueChanged, this,
            [this](int value) { container_.notifier(masterProvider).set(double(value) / masterSteps); });
    fade_ = new LiveBigButton(this);
    fade_->setButtonSize(56, fadeButtonWidth);
    fade_->setAction([this] { toggleFade(); });
    masterRow->addWidget(master_);
    masterRow->addWidget(masterSlider_, 1);
    masterRow->addWidget(fade_);
    column->addLayout(masterRow);

    auto* modeRow = bareRow(10);
    pattern_ = new LiveBigButton(this);
    pattern_->setIconName(QStringLiteral("test-grid"));
    pattern_->setAction([this] { toggleMode(OutputMode::testPattern); });
    blackout_ = new LiveBigButton(this);
    blackout_->setIconName(QStringLiteral("eye-off"));
    blackout_->setActiveColours(QColor::fromRgba(blackoutActiveBackground), Qt::black);
    blackout_->setAction([this] { toggleMode(OutputMode::blackout); });
    modeRow->addWidget(pattern_, 1);
    modeRow->addWidget(blackout_, 2);
    column->addLayout(modeRow);
    column->addStretch(1);

    // The projectors' line counts the scene's outputs, which is why a scene change refreshes it as
    // well.
    subscriptions_.push_back(container_.listen(sceneProvider, [this](const auto&) {
        refresh();
        refreshProjectors();
    }));
    subscriptions_.push_back(container_.listen(playbackProvider, [this](const PlaybackState& playback) {
        refresh();
        const OutputStatePtr& shown = preview_->state();
        // A mere move of the playhead leaves the preview's state alone; it is set again only when
        // play or pause differs from what it shows, or when it has no state yet.
        if (!shown || shown->playing != playback.playing) refreshPreview();
    }));
    subscriptions_.push_back(container_.listen(outputModeProvider, [this](OutputMode) {
        refresh();
        refreshPreview();
    }));
    subscriptions_.push_back(container_.listen(masterProvider, [this](double) { refresh(); }));
    // The widgets hold finished strings, so a new language has to write each of them again.
    subscriptions_.push_back(container_.listen(l10nProvider, [this](const auto&) {
        autoGo_->refreshTexts();
        refresh();
        refreshProjectors();
    }));
    subscriptions_.push_back(container_.listen(editorResolvedProvider, [this](const ScenePtr&) { refreshPreview(); }));
    subscriptions_.push_back(container_.listen(audioInputProvider, [this](const AudioInputState& input) {
        const auto reading = input.readings.constFind(QString());
        // An input that is on but has no such reading counts as 0 beats. The next line puts -1 in
        // place of the count when the input is not on, even if an old reading is still there.
        const long long beats = reading == input.readings.constEnd() ? 0 : reading->beats;
        beatCounted(input.status == AudioInputStatus::on ? beats : -1);
    }));
    connections_.push_back(connect(container_.read(displayProvider).get(), &DisplayChannel::changed, this,
                                   &LiveControls::refreshProjectors));
    const std::shared_ptr<VideoPool> pool = container_.read(videoPoolProvider);
    // The pool's own connection stores this lambda, so a shared pointer captured in it would keep
    // the pool alive for as long as the connection lasts.
    connections_.push_back(connect(pool.get(), &VideoPool::changed, this,
                                   [this, pool = std::weak_ptr<VideoPool>(pool)] {
                                       if (const auto alive = pool.lock()) preview_->setVideoPlayers(alive->players());
                                   }));
    // The signal reports later changes only, so the players already there are handed over once.
    preview_->setVideoPlayers(pool->players());
    const AudioInputState input = container_.read(audioInputProvider);
    // Starts from the count already reached: with 12 beats counted, a first notification that
    // still says 12 does nothing in beatCounted.
    counted_ = input.status == AudioInputStatus::on && input.readings.contains(QString()) ? input.readings.value(QString()).beats : -1;
    refresh();
    refreshProjectors();
    refreshPreview();
}

LiveControls::~LiveControls() {
    // The base class would drop these connections only after this class's members are gone, and
    // the slots behind them use those members.
    for (const QMetaObject::Connection& connection : connections_) disconnect(connection);
}

void LiveControls::fitPreview(int available) {
    // Everything but the picture, so that the picture takes what is left of the height.
    auto* column = layout();
    int rest = column->contentsMargins().top() + column->contentsMargins().bottom();
    int items = 0;
    for (int i = 0; i < column->count(); ++i) {
        QLayoutItem* item = column->itemAt(i);
        // The preview is what is being sized, and the stretch at the end takes only spare height,
        // so neither counts as used.
        if (item->widget() == preview_ || item->spacerItem()) continue;
        rest += item->sizeHint().height();
        ++items;
    }
    // One gap for each counted item, the one under the preview included: seven items at a spacing
    // of 12 take 84.
    rest += column->spacing() * items;
    // With 900 available and 500 used, the picture may take 400. With 600 available only 100 would
    // be left, so it is held at 160 and the column asks for more than it was given.
    preview_->setMaximumPictureHeight(std::max(minPreviewHeight, available - rest));
}

void LiveControls::go() {
    container_.read(analyticsProvider)->track(QStringLiteral("live.go"));
    PlaybackNotifier& playback = container_.notifier(playbackProvider);
    // The jump comes first, so that playback starts from the cue and not from the old position.
    // Without cues GO only starts playback.
    if (!container_.read(sceneProvider)->markers.empty()) playback.nextMarker();
    // Read after the jump, so play is called only if the show is not playing by then.
    if (!container_.read(playbackProvider).playing) playback.play();
}

void LiveControls::toggleFade() {
    const double level = container_.read(masterProvider);
    // A level of exactly 0.5 fades up. refresh uses the same test for the button's label and
    // arrow, so the two must change together.
    container_.notifier(masterProvider).fadeTo(level > 0.5 ? 0.0 : 1.0, liveCues::fadeTime(*container_.read(sceneProvider)));
}

void LiveControls::toggleMode(OutputMode mode) {
    container_.notifier(outputModeProvider).toggle(mode);
}

void LiveControls::beatCounted(long long counted) {
    // The input's state also changes for other reasons, such as a new tempo; an unchanged count is
    // no new beat.
    if (counted_ == counted) return;
    const std::optional<long long> previous = counted_;
    // Stored before anything fires and also when nothing does, so each count is judged once and
    // the next one is compared with it.
    counted_ = counted;
    if (!liveCues::autoGoFires(previous, counted, container_.read(sceneProvider)->autoGoBeats)) return;
    // go() tracks an event of its own, so an automatic GO is recorded under both names.
    container_.read(analyticsProvider)->track(QStringLiteral("live.auto_go"));
    go();
}

// Rewrites the column from the current state on each change of scene, playback, mode, master or
// language. The buttons ignore a label, icon name or active flag that is unchanged, which spares
// them a new style sheet while the playhead moves.
void LiveControls::refresh() {
    const auto l10n = AppLocalizations::of(this);
    const ScenePtr scene = container_.read(sceneProvider);
    const PlaybackState playback = container_.read(playbackProvider);
    const OutputMode mode = container_.read(outputModeProvider);
    const double level = container_.read(masterProvider);
    const std::vector<MarkerPtr> cues = liveCues::cuesOf(*scene);
    const std::optional<std::size_t> current = liveCues::currentCue(cues, playback.time);

    // With cues but none of them current, GO names the first cue as its target.
    go_->setLabel(!cues.empty() && !current ? l10n->liveGoTo(cues.front()->name) : l10n->liveGo());
    autoGo_->setBeats(scene->autoGoBeats);
    previous_->setLabel(l10n->livePrevious());
    // An empty function disables the button, so there is no going back in a scene without cues.
    previous_->setAction(cues.empty() ? std::function<void()>()
                                      : [this] { container_.notifier(playbackProvider).previousMarker(); });
    play_->setLabel(playback.playing ? l10n->livePause() : l10n->livePlay());
    play_->setIconName(playback.playing ? QStringLiteral("pause") : QStringLiteral("play"));
    play_->setActive(playback.playing);
    stop_->setLabel(l10n->liveStop());

    master_->setText(l10n->masterPercent(int(std::lround(level * 100))));
    {
        // Without the blocker, a level of 0.7564 would set step 756 and be written back to the
        // master as 0.756.
        const QSignalBlocker quiet(masterSlider_);
        masterSlider_->setValue(int(std::lround(level * masterSteps)));
    }
    const bool fadesOut = level > 0.5;
    fade_->setLabel(fadesOut ? l10n->liveFadeOut() : l10n->liveFadeIn());
    fade_->setIconName(fadesOut ? QStringLiteral("arrow-down") : QStringLiteral("arrow-up"));
    pattern_->setLabel(l10n->livePattern());
    pattern_->setActive(mode == OutputMode::testPattern);
    blackout_->setLabel(l10n->liveBlackout());
    blackout_->setActive(mode == OutputMode::blackout);

    const Duration length = scene->timelineLength();
    time_->setText(liveCues::formatTime(playback.time));
    length_->setText(QStringLiteral(" / ") + liveCues::formatTime(length));
    const long long lengthMs = std::chrono::duration_cast<std::chrono::milliseconds>(length).count();
    const long long timeMs = std::chrono::duration_cast<std::chrono::milliseconds>(playback.time).count();
    // 30 s of 120 s gives 0.25 and so step 250. An empty timeline shows 0 instead of dividing by
    // zero, and a time past the end stays at 1000.
    const int progress = lengthMs <= 0 ? 0 : int(std::clamp(double(timeMs) / double(lengthMs), 0.0, 1.0) * progressSteps);
    if (progress != progress_->value()) {
        // QProgressBar repaints the window at once when its value moves, for every seek and
        // toggle; the next paint of the window is soon enough.
        progress_->setUpdatesEnabled(false);
        progress_->setValue(progress);
        progress_->setUpdatesEnabled(true);
    }
}

void LiveControls::refreshProjectors() {
    const auto l10n = AppLocalizations::of(this);
    // Displays and outputs come from different holders, so this has to run when either of them
    // changes.
    const std::size_t connected = container_.read(displayProvider)->connected().size();
    const std::size_t outputs = container_.read(sceneProvider)->outputs.size();
    dot_->setConnected(connected > 0);
    projectors_->setText(connected == 0 ? l10n->liveNoProjector() : l10n->projectorsCount(int(connected), int(outputs)));
}

void LiveControls::refreshPreview() {
    showEditedOutput(*preview_, container_);
}

}  // namespace brivon
