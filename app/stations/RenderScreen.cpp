/*
 * Draws the output state read from the container over the full page, with a close button and an
 * empty-output hint above it. The constructor builds the widgets, subscribes to its sources and
 * calls rebuild(), which reads the current values afresh, syncs the video pool and feeds the view
 * and the hint. Mouse input on the page or its view leads to showOverlay(), which starts the
 * one-shot hide timer again. Esc, the button and a null state all end in pop(), after which
 * rebuild() does nothing.
 */
#include "RenderScreen.h"

#include "net/CounterNotifier.h"
#include "net/RenderInfo.h"
#include "net/RenderStateNotifier.h"
#include "analytics/Analytics.h"
#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "render/OutputView.h"
#include "render/RenderContext.h"
#include "render/VideoPool.h"
#include "shell/Navigator.h"
#include "state/Container.h"
#include "theme/BrivonColors.h"
#include "theme/BrivonIcons.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace brivon {

namespace {

constexpr int overlayMargin = 12;

}  // namespace

void RenderScreen::push(state::Container& container) {
    const auto navigator = container.read(navigatorKeyProvider);
    // Checked before the page is constructed, because a page without a parent that no navigator
    // takes would have no owner.
    if (!navigator->currentContext()) return;
    auto* screen = new RenderScreen(container);
    // The time on this page counts for the station's area.
    static_cast<void>(container.read(analyticsProvider)->screen<void>(QStringLiteral("station"), [&] {
        return navigator->push(screen);
    }));
}

RenderScreen::RenderScreen(state::Container& container, QWidget* parent)
    : QWidget(parent),
      container_(container),
      pool_(std::make_shared<VideoPool>(ffmpegPlayers(engineMediaResolver(container)))) {
    setObjectName(QStringLiteral("renderScreen"));
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, QColor::fromRgba(brivonColors::canvas));
    setPalette(black);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new OutputView(container.read(renderContextProvider), this);
    // Without tracking, moves arrive only while a button is held. The view covers the page and
    // does not inherit the setting, so it needs its own.
    view_->setMouseTracking(true);
    view_->installEventFilter(this);
    layout->addWidget(view_);

    hint_ = new QLabel(this);
    hint_->setObjectName(QStringLiteral("renderEmptyHint"));
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setWordWrap(true);
    hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
    hint_->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 179); font-size: 16pt; background: transparent;"));
    hint_->hide();

    close_ = new QPushButton(this);
    close_->setObjectName(QStringLiteral("renderCloseButton"));
    close_->setIcon(brivonIcon(QStringLiteral("close"), brivonColors::onSurface));
    close_->setCursor(Qt::PointingHandCursor);
    // Readable over any picture the desk sends.
    close_->setStyleSheet(QStringLiteral("QPushButton { background: rgba(23, 23, 27, 210); color: #F5F5F7; border: 1px solid "
                                         "rgba(255, 255, 255, 60); border-radius: 16px; padding: 6px 14px; font-size: 11pt; }"));
    closeOpacity_ = new QGraphicsOpacityEffect(close_);
    closeOpacity_->setOpacity(1.0);
    close_->setGraphicsEffect(closeOpacity_);
    fade_ = new QPropertyAnimation(closeOpacity_, "opacity", this);
    fade_->setDuration(int(overlayFade.count()));
    connect(close_, &QPushButton::clicked, this, &RenderScreen::pop);

    hideTimer_.setSingleShot(true);
    hideTimer_.setInterval(overlayHideDelay);
    connect(&hideTimer_, &QTimer::timeout, this, [this] { setOverlay(false); });

    // rebuild() does not hand players to the view; they reach it through this signal, which is
    // connected before the first sync().
    connect(pool_.get(), &VideoPool::changed, this, [this] { view_->setVideoPlayers(pool_->players()); });
    // A null state delivered here closes the page, while a null state found by the first rebuild()
    // is shown as black.
    state_ = container_.listen(renderStateProvider, [this](const OutputStatePtr& state) {
        if (!state) {
            pop();
            return;
        }
        rebuild();
    });
    info_ = container_.listen(renderInfoProvider, [this](const std::optional<RenderInfo>&) { rebuild(); });
    mediaEpoch_ = container_.listen(renderMediaEpochProvider, [this](int) { static_cast<void>(pool_->recover()); });

    retranslate();
    rebuild();
    hideTimer_.start();
}

