/*
 * Builds the wizard's page as five stacked steps and moves the user through them. Buttons change
 * state_ or start a step's action; step changes, the choice of a screen or station, and signals
 * from the scene, language, output mode, display and network lead to refresh, which rewrites the
 * widgets from state_ and the providers. next and back choose the neighbouring step and leave out
 * the surface when there is no photo. closeWith ends the page once, storing the result before the
 * navigator pops it. Failures of display calls come back through tellFailure as a log line and a
 * message.
 */
#include "SimpleWizardScreen.h"

#include "WizardEffectStep.h"
#include "WizardPhotoStep.h"
#include "WizardProjectStep.h"
#include "WizardProjectorStep.h"
#include "WizardStepBar.h"
#include "analytics/Analytics.h"
#include "show/DerivedScenes.h"
#include "show/OutputModeNotifier.h"
#include "show/PlaybackNotifier.h"
#include "show/SceneNotifier.h"
#include "show/SceneSync.h"
#include "widgets/MessagePlace.h"
#include "widgets/ScrollingArea.h"
#include "widgets/SnackBar.h"
#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "net/NetOutputs.h"
#include "platform/DisplayChannel.h"
#include "platform/DisplayProvider.h"
#include "shell/Navigator.h"
#include "state/Container.h"
#include "state/ErrorText.h"
#include "state/WhenFinished.h"
#include "theme/BrivonColors.h"
#include "theme/BrivonIcons.h"
#include "theme/ThemeStyle.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace brivon {

namespace {

constexpr int wizardColumnWidth = 880;

// A step's body in a column of readable width; scrolled unless the body scrolls by itself.
QWidget* wizardStepPage(QWidget* body, bool scrolls, QWidget* parent) {
    auto* centred = new QWidget;
    auto* sides = new QHBoxLayout(centred);
    sides->setContentsMargins(20, 16, 20, 16);
    body->setMaximumWidth(wizardColumnWidth);
    sides->addStretch(1);
    // The stretch of 100 against 1 on either side gives the body nearly the whole width until it
    // reaches its maximum; what is left is then shared by the sides. On a page 1500 wide, the
    // margins leave 1460, the body stops at 880 and about 290 stays free on the left and on the
    // right.
    sides->addWidget(body, 100);
    sides->addStretch(1);
    if (!scrolls) {
        centred->setParent(parent);
        return centred;
    }
    QScrollArea* scroll = makeScrollingArea(centred, Qt::Vertical, parent);
    scroll->setProperty("plain", true);
    return scroll;
}

}  // namespace

