/*
 * Builds the editor page and replaces its content when the layout mode changes. Resizes, shows and
 * language changes lead to relayout(), which submits a half-typed field, deletes the old layout
 * and makes a new one, handing it makeActions() as the callback for its buttons. Keys, buttons and
 * requests end in the same small methods, which choose between a column and a sheet by mode_.
 * Container listeners carry project, session and panel changes to the layout that exists at that
 * moment. The camera panel, the snack bar, the shortcuts and an open sheet outlast a relayout.
 */
#include "EditorScreen.h"

#include "CanvasArea.h"
#include "editor/camera/CameraPanel.h"
#include "EditorProjectActions.h"
#include "EditorShortcuts.h"
#include "FocusReturn.h"
#include "KeyboardEditing.h"
#include "LiveLauncher.h"
#include "NarrowLayout.h"
#include "PanelState.h"
#include "PropertiesPanelSlot.h"
#include "EditorTitle.h"
#include "SaveNow.h"
#include "widgets/SnackBar.h"
#include "ToolbarButton.h"
#include "WideLayout.h"
#include "show/PlaybackNotifier.h"
#include "show/PropertiesRequest.h"
#include "show/SceneNotifier.h"
#include "show/SceneSync.h"
#include "show/CanvasToolNotifier.h"
#include "widgets/AudioInputButton.h"
#include "widgets/CommitFocusedField.h"
#include "widgets/BottomSheet.h"
#include "editor/panels/LayersPanel.h"
#include "export/ExportSurface.h"
#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "l10n/LocalizationScope.h"
#include "net/NetGuard.h"
#include "project/CurrentProjectNotifier.h"
#include "state/Container.h"
#include "theme/BrivonIcons.h"

#include <QApplication>
#include <QHideEvent>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace brivon {

namespace {

// Opaque red, the same colour as in the Live label's style sheet in makeActions(); the two must
// change together.
constexpr QRgb liveButtonRed = 0xFFFF5252;

// Submits what was typed and not yet confirmed into a field within `part`.
void commitFieldIn(const QWidget& part) {
    // isAncestorOf() stops at a window's border, so a field in a dialog or sheet standing over the
    // page is left alone.
    if (const QWidget* focus = QApplication::focusWidget(); focus && part.isAncestorOf(focus)) commitFocusedField();
}

}  // namespace

EditorScreen::EditorScreen(state::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("editorScreen"));
    setProperty("page", true);
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    snack_ = new SnackBar(this);
    cameraPanel_ = new CameraPanel(container_, this);
    editing_ = std::make_unique<KeyboardEditing>(container_, &focusIsTyping);

    // The export's off-screen surface lives with the page.
    container_.read(exportSurfaceProvider);
    subscriptions_.push_back(container_.listen(currentProjectProvider, [this](const auto&) { refreshTitle(); }));
    subscriptions_.push_back(container_.listen(remoteSessionProvider, [this](const auto&) { refreshTitle(); }));
    // In the wide layout the Layers and Properties buttons only change the panel state; this
    // listener is what then moves the columns and tints the buttons.
    subscriptions_.push_back(container_.listen(panelStateProvider, [this](const PanelState& panels) {
        if (wide_) wide_->setPanels(panels);
        refreshPanelButtons();
    }));
    // Queued because the narrow layouts answer with a sheet whose exec() blocks: run directly, it
    // would hold up the notification that asked for it. A call still waiting when the page is
    // destroyed is dropped.
    subscriptions_.push_back(container_.listen(propertiesRequestProvider, [this](int) {
        QMetaObject::invokeMethod(this, [this] { guarded("[editor]", [this] { propertiesRequested(); }); }, Qt::QueuedConnection);
    }));
    // Forced, since a new language leaves the mode as it was and relayout() would otherwise return
    // early. Queued, so that the old layout is not deleted in the middle of the notification.
    subscriptions_.push_back(container_.listen(l10nProvider, [this](const auto&) {
        QMetaObject::invokeMethod(this, [this] { relayout(true); }, Qt::QueuedConnection);
    }));

    EditorShortcuts::Actions actions;
    actions.save = [this] { saveNow(this, container_); };
    actions.exportProject = [this] { editorProjectActions::exportProject(this, container_); };
    actions.open = [this] { editorProjectActions::openProjectFile(this, container_); };
    actions.togglePlay = [this] { container_.notifier(playbackProvider).togglePlay(); };
    actions.live = [this] { openLive(); };
    actions.nudge = [this](const QPointF& offset) { editing_->nudge(offset); };
    actions.deleteSelected = [this] { editing_->deleteSelected(); };
    actions.cycleVertex = [this](int delta) { editing_->cycleVertex(delta); };
    actions.setTool = [this](CanvasTool tool) { container_.notifier(canvasToolProvider).set(tool); };
    actions.undo = [this] { container_.notifier(sceneProvider).undo(); };
    actions.redo = [this] { container_.notifier(sceneProvider).redo(); };
    shortcuts_ = new EditorShortcuts(this, std::move(actions));
    new FocusReturn(this);
}

