/*
 * Shows the live preview with a play and a blackout button, and keeps the three in step with
 * playback, output mode and the resolved scene. A press only calls a notifier; the buttons change
 * their look when the listener for that state runs and reads the container again. The container is
 * held by reference, so it has to outlive the widget. The constructor leaves the intro without
 * texts, so refresh must be called before the step is shown.
 */
#include "WizardProjectStep.h"

#include "WizardStepIntro.h"
#include "show/DerivedScenes.h"
#include "show/OutputModeNotifier.h"
#include "show/PlaybackNotifier.h"
#include "show/SharedVideoPool.h"
#include "l10n/AppLocalizations.h"
#include "live/LiveBigButton.h"
#include "live/LivePreview.h"
#include "render/RenderContext.h"
#include "render/VideoPool.h"
#include "state/Container.h"
#include "theme/BrivonColors.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace brivon {

namespace {

constexpr int wizardBigButtonHeight = 72;
constexpr int wizardPreviewMaxHeight = 360;
constexpr QRgb wizardBlackoutOn = 0xFFF5F5F7;

}  // namespace

WizardProjectStep::WizardProjectStep(state::Container& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    intro_ = new WizardStepIntro(this);
    column->addWidget(intro_);
    preview_ = new LivePreview(container_.read(renderContextProvider), this);
    preview_->setMaximumPictureHeight(wizardPreviewMaxHeight);
    column->addWidget(preview_);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    play_ = new LiveBigButton(this);
    play_->setButtonSize(wizardBigButtonHeight);
    play_->setLabelFont(20, true);
    play_->setActiveColours(QColor::fromRgba(brivonColors::error), Qt::white);
    play_->setAction([this] { container_.notifier(playbackProvider).togglePlay(); });
    blackout_ = new LiveBigButton(this);
    blackout_->setButtonSize(wizardBigButtonHeight);
    blackout_->setLabelFont(20, true);
    blackout_->setIconName(QStringLiteral("eye-off"));
    blackout_->setActiveColours(QColor::fromRgba(wizardBlackoutOn), Qt::black);
    blackout_->setAction([this] { container_.notifier(outputModeProvider).toggle(OutputMode::blackout); });
    row->addWidget(play_, 1);
    row->addWidget(blackout_, 1);
    column->addLayout(row);
    column->addStretch(1);

    // Generic, so that one callback serves providers of different types; the value passed is
    // ignored and the current state is read from the container.
    const auto follow = [this](const auto&) {
        refreshButtons();
        showEditedOutput(*preview_, container_);
    };
    // The playhead moves every tick: the buttons and the preview's state change only with the
    // playing flag.
    subscriptions_.push_back(container_.listen(playbackProvider, [this, follow](const PlaybackState& playback) {
        // The preview's last state doubles as the memory of the playing flag. A tick that only
        // moves the playhead finds the flag equal and stops here, while a preview without a state
        // lets the first update through.
        const OutputStatePtr& shown = preview_->state();
        if (!shown || shown->playing != playback.playing) follow(playback);
    }));
    subscriptions_.push_back(container_.listen(outputModeProvider, follow));
    subscriptions_.push_back(container_.listen(editorResolvedProvider, follow));
    // The pool's own signal connection stores the lambda below, so it captures a weak pointer; a
    // shared one would make the pool keep itself alive.
    const std::shared_ptr<VideoPool> pool = container_.read(videoPoolProvider);
    connections_.push_back(connect(pool.get(), &VideoPool::changed, this,
                                   [this, pool = std::weak_ptr<VideoPool>(pool)] {
                                       if (const auto alive = pool.lock()) preview_->setVideoPlayers(alive->players());
                                   }));
    // The signal reports later changes only, so the players that exist already are handed over
    // once by hand.
    preview_->setVideoPlayers(pool->players());
    // Fills buttons and preview before any change arrives; the 0 merely satisfies the unused
    // parameter.
    follow(0);
}

WizardProjectStep::~WizardProjectStep() {
    // Qt would drop these connections only in the QObject destructor, after this class's members
    // are gone, so they are cut while the members still exist.
    for (const QMetaObject::Connection& connection : connections_) disconnect(connection);
}

void WizardProjectStep::refresh(bool connected) {
    const auto l10n = AppLocalizations::of(this);
    intro_->setTexts(l10n->wizardDoneTitle(), connected ? l10n->wizardDoneText() : l10n->wizardDoneNoProjector());
    refreshButtons();
}

// Fetches texts and state anew on each call, so it serves both a state change and a change of
// language.
void WizardProjectStep::refreshButtons() {
    const auto l10n = AppLocalizations::of(this);
    const bool playing = container_.read(playbackProvider).playing;
    play_->setLabel(playing ? l10n->livePause().toUpper() : l10n->livePlay().toUpper());
    play_->setIconName(playing ? QStringLiteral("pause") : QStringLiteral("play"));
    play_->setActive(playing);
    blackout_->setLabel(l10n->liveBlackout());
    blackout_->setActive(container_.read(outputModeProvider) == OutputMode::blackout);
}

}  // namespace brivon
