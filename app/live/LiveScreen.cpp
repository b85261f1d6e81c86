/*
 * Builds the live page once and moves its two main widgets, the controls and the cue list, between
 * a two-column and a one-column layout as the width changes. Changes of the scene or the playback
 * state refresh the cue list, and a change of language refreshes the texts. Taps on a cue and key
 * presses go the other way, to the playback notifier and the controls. Closing only emits a
 * signal, which open() has tied to the navigator.
 */
#include "LiveScreen.h"

#include "LiveControls.h"
#include "LiveCueList.h"
#include "LiveCues.h"
#include "LivePreview.h"
#include "analytics/Analytics.h"
#include "show/PlaybackNotifier.h"
#include "show/SceneNotifier.h"
#include "show/SceneSync.h"
#include "widgets/SnackBar.h"
#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "media/BackgroundTask.h"
#include "shell/Navigator.h"
#include "state/Container.h"
#include "theme/BrivonColors.h"
#include "theme/BrivonIcons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace brivon {

namespace {

// The scroll areas take no focus, so that key presses stay with the screen, whose keyPressEvent()
// holds the shortcuts.
QScrollArea* liveScroller(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setProperty("plain", true);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

}  // namespace

LiveScreen::LiveScreen(state::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground);
    // The screen itself must be able to hold the focus for its shortcuts to work; showEvent()
    // claims it.
    setFocusPolicy(Qt::StrongFocus);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // Kept as a member because fitPreview() subtracts the bar's height from the window's.
    auto* titleBar = titleBar_ = new QHBoxLayout;
    titleBar->setContentsMargins(20, 10, 12, 10);
    title_ = new QLabel(this);
    title_->setProperty("textStyle", QStringLiteral("titleLarge"));
    back_ = new QPushButton(this);
    back_->setProperty("variant", QStringLiteral("text"));
    // A click must not move the focus to the button, where Space would press it instead of firing
    // GO.
    back_->setFocusPolicy(Qt::NoFocus);
    back_->setIcon(brivonIcon(QStringLiteral("edit"), brivonColors::primary));
    connect(back_, &QPushButton::clicked, this, &LiveScreen::closeScreen);
    titleBar->addWidget(title_);
    titleBar->addStretch(1);
    titleBar->addWidget(back_);
    page->addLayout(titleBar);

    // The microphone button and automatic GO tell the show's operator here what they tell the editor.
    new SnackBar(this);

    controls_ = new LiveControls(container_, this);
    cueList_ = new LiveCueList(this);
    cueList_->onTapped([this](std::size_t index) {
        // The list is built again from the scene with the same sort as in refreshCues(), so a
        // tapped index means the same cue. The check below covers a scene that has fewer markers
        // by now.
        const std::vector<MarkerPtr> cues = liveCues::cuesOf(*container_.read(sceneProvider));
        if (index >= cues.size()) return;
        PlaybackNotifier& playback = container_.notifier(playbackProvider);
        playback.seek(cues[index]->time);
        // The seek comes first, so playback that was stopped starts at the cue; a running show
        // just jumps.
        if (!container_.read(playbackProvider).playing) playback.play();
    });

    auto* wide = new QWidget(this);
    auto* columns = new QHBoxLayout(wide);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    cueScroll_ = liveScroller(wide);
    mainScroll_ = liveScroller(wide);
    columns->addWidget(cueScroll_, 2);
    columns->addWidget(mainScroll_, 3);

    // Unlike the two wide scrollers, which receive the cue list or the controls directly, this one
    // keeps a permanent holder widget whose column takes both.
    narrowScroll_ = liveScroller(this);
    auto* narrow = new QWidget(narrowScroll_);
    narrowColumn_ = new QVBoxLayout(narrow);
    narrowColumn_->setContentsMargins(0, 0, 0, 12);
    narrowColumn_->setSpacing(0);
    narrowScroll_->setWidget(narrow);
    narrow->setAutoFillBackground(false);

    auto* bodyHolder = new QWidget(this);
    // The order of insertion matters: arrange() selects index 0 for two columns and index 1 for
    // one.
    body_ = new QStackedLayout(bodyHolder);
    body_->addWidget(wide);
    body_->addWidget(narrowScroll_);
    page->addWidget(bodyHolder, 1);

    const auto cuesChanged = [this](const auto&) { refreshCues(); };
    subscriptions_.push_back(container_.listen(sceneProvider, cuesChanged));
    subscriptions_.push_back(container_.listen(playbackProvider, cuesChanged));
    subscriptions_.push_back(container_.listen(l10nProvider, [this](const auto&) { refreshTexts(); }));
    // The outputs follow the playhead, mode and master level while the show runs here.
    subscriptions_.push_back(container_.listen(sceneSyncProvider, [](bool) {}));

