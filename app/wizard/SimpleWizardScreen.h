#pragma once

#include "WizardState.h"
#include "editor/library/LibraryEffect.h"
#include "model/ReferencePhoto.h"
#include "model/Homography.h"
#include "state/Subscription.h"

#include <QFuture>
#include <QMetaObject>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace brivon {

class SnackBar;
class WizardEffectStep;
class WizardPhotoStep;
class WizardProjectStep;
class WizardProjectorStep;
class WizardStepBar;

namespace state {
class Container;
}

// The quick-projection page: from a new project to an effect on a projected surface in five
// steps (projector, photo, surface, effect, project). It keeps no document data: every change
// goes through the scene controller, the timeline editor and the output-mode holder, so it is
// undoable and saved like any edit. Its result is "editor" when the user asked for the full
// editor, none otherwise. While shown it keeps the outputs in step with the scene.
class SimpleWizardScreen : public QWidget {
    Q_OBJECT

public:
    static inline const QString editorResult = QStringLiteral("editor");
    // Narrower pages show only the current step's label.
    static constexpr int compactWidth = 600;

    using Result = std::shared_ptr<std::optional<QString>>;

    // `result` receives the page's result when it closes.
    SimpleWizardScreen(state::Container& container, Result result, QWidget* parent = nullptr);
    ~SimpleWizardScreen() override;

    // Creates and opens a new project, runs the wizard over the context's page and, when asked,
    // the editor; then reports, saves and closes the project. Finishes once the project is closed,
    // or earlier when the context went away.
    static QFuture<void> start(QWidget* context, state::Container& container);

    const WizardState& wizardState() const { return state_; }
    // The edited output's reference photo.
    std::optional<ReferencePhoto> photo() const;
    bool canContinue() const;

    void next();
    void back();
    // The app bar's back arrow and the system's back action.
    void backRequested();
    void closeWith(std::optional<QString> result);

    // The actions of the steps, as their buttons call them.
    void openProjector();
    void takePhoto(bool camera);
    void calibrate();
    void detectSurface();
    void editSurface();
    void useWholeProjection();
    void pickEffect(const LibraryEffect& effect);
    void pickColour();
    void pickOwnMedia(bool video);

    WizardStepBar* stepBar() const { return stepBar_; }
    QPushButton* backButton() const { return back_; }
    QPushButton* nextButton() const { return next_; }
    QPushButton* editorButton() const { return editor_; }
    WizardProjectorStep* projectorStep() const { return projectorStep_; }
    WizardPhotoStep* photoStep() const { return photoStep_; }
    WizardPhotoStep* surfaceStep() const { return surfaceStep_; }
    WizardEffectStep* effectStep() const { return effectStep_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    // Asks the host for its screens again; a failure shows as a message.
    void refreshDisplays();
    void setStep(WizardStep step);
    bool shown() const { return !closed_; }
    // The name of the station the first output is linked to, if any.
    std::optional<QString> linkedStation() const;
    // Whether the chosen output shows the test pattern: this computer's window in that mode, or
    // the linked station once it confirmed a state in that mode.
    bool patternShown() const;
    void showMessage(const QString& text);
    void failed(const char* what, const std::exception_ptr& error);
    // A failure of the host's display call shows as a message; `succeeded` runs after a success.
    void tellFailure(const QFuture<void>& call, const char* what, std::function<void()> succeeded = {});
    // Detects rectangles in the photo; `done` gets them (none on failure) while the page is shown.
    void detectIn(const QString& mediaPath, std::function<void(std::vector<Quad>)> done);
    void applySurface();
    // Content of the wizard's layer.
    void clearClips();
    void showContent();
    void playClip(PaintSourcePtr paint, Duration mediaDuration, Duration length, const QString& name);
    void filled(std::optional<QString> effectId, const QString& label);

    state::Container& container_;
    Result result_;
    WizardState state_;
    bool closed_ = false;

    QToolButton* barBack_;
    QLabel* title_;
    QPushButton* editor_;
    WizardStepBar* stepBar_;
    QStackedWidget* steps_;
    WizardProjectorStep* projectorStep_;
    WizardPhotoStep* photoStep_;
    WizardPhotoStep* surfaceStep_;
    WizardEffectStep* effectStep_;
    WizardProjectStep* projectStep_;
    QPushButton* back_;
    QPushButton* next_;
    SnackBar* message_;
    std::vector<state::Subscription> subscriptions_;
    std::vector<QMetaObject::Connection> connections_;
};

}  // namespace brivon