SimpleWizardScreen::SimpleWizardScreen(state::Container& container, Result result, QWidget* parent)
    : QWidget(parent), container_(container), result_(std::move(result)) {
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(Qt::StrongFocus);

    auto* bar = new QWidget(this);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 16, 8);
    barBack_ = new QToolButton(bar);
    barBack_->setProperty("iconButton", true);
    barBack_->setIcon(brivonIcon(QStringLiteral("chevron-left")));
    barBack_->setIconSize(QSize(24, 24));
    connect(barBack_, &QToolButton::clicked, this, &SimpleWizardScreen::backRequested);
    title_ = styledLabel("titleLarge", bar);
    editor_ = new QPushButton(bar);
    editor_->setProperty("variant", QStringLiteral("text"));
    editor_->setIcon(brivonIcon(QStringLiteral("tune"), brivonColors::primary));
    // Without focus of its own, a click on it leaves the keyboard focus where it was.
    editor_->setFocusPolicy(Qt::NoFocus);
    connect(editor_, &QPushButton::clicked, this, [this] { closeWith(editorResult); });
    barRow->addWidget(barBack_);
    barRow->addWidget(title_, 1);
    barRow->addWidget(editor_);

    auto* stepRow = new QHBoxLayout;
    stepRow->setContentsMargins(20, 4, 20, 8);
    stepBar_ = new WizardStepBar(this);
    stepBar_->setMaximumWidth(wizardColumnWidth);
    stepRow->addWidget(stepBar_);

    // Parented at once: the steps read their language from the views above them.
    steps_ = new QStackedWidget(this);
    projectorStep_ = new WizardProjectorStep(steps_);
    photoStep_ = new WizardPhotoStep(container_, steps_);
    photoStep_->setThirdNeedsPhoto(true);
    surfaceStep_ = new WizardPhotoStep(container_, steps_);
    // The step may hand over a null effect; it is dropped here because pickEffect takes a
    // reference.
    effectStep_ = new WizardEffectStep(
        container_, [this](const LibraryEffectPtr& effect) { if (effect) pickEffect(*effect); }, steps_);
    projectStep_ = new WizardProjectStep(container_, steps_);
    // The order of these pages must match the values of WizardStep: refresh turns the step into
    // the page index with a plain cast. A page added or moved here without the same change in the
    // enum would show the wrong step.
    steps_->addWidget(wizardStepPage(projectorStep_, true, steps_));
    steps_->addWidget(wizardStepPage(photoStep_, true, steps_));
    steps_->addWidget(wizardStepPage(surfaceStep_, true, steps_));
    steps_->addWidget(wizardStepPage(effectStep_, false, steps_));
    steps_->addWidget(wizardStepPage(projectStep_, true, steps_));

    // A screen of this computer and a linked station exclude each other as the place for the
    // pattern, so choosing a screen takes the station's choice back. The screen's id stays in
    // state_ when the station is chosen later.
    connect(projectorStep_, &WizardProjectorStep::chosen, this, [this](const QString& id) {
        state_.displayId = id;
        state_.stationChosen = false;
        refresh();
    });
    connect(projectorStep_, &WizardProjectorStep::stationChosen, this, [this] {
        state_.stationChosen = true;
        refresh();
    });
    connect(projectorStep_, &WizardProjectorStep::powerClicked, this, &SimpleWizardScreen::openProjector);
    connect(projectorStep_, &WizardProjectorStep::refreshClicked, this, &SimpleWizardScreen::refreshDisplays);
    // The index is the button's place in the list that refresh passes to setTexts: 0 takes a photo
    // with the camera, 1 chooses an existing one, 2 adjusts the corners. Reordering the labels
    // there means changing this mapping too.
    connect(photoStep_, &WizardPhotoStep::clicked, this, [this](int index) {
        if (index == 2) return calibrate();
        takePhoto(index == 0);
    });
    // Indices follow the surface step's setTexts in refresh: 0 detects again, 1 adjusts the
    // corners, and what remains, 2, takes the whole projection.
    connect(surfaceStep_, &WizardPhotoStep::clicked, this, [this](int index) {
        if (index == 0) return detectSurface();
        if (index == 1) return editSurface();
        useWholeProjection();
    });
    connect(effectStep_->imageButton(), &QPushButton::clicked, this, [this] { pickOwnMedia(false); });
    connect(effectStep_->videoButton(), &QPushButton::clicked, this, [this] { pickOwnMedia(true); });
    connect(effectStep_->colourButton(), &QPushButton::clicked, this, &SimpleWizardScreen::pickColour);

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("wizardBottomBar"));
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(20, 10, 20, 14);
    back_ = new QPushButton(bottom);
    back_->setProperty("variant", QStringLiteral("outlined"));
    back_->setIcon(brivonIcon(QStringLiteral("arrow-back")));
    connect(back_, &QPushButton::clicked, this, &SimpleWizardScreen::back);
    next_ = new QPushButton(bottom);
    // Right-to-left direction puts the icon after the text, so that the arrow points onward from
    // the label.
    next_->setLayoutDirection(Qt::RightToLeft);
    connect(next_, &QPushButton::clicked, this, &SimpleWizardScreen::next);
    bottomRow->addWidget(back_);
    bottomRow->addStretch(1);
    bottomRow->addWidget(next_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addLayout(stepRow);
    layout->addWidget(steps_, 1);
    layout->addWidget(bottom);

    message_ = new SnackBar(this);
    // The callback holds a guarded pointer instead of the bare page: it turns null when the page
    // is destroyed, and a message that comes later is dropped.
    const QPointer<SimpleWizardScreen> self(this);
    MessagePlace::install(*this, [self](const QString& text) {
        if (self) self->showMessage(text);
    });

    // Listening starts after the widgets above exist, because refresh uses their pointers without
    // a check. The new value is ignored: refresh reads what it needs from the container again.
    const auto changed = [this](const auto&) { refresh(); };
    subscriptions_.push_back(container_.listen(sceneProvider, changed));
    subscriptions_.push_back(container_.listen(l10nProvider, changed));
    subscriptions_.push_back(container_.listen(outputModeProvider, changed));
    // The outputs follow the scene, the playhead and the mode while the wizard is shown.
    subscriptions_.push_back(container_.listen(sceneSyncProvider, [](bool) {}));
    // The display channel and the network outputs are shared objects that can outlive the page, so
    // these connections are kept for the destructor to cut.
    const std::shared_ptr<DisplayChannel> display = container_.read(displayProvider);
    connections_.push_back(connect(display.get(), &DisplayChannel::changed, this, &SimpleWizardScreen::refresh));
    // The station's confirmations come more often than its links change: only they say that it
    // shows the pattern.
    const std::shared_ptr<NetOutputs> net = container_.read(netOutputsProvider);
    connections_.push_back(connect(net.get(), &NetOutputs::stateReceived, this, [this](const QString& outputId) {
        if (outputId == DisplayChannel::firstOutputId) refresh();
    }));
    // A first output the user sent to a station is where the pattern goes unless they choose again.
    state_.stationChosen = linkedStation().has_value();
    refreshDisplays();
    // Buttons and title have had no text so far; this first run fills them in.
    refresh();
}