EditorScreen::~EditorScreen() {
    // Ends the nested event loop of showSheet() when the page goes while a panel is open.
    if (sheet_) sheet_->reject();
}

QString EditorScreen::title() const {
    const ProjectPtr project = container_.read(currentProjectProvider);
    // The pointer into the project's name is good for this call because `project` holds the
    // object; without a project, null lets editorTitle() move on to its fallback.
    return editorTitle(container_.read(remoteSessionProvider), project ? &project->name : nullptr);
}

// Null until the first layout is built, so callers have to check.
CanvasArea* EditorScreen::canvasArea() const {
    if (wide_) return wide_->canvasArea();
    if (narrow_) return narrow_->canvasArea();
    return nullptr;
}

void EditorScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Cheap on most steps of a drag: the layout is rebuilt only when a threshold is crossed, as
    // when an 800 high window goes from 900 to 899 wide and turns from wide to narrow.
    relayout();
}

void EditorScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Watching it keeps the outputs in step with the edits.
    if (!sync_.isActive()) sync_ = container_.listen(sceneSyncProvider, [](bool) {});
    // Catches up when an earlier resize came before the page had a language above it and so built
    // nothing.
    relayout();
    // The page takes the keyboard on its first show only; later shows leave the focus to
    // FocusReturn, which can give it back to the widget that had it.
    if (!focusTaken_) {
        focusTaken_ = true;
        setFocus(Qt::OtherFocusReason);
    }
}

void EditorScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Left, or covered by another page; a minimised window hides nothing for good.
    if (event->spontaneous()) return;
    // A field typed into and left unconfirmed keeps its text for the project being closed.
    commitFieldIn(*this);
    // Closed after the commit, so that the field's last value is submitted while synchronisation
    // still runs. The next show listens again.
    sync_.close();
}

void EditorScreen::relayout(bool force) {
    // Without a language above it the page cannot build yet; it does once placed.
    if (!LocalizationScope::nearest(this)) return;
    // The window's size decides, not the page's own, which may be smaller.
    const QSizeF window = QSizeF(this->window()->size());
    const EditorLayoutMode next = EditorLayoutMode::of(window);
    // Before the first layout mode_ is empty and equals no mode, so the first call gets past this
    // without force.
    if (!force && mode_ == next) return;
    // Set before the new layout is made, because makeActions() asks mode_ whether this is a phone.
    mode_ = next;

    // The layout goes with its fields: what was typed into one and not confirmed is submitted first.
    // An open panel sheet stands over the page and stays, and typing there goes on.
    if (content_) commitFieldIn(*content_);
    delete content_;
    // Plain pointers do not clear themselves as the QPointer members do; left as they were,
    // canvasArea() would return part of a deleted layout.
    wide_ = nullptr;
    narrow_ = nullptr;
    CanvasToolbar::Setup setup{.mode = next, .title = title(),
                               .actions = [this](QWidget* parent) { return makeActions(parent); }};
    // With 1200 by 800 the layout is wide. With 1000 by 500 it is the phone one, although the
    // width is over 900, because the shorter side is under 600. With 800 by 700 it is neither and
    // takes the last branch.
    if (next.wide) {
        wide_ = new WideLayout(container_, container_.read(panelStateProvider), std::move(setup), this);
        content_ = wide_;
    } else if (next.phone) {
        narrow_ = new NarrowLayout(
            container_, std::move(setup), [this] { openLayers(); }, [this] { openProperties(); }, this);
        content_ = narrow_;
    } else {
        // No panel callbacks here: off a phone makeActions() supplies the Layers and Properties
        // buttons itself.
        narrow_ = new NarrowLayout(container_, std::move(setup), {}, {}, this);
        content_ = narrow_;
    }
    layout()->addWidget(content_);
    // The new layout was added last and would cover its siblings. Raising the camera panel first
    // and the snack bar second restores the order, with messages on top.
    cameraPanel_->raise();
    snack_->raise();
    // The fresh buttons come with plain icons; this gives them the tint of the current panel
    // state.
    refreshPanelButtons();
}