RenderScreen::~RenderScreen() {
    pool_->dispose();
}

// Can run inside a handler of the page or of its button, so the deletion is deferred until that
// handler has returned. The flag makes a second call before the deletion return at once.
void RenderScreen::pop() {
    if (popping_) return;
    popping_ = true;
    hideTimer_.stop();
    // removeWidget() leaves the stack as the page's parent, so the page still has to be hidden and
    // deleted below.
    if (auto* stack = qobject_cast<QStackedWidget*>(parentWidget())) stack->removeWidget(this);
    hide();
    deleteLater();
}

void RenderScreen::rebuild() {
    if (popping_) return;
    const OutputStatePtr received = container_.read(renderStateProvider);
    // Blackout rather than normal mode, so that the empty-output hint does not show before a state
    // has come.
    const OutputStatePtr state = received ? received : OutputState::empty(OutputMode::blackout);
    static_cast<void>(pool_->sync(state->scene, state->playing, toHash(state->videoPositions), toHash(state->videoSpeeds),
                                  {}, state->videosPlayedOnce, toHash(state->videoSeamCues)));
    container_.read(renderContextProvider)->loadAhead(state->upcomingImages);
    view_->setState(state);

    const bool empty = state->mode == OutputMode::normal && state->scene->mappings.empty();
    if (empty) {
        const std::optional<RenderInfo> info = container_.read(renderInfoProvider);
        const QString text = container_.read(l10nProvider)->emptyOutputHint(info ? info->outputId : QString(),
                                                                            info ? info->master : QString());
        // States come at the desk's pace; the overlay is laid out again only for a new text.
        if (text != hint_->text()) {
            hint_->setText(text);
            placeOverlay();
        }
    }
    hint_->setVisible(empty);
}

void RenderScreen::retranslate() {
    const auto l10n = container_.read(l10nProvider);
    close_->setText(l10n->renderCloseButton());
    close_->setAccessibleName(l10n->renderCloseButton());
    close_->adjustSize();
    placeOverlay();
}

void RenderScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LanguageChange) {
        retranslate();
        rebuild();
    }
}

void RenderScreen::placeOverlay() {
    close_->adjustSize();
    close_->move(width() - close_->width() - overlayMargin, overlayMargin);
    close_->raise();
    // At width 1000 the hint is min(952, 720) = 720 wide and starts at x = 140; at width 500 it is
    // 452 wide and starts at 24. Below 48 the difference turns negative, hence the clamp to 0.
    const int hintWidth = std::min(width() - 4 * overlayMargin, 720);
    hint_->setFixedWidth(std::max(hintWidth, 0));
    // A wrapped text takes the height its lines need at that width (adjustSize gives too little).
    hint_->setFixedHeight(std::max(hint_->heightForWidth(hint_->width()), 0));
    hint_->move((width() - hint_->width()) / 2, (height() - hint_->height()) / 2);
    hint_->raise();
}

void RenderScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlay();
}

void RenderScreen::setOverlay(bool shown) {
    overlayShown_ = shown;
    // An opacity of 0 does not stop a widget from taking input, so the faded button also lets the
    // mouse through and leaves the Tab order. The mouse then reaches the view beneath, whose
    // events bring the button back.
    close_->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    close_->setFocusPolicy(shown ? Qt::StrongFocus : Qt::NoFocus);
    fade_->stop();
    // Starting from the opacity reached so far lets a fade be reversed halfway, for example from
    // 0.4 up to 1.0, without a jump.
    fade_->setStartValue(closeOpacity_->opacity());
    fade_->setEndValue(shown ? 1.0 : 0.0);
    fade_->start();
}

void RenderScreen::showOverlay() {
    // While the button shows, a click or move changes nothing.
    if (overlayShown_) return;
    setOverlay(true);
    // The delay counts from here; moves made while the button shows return above and do not extend
    // it.
    hideTimer_.start();
}

void RenderScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        pop();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RenderScreen::mousePressEvent(QMouseEvent* event) {
    showOverlay();
    event->accept();
}

void RenderScreen::mouseMoveEvent(QMouseEvent* event) {
    showOverlay();
    event->accept();
}

// Sees the view's mouse events before the view does and returns the base result, so the view still
// gets them. If the view ignores one, it goes on to the page's own handler, where showOverlay()
// returns early.
bool RenderScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove)) showOverlay();
    return QWidget::eventFilter(watched, event);
}

}  // namespace brivon