SimpleWizardScreen::~SimpleWizardScreen() {
    // Qt itself would cut these connections in QObject's destructor, after state_ and the other
    // members are already gone. Cutting them here keeps a late signal from running refresh on a
    // half-destroyed page.
    for (const QMetaObject::Connection& connection : connections_) disconnect(connection);
}

// Reads the photo from the scene at each call rather than keeping a copy, so an undo or a new
// photo counts at once. No scene, a scene without outputs and an output without a photo give the
// same answer: none.
std::optional<ReferencePhoto> SimpleWizardScreen::photo() const {
    const ScenePtr scene = container_.read(editorSceneProvider);
    if (!scene || scene->outputs.empty()) return std::nullopt;
    return scene->outputs.front()->reference;
}

bool SimpleWizardScreen::canContinue() const {
    // Not while a photo is analysed: the next step would work on a provisional projected area.
    if (state_.busy) return false;
    // The effect step needs both a layer and content in it. The label is set by filled after
    // something was picked, so a layer that is still empty does not let the user go on.
    if (state_.step == WizardStep::effect) return state_.layerId && state_.contentLabel;
    return true;
}

// Does the work that belongs to leaving the current step, then moves on. The guard repeats what
// the disabled button already shows, since the method is public and can be called without the
// button.
void SimpleWizardScreen::next() {
    if (!canContinue()) return;
    const bool hasPhoto = photo().has_value();
    // Tracked before the switch, while state_.step is still the step being left.
    container_.read(analyticsProvider)->track(QStringLiteral("simple.step"), {{QStringLiteral("from"), wizardStepName(state_.step)},
                                                                              {QStringLiteral("photo"), hasPhoto}});
    switch (state_.step) {
    case WizardStep::projector:
        setStep(WizardStep::photo);
        break;
    case WizardStep::photo:
        // Without a photo there is nothing to detect a surface in: an earlier surface is
        // discarded, applySurface runs with none, and the wizard goes from photo straight to
        // effect. back takes the same shortcut the other way.
        if (!hasPhoto) {
            state_.surface.reset();
            applySurface();
            setStep(WizardStep::effect);
            break;
        }
        setStep(WizardStep::surface);
        // Detection starts by itself when no surface is held yet; one found or adjusted earlier is
        // kept when the user comes back through here. The step is set first, so the surface page
        // is already in view while detection runs.
        if (!state_.surface) detectSurface();
        break;
    case WizardStep::surface:
        applySurface();
        setStep(WizardStep::effect);
        break;
    case WizardStep::effect: {
        // Sets normal mode whatever the mode was, so a test pattern does not stay on the output.
        // Playback that is already running is left alone and keeps its position.
        container_.notifier(outputModeProvider).set(OutputMode::normal);
        if (!container_.read(playbackProvider).playing) container_.notifier(playbackProvider).play();
        setStep(WizardStep::project);
        break;
    }
    case WizardStep::project:
        closeWith(std::nullopt);
        break;
    }
}