std::vector<QWidget*> EditorScreen::makeActions(QWidget* parent) {
    const auto l10n = AppLocalizations::of(parent);
    const bool phone = mode_ && mode_->phone;
    const QString tip = l10n->editorLiveTooltip(shortcutText(primaryShortcut(Qt::Key_L)));
    std::vector<QWidget*> actions;
    live_ = toolbarIconButton(brivonIcon(QStringLiteral("live-display"), liveButtonRed), parent);
    if (!phone) {
        live_->setProperty("textButton", true);
        live_->setText(l10n->editorLiveButton());
        live_->setStyleSheet(QStringLiteral("color: #FF5252; font-weight: 600;"));
        showLabel(*live_, true);
    }
    live_->setObjectName(QStringLiteral("liveButton"));
    live_->setToolTip(tip);
    live_->setAccessibleName(tip);
    // Availability is read once, when the button is built. openLive() therefore asks again, which
    // also covers the shortcut, since that does not pass through the button.
    live_->setEnabled(container_.read(liveLauncherProvider)->available());
    connect(live_, &QToolButton::clicked, this, [this] { guarded("[editor]", [this] { openLive(); }); });
    actions.push_back(live_);
    actions.push_back(new AudioInputButton(container_, !phone, parent));
    // On a phone both stay null, and refreshPanelButtons() skips them.
    layersButton_ = nullptr;
    propertiesButton_ = nullptr;
    if (!phone) {
        layersButton_ = toolbarIconButton(brivonIcon(QStringLiteral("layers")), parent);
        layersButton_->setObjectName(QStringLiteral("layersButton"));
        layersButton_->setToolTip(l10n->layersHeading());
        layersButton_->setAccessibleName(l10n->layersHeading());
        connect(layersButton_, &QToolButton::clicked, this, [this] { guarded("[editor]", [this] { openLayers(); }); });
        propertiesButton_ = toolbarIconButton(brivonIcon(QStringLiteral("tune")), parent);
        propertiesButton_->setObjectName(QStringLiteral("propertiesButton"));
        propertiesButton_->setToolTip(l10n->editorPropertiesButton());
        propertiesButton_->setAccessibleName(l10n->editorPropertiesButton());
        connect(propertiesButton_, &QToolButton::clicked, this, [this] { guarded("[editor]", [this] { openProperties(); }); });
        actions.push_back(layersButton_);
        actions.push_back(propertiesButton_);
    }
    return actions;
}

void EditorScreen::refreshPanelButtons() {
    const PanelState panels = container_.read(panelStateProvider);
    const bool wide = mode_ && mode_->wide;
    const auto paint = [wide](QToolButton* button, const char* icon, bool shown) {
        if (!button) return;
        // Only the wide layout has columns that the panel state opens and closes. Elsewhere the
        // button opens a sheet, so it is not marked even when the state says the panel is shown.
        const bool selected = wide && shown;
        button->setIcon(brivonIcon(QString::fromLatin1(icon), selected ? brivonColors::primary : brivonColors::onSurfaceVariant));
        button->setProperty("selected", selected);
    };
    paint(layersButton_, "layers", panels.layers);
    paint(propertiesButton_, "tune", panels.properties);
}

void EditorScreen::refreshTitle() {
    // Does nothing before the first layout, which is no loss: relayout() passes the current title
    // along.
    if (CanvasArea* area = canvasArea()) area->toolbar()->setTitle(title());
}

void EditorScreen::openLayers() {
    if (mode_ && mode_->wide)
        container_.notifier(panelStateProvider).toggleLayers();
    else
        showSheet(Panel::layers);
}

void EditorScreen::openProperties() {
    if (mode_ && mode_->wide)
        container_.notifier(panelStateProvider).toggleProperties();
    else
        showSheet(Panel::properties);
}

// Shows where openProperties() toggles: a request that arrives with the column already open must
// not close it.
void EditorScreen::propertiesRequested() {
    if (mode_ && mode_->wide)
        container_.notifier(panelStateProvider).showProperties();
    else
        showSheet(Panel::properties);
}

void EditorScreen::showSheet(Panel panel) {
    // One sheet at a time: a request for either panel is ignored until the open one has closed.
    if (sheet_) return;
    // The local guard is needed besides sheet_: exec() runs an event loop in which the page itself
    // may be destroyed, and after that no member may be read.
    QPointer<BottomSheet> sheet = new BottomSheet(this, BottomSheet::Kind::window);
    sheet_ = sheet;
    sheet->setObjectName(panel == Panel::layers ? QStringLiteral("layersSheet") : QStringLiteral("propertiesSheet"));
    sheet->setHeightFraction(sheetFraction);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 16, 0, 0);
    if (panel == Panel::layers)
        column->addWidget(new LayersPanel(container_, sheet));
    else
        column->addWidget(makePropertiesPanel(container_, sheet));
    sheet->exec();
    // Null when the sheet was destroyed together with the page. Otherwise deleting it clears
    // sheet_, which lets the next sheet open.
    if (sheet) delete sheet.data();
}

void EditorScreen::openLive() {
    const auto launcher = container_.read(liveLauncherProvider);
    if (launcher->available()) launcher->open();
}

}  // namespace brivon