    // The first call always goes through, since arranged_ is still false; until then the controls
    // and the cue list are in no layout.
    arrange(width() >= twoColumnWidth);
    refreshTexts();
    refreshCues();
}

LiveScreen::~LiveScreen() = default;

// The new screen is parented to the navigator's current view. Its closed() signal pops it, with
// the screen itself as the connection's context, so the connection ends with the screen. The push
// runs in a callback given to the analytics call, whose future is returned.
QFuture<void> LiveScreen::open(Navigator& navigator, state::Container& container) {
    QWidget* pages = navigator.currentContext();
    if (!pages) return finishedFuture();
    auto* screen = new LiveScreen(container, pages);
    // The navigator outlives the pages it shows.
    QObject::connect(screen, &LiveScreen::closed, screen, [&navigator, screen] { navigator.pop(screen); });
    return container.read(analyticsProvider)->screen<void>(QStringLiteral("live"), [&] { return navigator.push(screen); });
}

void LiveScreen::closeScreen() {
    emit closed();
}

// Does nothing while the column count stays the same, so it can be called on every resize.
// Otherwise it detaches both widgets from wherever they are, places them again and switches the
// visible page.
void LiveScreen::arrange(bool twoColumns) {
    if (arranged_ && twoColumns == twoColumns_) return;
    arranged_ = true;
    twoColumns_ = twoColumns;
    // The widgets are taken out first because a scroll area deletes the widget it holds when it is
    // given another or destroyed. Taking from an empty area, or removing a widget the column does
    // not hold, has no effect, so the same four calls serve both directions.
    cueScroll_->takeWidget();
    mainScroll_->takeWidget();
    narrowColumn_->removeWidget(controls_);
    narrowColumn_->removeWidget(cueList_);
    if (twoColumns) {
        cueScroll_->setWidget(cueList_);
        mainScroll_->setWidget(controls_);
        body_->setCurrentIndex(0);
    } else {
        narrowColumn_->addWidget(controls_);
        narrowColumn_->addWidget(cueList_);
        narrowColumn_->addStretch(1);
        body_->setCurrentIndex(1);
    }
    // A scroll area fills its widget with the window colour; the page shows through here.
    controls_->setAutoFillBackground(false);
    cueList_->setAutoFillBackground(false);
    // A widget is hidden when its parent changes, so both have to be shown again after the move.
    controls_->show();
    cueList_->show();
    fitPreview();
}

// In one column the picture gets two fifths of the window's height but at least 160: a height of
// 1000 gives 400, while 300 would give 120 and is raised to 160.
void LiveScreen::fitPreview() {
    // Two columns: the main column fits the window's height; one column scrolls anyway.
    const int below = height() - titleBar_->sizeHint().height();
    if (twoColumns_)
        controls_->fitPreview(below);
    else
        controls_->preview()->setMaximumPictureHeight(std::max(160, height() * 2 / 5));
}

void LiveScreen::refreshTexts() {
    const auto l10n = AppLocalizations::of(this);
    title_->setText(l10n->liveTitle());
    back_->setText(l10n->liveBackToEditor());
    cueList_->setTexts(l10n->liveNoCues(), l10n->liveNoCuesHint());
}

// Runs on each scene or playback change. List and index come from the same sorted copy, so the
// highlight cannot point into an older order.
void LiveScreen::refreshCues() {
    const std::vector<MarkerPtr> cues = liveCues::cuesOf(*container_.read(sceneProvider));
    cueList_->setCues(cues, liveCues::currentCue(cues, container_.read(playbackProvider).time));
}

void LiveScreen::keyPressEvent(QKeyEvent* event) {
    // Auto-repeated presses count as well, so a held key keeps firing.
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        controls_->go();
        break;
    case Qt::Key_B:
        controls_->toggleMode(OutputMode::blackout);
        break;
    case Qt::Key_F:
        controls_->toggleFade();
        break;
    case Qt::Key_Escape:
        closeScreen();
        break;
    default:
        // Other keys go to the base class, which ignores them so that they can travel on to the
        // parent; the handled ones are accepted below and stop here.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void LiveScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(width() >= twoColumnWidth);
    // arrange() returns early when the column count is unchanged, yet the preview's limit depends
    // on the height, so it is set again here.
    fitPreview();
}

void LiveScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setFocus();
}

}  // namespace brivon