// Goes one step back without undoing what the steps changed in the scene. From the effect step the
// photo decides: with one it returns to the surface, without one to the photo step, matching the
// way next came.
void SimpleWizardScreen::back() {
    switch (state_.step) {
    case WizardStep::projector:
        break;
    case WizardStep::photo:
        setStep(WizardStep::projector);
        break;
    case WizardStep::surface:
        setStep(WizardStep::photo);
        break;
    case WizardStep::effect:
        setStep(photo() ? WizardStep::surface : WizardStep::photo);
        break;
    case WizardStep::project:
        setStep(WizardStep::effect);
        break;
    }
}

// Differs from the bottom back button on the last step: here project closes the page with no
// result, while back would return to the effect. The projector step closes too, as nothing comes
// before it.
void SimpleWizardScreen::backRequested() {
    if (state_.step == WizardStep::projector || state_.step == WizardStep::project)
        closeWith(std::nullopt);
    else
        back();
}

void SimpleWizardScreen::closeWith(std::optional<QString> result) {
    if (closed_) return;
    // Set before the pop, so that a second click or Escape while the page is closing neither
    // overwrites the result nor pops again. It also makes shown() false for answers that arrive
    // later.
    closed_ = true;
    *result_ = std::move(result);
    container_.read(navigatorKeyProvider)->pop(this);
}

void SimpleWizardScreen::refreshDisplays() {
    // The text goes to the log; the user sees the localized message that failed builds.
    tellFailure(container_.read(displayProvider)->refreshDisplays(), "lista de telas ilegível:");
}

void SimpleWizardScreen::setStep(WizardStep step) {
    state_.step = step;
    refresh();
}

// Writes the whole page anew and keeps no record of what changed, so it can be called after a
// change of any kind and as often as needed. Apart from the widgets it touches just one thing, the
// station choice, which it clears when the link is gone.
void SimpleWizardScreen::refresh() {
    const auto l10n = AppLocalizations::of(this);
    const std::optional<ReferencePhoto> reference = photo();
    const std::shared_ptr<DisplayChannel> display = container_.read(displayProvider);

    title_->setText(l10n->wizardTitle());
    barBack_->setToolTip(l10n->wizardBack());
    barBack_->setAccessibleName(l10n->wizardBack());
    editor_->setText(l10n->wizardAdvancedEditor());
    QStringList labels;
    for (WizardStep step : wizardSteps) labels << wizardStepLabel(step, *l10n);
    stepBar_->setLabels(labels);
    stepBar_->setStep(state_.step);
    steps_->setCurrentIndex(int(state_.step));

    const std::optional<QString> station = linkedStation();
    // A link that ended takes its choice with it.
    if (!station) state_.stationChosen = false;
    // Built after the station choice was cleared above, because patternShown reads it: with a
    // stale choice it would ask the station instead of this computer's window.
    WizardProjectorStep::View projector{.screens = display->screens(),
                                        .chosen = state_.displayId,
                                        .stationChosen = state_.stationChosen,
                                        .projecting = patternShown()};
    if (station) {
        const auto outputs = container_.read(netOutputsProvider);
        projector.station = WizardProjectorStep::Station{.name = *station,
                                                         .connected = outputs->isConnected(DisplayChannel::firstOutputId),
                                                         .silent = outputs->isSilent(DisplayChannel::firstOutputId)};
    }
    projectorStep_->refresh(*l10n, projector);
    // The position of a label here is the index the step reports on a click, which the constructor
    // maps to an action; icons follow the same order.
    photoStep_->setTexts({l10n->wizardPhotoTitle(),
                          l10n->wizardPhotoText(),
                          {l10n->wizardTakePhoto(), l10n->referenceChoosePhoto(), l10n->wizardAdjustCorners()},
                          {QStringLiteral("photo-camera"), QStringLiteral("image"), QStringLiteral("crop-free")}});
    photoStep_->refresh(*l10n, reference, std::nullopt, state_.hint, state_.busy, false);
    surfaceStep_->setTexts({l10n->wizardSurfaceTitle(),
                            l10n->wizardSurfaceText(),
                            {l10n->wizardDetectAgain(), l10n->wizardAdjustCorners(), l10n->wizardWholeProjection()},
                            {QStringLiteral("magic-wand"), QStringLiteral("crop-free"), QStringLiteral("aspect-ratio")}});
    surfaceStep_->refresh(*l10n, reference, state_.surface, state_.hint, state_.busy, true);
    effectStep_->refresh(*l10n, state_.contentLabel, state_.effectId);
    projectStep_->refresh(display->isConnected());

    back_->setText(l10n->wizardBack());
    // Hidden on the first step, where back does nothing.
    back_->setVisible(state_.step != WizardStep::projector);
    QString nextText;
    switch (state_.step) {
    case WizardStep::projector:
        // The label tells what pressing the button will do in the present state: with no display
        // connected, no photo or no surface the user can still go on, and the text says so.
        nextText = display->isConnected() ? l10n->wizardContinue() : l10n->wizardContinueWithoutProjector();
        break;
    case WizardStep::photo:
        nextText = reference ? l10n->wizardContinue() : l10n->wizardContinueWithoutPhoto();
        break;
    case WizardStep::surface:
        nextText = state_.surface ? l10n->wizardContinue() : l10n->wizardUseWholeProjection();
        break;
    case WizardStep::effect:
        nextText = l10n->wizardProjectButton();
        break;
    case WizardStep::project:
        nextText = l10n->wizardFinish();
        break;
    }
    next_->setText(nextText);
    const bool finish = state_.step == WizardStep::project;
    next_->setIcon(brivonIcon(finish ? QStringLiteral("check") : QStringLiteral("arrow-right"), brivonColors::onPrimary));
    // Comes from the same test next makes, so the button is disabled while a photo is analysed and
    // on the effect step until content is chosen.
    next_->setEnabled(canContinue());
}

