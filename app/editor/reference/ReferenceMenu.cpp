/*
 * Builds the menu's rows from the scene, the camera link and the live switch, and carries out the
 * chosen one. Opening the menu calls rebuild(), which also keeps the photo and live state it read.
 * A click triggers the row's action, chooseLater() hides the menu and queues choose(), and that
 * calls run() and turns a failure into a message. The row's value string ties these steps
 * together: it is stored on the action and is the key run() branches on. Changes to the photo go
 * through the scene notifier.
 */
#include "ReferenceMenu.h"

#include "LiveReference.h"
#include "ReferenceOpacityRow.h"
#include "ReferencePhotoActions.h"
#include "SurfaceSnap.h"
#include "show/DerivedScenes.h"
#include "show/SceneNotifier.h"
#include "editor/camera/CameraActions.h"
#include "editor/camera/CameraDialog.h"
#include "widgets/ListRow.h"
#include "widgets/MenuRows.h"
#include "widgets/MessagePlace.h"
#include "l10n/AppLocalizations.h"
#include "net/CameraLink.h"
#include "net/CameraPanelNotifier.h"
#include "state/Container.h"
#include "state/ErrorText.h"
#include "state/WhenFinished.h"
#include "theme/BrivonIcons.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QWidgetAction>

namespace brivon {

namespace {

constexpr int referenceRowIconSize = 20;

// What rebuild() needs for one row. The value becomes the action's object name and data, so it
// must match a branch in run() for the row to do something.
struct ReferenceRow {
    QString value;
    QIcon icon;
    QString title;
    QString subtitle;
    bool enabled = true;
    bool destructive = false;
};

// The edited output is the first one of the editor scene, so the scene must hold at least one
// output.
std::optional<ReferencePhoto> editedPhoto(state::Container& container) {
    return container.read(editorSceneProvider)->outputs.front()->reference;
}

}  // namespace

ReferenceMenu::ReferenceMenu(state::Container& container, QWidget* parent) : QMenu(parent), container_(container) {
    connect(this, &QMenu::aboutToShow, this, &ReferenceMenu::rebuild);
}

// The link is asked first: with a camera connected and a photo set, the look is still the
// connected video camera.
ReferenceMenu::ButtonLook ReferenceMenu::buttonLook(state::Container& container) {
    if (container.read(cameraLinkProvider)->connected()) return {QStringLiteral("videocam"), connectedColour};
    return {QStringLiteral("photo-camera"), editedPhoto(container) ? photoColour : brivonColors::icon};
}

// Messages, dialogs and the language lookup hang on the parent, which stays visible after the menu
// has closed; without a parent the menu itself stands in.
QWidget* ReferenceMenu::view() {
    return parentWidget() ? parentWidget() : this;
}

// Starts from an empty menu, so calling it again does not double the rows. The rows follow in
// groups: photo sources, camera, then the ones that need a photo.
void ReferenceMenu::rebuild() {
    clear();
    const auto l10n = AppLocalizations::of(view());
    const std::shared_ptr<CameraLink> link = container_.read(cameraLinkProvider);
    const bool connected = link->connected();
    // Kept as members because run() and the rows below work with the state the user saw.
    photo_ = editedPhoto(container_);
    live_ = container_.read(liveReferenceProvider);

    // Adds one row and wires its action. The disabled state is set on both the row widget and the
    // action, since the row takes the click and the action carries the trigger.
    const auto add = [this](const ReferenceRow& item) {
        QWidgetAction* action = menuRows::addRow(this, [&](QWidgetAction* entry) {
            // The menu sees no click on a plain action here, so the row widget passes its own
            // click on to the action.
            auto* row = new ListRow([entry] { entry->trigger(); }, this);
            row->setFixedSize(rowWidth, menuRows::rowHeight);
            row->setAccessibleName(item.title);
            // The theme's sheet sets label colours, so a disabled row is greyed here.
            if (item.destructive || !item.enabled)
                row->setStyleSheet(QStringLiteral("QLabel { color: %1; }")
                                       .arg(QColor::fromRgba(item.enabled ? removeColour : brivonColors::onSurfaceDim).name()));
            QHBoxLayout* layout = menuRows::rowLayout(row);
            QLabel* icon = menuRows::iconLabel(item.icon, referenceRowIconSize, row);
            if (!item.enabled)
                icon->setPixmap(item.icon.pixmap(QSize(referenceRowIconSize, referenceRowIconSize), row->devicePixelRatioF(),
                                                 QIcon::Disabled));
            layout->addWidget(icon);
            layout->addLayout(menuRows::twoLines(row, item.title, item.subtitle), 1);
            row->setEnabled(item.enabled);
            return row;
        });
        action->setObjectName(item.value);
        action->setData(item.value);
        action->setEnabled(item.enabled);
        // The handler keeps its own copy: item refers to a temporary that is gone by the time the
        // action fires.
        const QString value = item.value;
        connect(action, &QAction::triggered, this, [this, value] { chooseLater(value); });
    };

    add({.value = QStringLiteral("camera"), .icon = brivonIcon(QStringLiteral("photo-camera")),
         .title = l10n->referenceTakePhoto(), .subtitle = l10n->referenceTakePhotoSubtitle()});
    add({.value = QStringLiteral("file"), .icon = brivonIcon(QStringLiteral("image")), .title = l10n->referenceChoosePhoto()});
    addSeparator();
    add({.value = QStringLiteral("netcam"),
         .icon = brivonIcon(QStringLiteral("videocam"), connected ? connectedColour : brivonColors::icon),
         .title = connected ? l10n->cameraConnected(link->stationName()) : l10n->referenceNetworkCamera(),
         .subtitle = connected ? QString() : l10n->referenceNetworkCameraSubtitle()});
    // The panel, live and disconnect rows depend on a connection, so they are left out without
    // one.
    if (connected) {
        const bool panelVisible = container_.read(cameraPanelProvider).visible;
        add({.value = QStringLiteral("panel"),
             .icon = brivonIcon(panelVisible ? QStringLiteral("picture-in-picture-filled") : QStringLiteral("picture-in-picture")),
             .title = panelVisible ? l10n->referenceHideCameraWindow() : l10n->referenceShowCameraWindow()});
        add({.value = QStringLiteral("netphoto"), .icon = brivonIcon(QStringLiteral("photo-camera")),
             .title = l10n->referenceNetworkPhoto()});
        // Live frames are drawn with the photo's quad and opacity, so the row is disabled without
        // a photo; its subtitle then names the action that takes one from the camera.
        add({.value = QStringLiteral("live"),
             .icon = brivonIcon(live_ ? QStringLiteral("check-box") : QStringLiteral("check-box-blank")),
             .title = l10n->referenceLiveView(),
             .subtitle = photo_ ? QString() : l10n->referenceNetworkPhoto(),
             .enabled = photo_.has_value()});
        add({.value = QStringLiteral("netcam-off"), .icon = brivonIcon(QStringLiteral("videocam-off")),
             .title = l10n->referenceDisconnectCamera()});
    }
    // Calibration, detection, opacity and removal work on an existing photo, so the menu ends here
    // without one.
    if (!photo_) return;

    addSeparator();
    add({.value = QStringLiteral("calibrate"), .icon = brivonIcon(QStringLiteral("crop-free")),
         .title = l10n->referenceCalibrate()});
    add({.value = QStringLiteral("detect"), .icon = brivonIcon(QStringLiteral("magic-wand")),
         .title = l10n->referenceDetect(), .subtitle = l10n->referenceDetectSubtitle()});
    // The slider's handler holds this copy and replaces just the opacity. Moving from 0.5 to 0.7
    // writes the same path and quad with 0.7.
    const ReferencePhoto photo = *photo_;
    menuRows::addRow(this, [&](QWidgetAction* entry) {
        entry->setObjectName(opacityKey);
        entry->setData(opacityKey);
        auto* row = new ReferenceOpacityRow(l10n->propOpacity(), photo.opacity, [this, photo](double opacity) {
            try {
                // Passing the same key with each move lets the history join the moves of a drag.
                container_.notifier(sceneProvider).setReference(ReferencePhoto{photo.path, opacity, photo.quad}, opacityKey);
            } catch (const std::exception& error) {
                qWarning().noquote() << "[editor] opacidade da foto de referência:" << error.what();
            }
        }, this);
        row->setFixedSize(rowWidth, menuRows::rowHeight);
        return row;
    });
    add({.value = QStringLiteral("remove"), .icon = brivonIcon(QStringLiteral("delete"), removeColour),
         .title = l10n->referenceRemovePhoto(), .destructive = true});
}

// Separators carry no value and are skipped.
QStringList ReferenceMenu::values() const {
    QStringList found;
    for (QAction* action : actions())
        if (!action->isSeparator()) found << action->data().toString();
    return found;
}

// Null when the menu as last built has no such row, for example "live" without a connected camera.
QWidgetAction* ReferenceMenu::item(const QString& value) const {
    for (QAction* action : actions())
        if (!action->isSeparator() && action->data().toString() == value) return qobject_cast<QWidgetAction*>(action);
    return nullptr;
}

void ReferenceMenu::chooseLater(const QString& value) {
    // The menu closes first; the action runs once its rows are done with the event.
    hide();
    // Queued on this menu, so the call is dropped if the menu is destroyed before the event loop
    // gets to it.
    QMetaObject::invokeMethod(this, [this, value] { choose(value); }, Qt::QueuedConnection);
}

void ReferenceMenu::choose(const QString& value) {
    // An exception through the event loop would end the program.
    try {
        run(value);
    } catch (...) {
        // Taken as an exception_ptr because the catch also covers types not derived from
        // std::exception.
        const std::exception_ptr error = std::current_exception();
        qWarning().noquote() << "[editor] ação do menu de referência falhou:" << value << state::errorText(error);
        const auto l10n = AppLocalizations::of(view());
        tell(l10n->referenceActionFailed(l10n->failure(error)));
    }
}

void ReferenceMenu::tell(const QString& text) {
    MessagePlace::showMessage(view(), text);
}

// Exceptions leave this method and are handled in choose(). A value without a branch, such as that
// of the opacity row, does nothing.
void ReferenceMenu::run(const QString& value) {
    SceneNotifier& scene = container_.notifier(sceneProvider);
    if (value == QLatin1String("camera") || value == QLatin1String("file")) {
        usePickedPhoto(value == QLatin1String("camera"));
    } else if (value == QLatin1String("netcam")) {
        showCameraDialog(view(), container_);
    } else if (value == QLatin1String("netphoto")) {
        cameraActions::takeReferencePhoto(container_, view());
    } else if (value == QLatin1String("live")) {
        // Sets the opposite of what the row showed instead of flipping the current state: a box
        // drawn unchecked gives on, even if the switch changed in between.
        container_.notifier(liveReferenceProvider).set(!live_);
    } else if (value == QLatin1String("panel")) {
        container_.notifier(cameraPanelProvider).toggle();
    } else if (value == QLatin1String("netcam-off")) {
        // Live view goes off together with the link, so the switch does not stay on with no camera
        // behind it.
        container_.notifier(liveReferenceProvider).set(false);
        container_.read(cameraLinkProvider)->disconnectCamera();
    } else if (value == QLatin1String("calibrate")) {
        showCalibrationDialog(view(), container_);
    } else if (value == QLatin1String("detect")) {
        detectSurfaceForLayer(view(), container_);
    } else if (value == QLatin1String("remove")) {
        scene.setReference(std::nullopt);
    }
}

// Picks and imports a photo, makes it the reference and opens calibration. The pick can end at
// once or finish later, so the rest waits on the future.
void ReferenceMenu::usePickedPhoto(bool camera) {
    // Picking runs a dialog during which this menu can be deleted; the guard is checked before a
    // member is touched again.
    const QPointer<ReferenceMenu> self(this);
    QFuture<std::optional<QString>> picked = pickReferencePhoto(container_, view(), camera);
    // The picker's dialog may have outlived the editor page this menu belongs to.
    if (!self) return;
    state::whenFinished(picked, this, [this](QFuture<std::optional<QString>> result) {
        try {
            result.waitForFinished();  // rethrows the import's failure
            // No result means the import was cancelled, and an empty one that no file was chosen;
            // both leave the present photo alone.
            if (result.resultCount() == 0 || !result.result()) return;
            // The new photo starts with the default opacity and quad. It must be set before the
            // calibration dialog, which reads the photo back from the scene.
            container_.notifier(sceneProvider).setReference(ReferencePhoto{.path = *result.result()});
            showCalibrationDialog(view(), container_);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            qWarning().noquote() << "[editor] foto de referência não importada:" << state::errorText(error);
            const auto l10n = AppLocalizations::of(view());
            tell(l10n->mediaImportFailed(l10n->failure(error)));
        }
    });
}

}  // namespace brivon
