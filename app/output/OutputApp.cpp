/*
 * Shows in a window the output states its channel delivers. Each state goes to the view, then to
 * the video pool, whose changes bring the started players back to the view; images needed soon are
 * loaded ahead. A dispose request empties the view and then the pool, and from then on states are
 * ignored.
 */
#include "OutputApp.h"

#include "OutputChannel.h"
#include "l10n/L10n.h"
#include "platform/HostMessenger.h"
#include "render/OutputView.h"
#include "render/RenderContext.h"
#include "render/VideoPool.h"
#include "state/Container.h"
#include "theme/BrivonTheme.h"
#include "theme/BrivonColors.h"

#include <QLocale>
#include <QVBoxLayout>

namespace brivon {

OutputApp::OutputApp(state::Container& container, QWidget* parent)
    : QWidget(parent),
      container_(container),
      pool_(std::make_unique<VideoPool>(ffmpegPlayers(engineMediaResolver(container)))),
      current_(OutputState::empty(OutputMode::normal)) {
    buildBrivonTheme().applyTo(*this);
    // An output window's texts are English (United States) only.
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // The same English texts serve the container's holder and the channel, which decodes states
    // with them.
    const auto english = lookupAppLocalizations(QStringLiteral("en"));
    container.notifier(l10nProvider).setCurrent(english);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* box = new QWidget(this);
    QPalette black = box->palette();
    black.setColor(QPalette::Window, QColor::fromRgba(brivonColors::canvas));
    box->setPalette(black);
    box->setAutoFillBackground(true);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    view_ = new OutputView(container.read(renderContextProvider), box);
    view_->setState(current_);
    boxLayout->addWidget(view_);
    layout->addWidget(box);

    // A video is drawn once its player has started.
    connect(pool_.get(), &VideoPool::changed, this, [this] { view_->setVideoPlayers(pool_->players()); });

    // Created last: its constructor sends "ready", after which states may arrive that need the
    // view and the pool.
    channel_ = std::make_unique<OutputChannel>(
        container.read(hostMessengerProvider), english, [this](OutputStatePtr state) { showState(std::move(state)); },
        [this] { return dispose(); }, [this] { return pool_->recover(); });
}

OutputApp::~OutputApp() {
    // The channel goes first because its callbacks use this object and the pool.
    channel_.reset();
    pool_->dispose();
}

void OutputApp::showState(OutputStatePtr state) {
    if (disposed_) return;
    // `current_` shares ownership of the state, so it stays valid for the calls below.
    current_ = std::move(state);
    view_->setState(current_);
    // Without volumes: every video of an output window plays muted. Failures leave what the pool
    // has, which the view shows.
    pool_->sync(current_->scene, current_->playing, toHash(current_->videoPositions), toHash(current_->videoSpeeds), {},
                current_->videosPlayedOnce, toHash(current_->videoSeamCues));
    container_.read(renderContextProvider)->loadAhead(current_->upcomingImages);
}

// The flag is set first so that a late state cannot start players again. The view gets the empty
// state before the pool lets its players go, and the returned future holds back the "disposed"
// answer until they are gone.
QFuture<void> OutputApp::dispose() {
    disposed_ = true;
    current_ = OutputState::empty(OutputMode::normal);
    view_->setState(current_);
    return pool_->disposeAll();
}

}  // namespace brivon