std::optional<QString> SimpleWizardScreen::linkedStation() const {
    return container_.read(netOutputsProvider)->stationName(DisplayChannel::firstOutputId);
}

// Setting the mode here is not enough for a yes. For this computer the output's window must be
// open too; for a station the last state it sent back must name the test pattern, so before its
// first answer the result is false.
bool SimpleWizardScreen::patternShown() const {
    if (container_.read(outputModeProvider) != OutputMode::testPattern) return false;
    const QString output = DisplayChannel::firstOutputId;
    if (!state_.stationChosen) return container_.read(displayProvider)->isWindowOpen(output);
    const std::optional<QString> received = container_.read(netOutputsProvider)->receivedState(output);
    return received && outputModeOfText(*received) == OutputMode::testPattern;
}

void SimpleWizardScreen::showMessage(const QString& text) {
    message_->showMessage(text);
}

// Logs the error in every case, but shows a message only while the page is open. Needs a live
// page, since it reads closed_ and the language from it.
void SimpleWizardScreen::failed(const char* what, const std::exception_ptr& error) {
    qWarning().noquote() << "[wizard]" << what << state::errorText(error);
    if (!shown()) return;
    const auto l10n = AppLocalizations::of(this);
    showMessage(l10n->referenceActionFailed(l10n->failure(error)));
}

void SimpleWizardScreen::tellFailure(const QFuture<void>& call, const char* what, std::function<void()> succeeded) {
    state::whenFinished(call, this, [this, what, succeeded = std::move(succeeded)](QFuture<void> done) {
        try {
            // The future is already finished here, so this does not block; it rethrows an
            // exception stored in it, which a void future would otherwise keep to itself.
            done.waitForFinished();
        } catch (...) {
            return failed(what, std::current_exception());
        }
        // Runs also when the page has been closed in the meantime; a callback that needs the open
        // page has to check shown() itself.
        if (succeeded) succeeded();
    });
}

void SimpleWizardScreen::keyPressEvent(QKeyEvent* event) {
    // Escape and the system's back key act like the arrow in the top bar. Accepting the event
    // keeps it from reaching the parents, which might otherwise go back a second time.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        backRequested();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SimpleWizardScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The comparison is strict: at 599 the bar is compact, at 600 it is not.
    stepBar_->setCompact(width() < compactWidth);
}

}  // namespace brivon
