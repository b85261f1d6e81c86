/*
 * Shows the editor's scene as a list of layers and folders, with a bar to add, group, duplicate
 * and remove. Taps, drops and menu choices don't alter the rows here: they call the scene or
 * selection notifier, and the subscriptions run refresh(), which rebuilds the rows from the
 * current state. A layer and a folder share one selection id, so it is looked up in the scene to
 * learn which it names. Menus are opened through the event queue and work with ids, because rows
 * may be replaced while a menu is up.
 */
#include "LayersPanel.h"

#include "AddLayerSheet.h"
#include "LayerListModel.h"
#include "LayerListView.h"
#include "ThumbnailPictures.h"
#include "editor/NamePrompts.h"
#include "show/DerivedScenes.h"
#include "show/SceneNotifier.h"
#include "show/SelectionNotifier.h"
#include "widgets/ActionSheet.h"
#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "l10n/LocalizationScope.h"
#include "state/Container.h"
#include "theme/BrivonIcons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace brivon {

namespace {

using Part = LayerRowDelegate::Part;

const QString renameAction = QStringLiteral("rename");
const QString newGroupAction = QStringLiteral("newgroup");
// A prefix carries the target's id within the action: "to:g1" means folder g1. No fixed action
// begins with "to:" or "out:", so the tests in runLayerAction() can't mistake one for the other.
const QString toGroupPrefix = QStringLiteral("to:");
const QString rootAction = QStringLiteral("root");
const QString toOutputPrefix = QStringLiteral("out:");
const QString duplicateAction = QStringLiteral("duplicate");
const QString deleteAction = QStringLiteral("delete");
const QString ungroupAction = QStringLiteral("ungroup");

// The filled button's 20 pixel corner radius is half its 40 pixel side, which makes it a circle.
QToolButton* barButton(const QString& icon, QWidget* parent, bool filled = false) {
    auto* button = new QToolButton(parent);
    button->setIcon(brivonIcon(icon, filled ? brivonColors::onPrimary : brivonColors::icon));
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    button->setFixedSize(40, 40);
    // Styled as the editor's other icon buttons; the filled one by its own sheet.
    if (!filled) button->setProperty("iconButton", true);
    if (filled)
        button->setStyleSheet(QStringLiteral("QToolButton { background-color: #42C8F5; border-radius: 20px; border: none; }"));
    return button;
}

}  // namespace

LayersPanel::LayersPanel(state::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    // One picture store serves the whole list, and it must exist before the view that takes a
    // reference to it.
    pictures_ = new ThumbnailPictures(container_, this);
    model_ = new LayerListModel(this);
    list_ = new LayerListView(*model_, *pictures_, this);
    // An item view paints its rows on its viewport, so that is what needs the update when a
    // picture arrives.
    connect(pictures_, &ThumbnailPictures::changed, list_->viewport(), qOverload<>(&QWidget::update));
    connect(list_, &LayerListView::partTapped, this, [this](int row, Part part) { tapped(row, static_cast<int>(part)); });
    connect(list_, &LayerListView::rowDropped, this, &LayersPanel::dropped);
    connect(list_, &LayerListView::menuRequested, this, [this](int row) {
        const LayerRow& r = model_->row(row);
        // The menu waits for the user; the list may be rebuilt meanwhile.
        const QString id = r.isGroup() ? r.group->id : r.layer->id;
        const bool group = r.isGroup();
        // Queued, so the view finishes handling its event before the menu opens and waits. With
        // the panel as context, the call is dropped if the panel is destroyed first.
        QMetaObject::invokeMethod(this, [this, id, group] { group ? openFolderMenu(id) : openLayerMenu(id); }, Qt::QueuedConnection);
    });

    title_ = new QLabel(this);
    title_->setProperty("textStyle", QStringLiteral("labelLarge"));
    empty_ = new QLabel(this);
    empty_->setProperty("textStyle", QStringLiteral("secondary"));
    empty_->setAlignment(Qt::AlignCenter);

    add_ = barButton(QStringLiteral("plus"), this, true);
    newFolder_ = barButton(QStringLiteral("folder-plus"), this);
    duplicate_ = barButton(QStringLiteral("copy"), this);
    remove_ = barButton(QStringLiteral("delete"), this);
    connect(add_, &QToolButton::clicked, this, [this] { showAddLayerSheet(this, container_); });
    connect(newFolder_, &QToolButton::clicked, this, [this] {
        // A selected layer goes straight into the new folder. With a folder or nothing selected,
        // the new folder starts empty.
        std::vector<QString> members;
        if (const auto layer = selectedLayer()) members.push_back(*layer);
        container_.notifier(sceneProvider).createGroup(members);
    });
    connect(duplicate_, &QToolButton::clicked, this, [this] {
        if (const auto layer = selectedLayer()) container_.notifier(sceneProvider).duplicate(*layer);
    });
    connect(remove_, &QToolButton::clicked, this, [this] {
        SceneNotifier& scene = container_.notifier(sceneProvider);
        // The folder is tried first, and each lookup yields nothing when the id is of the other
        // kind, so at most one of the two calls is made.
        if (const auto folder = selectedFolder())
            scene.deleteGroup(*folder);
        else if (const auto layer = selectedLayer())
            scene.remove(*layer);
    });

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 4, 8, 8);
    bar->setSpacing(4);
    bar->addWidget(add_);
    bar->addWidget(newFolder_);
    bar->addStretch();
    bar->addWidget(duplicate_);
    bar->addWidget(remove_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(16, 12, 16, 8);
    heading->addWidget(title_);
    column->addLayout(heading);
    // The list and the empty text have the same stretch and refresh() shows one at a time; a
    // hidden widget takes no room, so the visible one fills the column.
    column->addWidget(list_, 1);
    column->addWidget(empty_, 1);
    column->addLayout(bar);

    // Subscribed after the widgets and the model are made, since each callback ends up using them.
    sceneSubscription_ = container_.listen(editorSceneProvider, [this](const ScenePtr&) { refresh(); });
    selectionSubscription_ = container_.listen(selectionProvider, [this](const std::optional<QString>&) { refresh(); });
    l10nSubscription_ = container_.listen(l10nProvider, [this](const auto&) { retranslate(); });
    // Sets the first texts and rows if a language can already be found; otherwise event() tries
    // again once the panel is given a parent or shown.
    retranslate();
}

LayersPanel::~LayersPanel() = default;

const std::vector<LayerRow>& LayersPanel::rows() const {
    return model_->rows();
}

bool LayersPanel::event(QEvent* event) {
    // Placed in a view tree, or shown there, the widget takes the tree's language.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) retranslate();
    return QWidget::event(event);
}

// Does nothing while no language is in reach, leaving texts and rows as they are. Ends in
// refresh() because the rows are built with the language too.
void LayersPanel::retranslate() {
    const auto l10n = LocalizationScope::nearest(this);
    if (!l10n) return;
    title_->setText(l10n->layersHeading());
    empty_->setText(l10n->layersEmpty());
    const std::pair<QToolButton*, QString> tips[] = {{add_, l10n->layersAdd()},
                                                     {newFolder_, l10n->layersNewFolder()},
                                                     {duplicate_, l10n->layersDuplicate()},
                                                     {remove_, l10n->layersRemove()}};
    for (const auto& [button, tip] : tips) {
        button->setToolTip(tip);
        button->setAccessibleName(tip);
    }
    refresh();
}

// None when nothing is selected, when the id names a folder, or when the layer is no longer in the
// editor's scene. The button handlers rely on this and so do nothing for a stale selection.
std::optional<QString> LayersPanel::selectedLayer() const {
    const std::optional<QString> selected = container_.read(selectionProvider);
    if (!selected || !container_.read(editorSceneProvider)->mappingById(*selected)) return std::nullopt;
    return selected;
}

std::optional<QString> LayersPanel::selectedFolder() const {
    const std::optional<QString> selected = container_.read(selectionProvider);
    if (!selected || !container_.read(editorSceneProvider)->groupById(*selected)) return std::nullopt;
    return selected;
}

// Rebuilds the rows and brings the buttons in line with the selection. It works from the current
// state alone, so calling it once too often does no harm, and the three subscriptions can share
// it.
void LayersPanel::refresh() {
    const auto l10n = LocalizationScope::nearest(this);
    const ScenePtr scene = container_.read(editorSceneProvider);
    const std::optional<QString> selected = container_.read(selectionProvider);
    // Without a language scope above the panel, the container's language is used, so the model
    // gets one either way.
    model_->setRows(buildLayerRows(*scene), selected, l10n ? *l10n : *container_.read(l10nProvider));
    // Counted after the model is filled. Folders without layers have rows too, so the empty text
    // appears when the scene has neither layers nor folders.
    const bool empty = model_->rowCount() == 0;
    list_->setVisible(!empty);
    empty_->setVisible(empty);
    // A selection may name what an undo or a new document took away: it enables nothing.
    const bool layer = selected && scene->mappingById(*selected);
    duplicate_->setEnabled(layer);
    // Removing works for a layer or a folder, duplicating just for a layer, matching what the
    // click handlers do.
    remove_->setEnabled(layer || (selected && scene->groupById(*selected)));
}

void LayersPanel::tapped(int row, int part) {
    // A copy, not a reference: the calls below can lead to refresh(), which replaces the model's
    // rows, and the copy keeps the layer or folder alive until the call is done.
    const LayerRow r = model_->row(row);
    SceneNotifier& scene = container_.notifier(sceneProvider);
    switch (static_cast<Part>(part)) {
    case Part::eye:
        if (r.isGroup())
            scene.setGroupVisible(r.group->id, !r.group->visible);
        else
            scene.setVisible(r.layer->id, !r.layer->visible);
        return;
    // Assumes a layer row, as the chevron and options cases assume a folder row; the delegate's
    // partRect() gives these parts to no other kind.
    case Part::lock: scene.setLocked(r.layer->id, !r.layer->locked); return;
    case Part::chevron: scene.toggleGroupCollapsed(r.group->id); return;
    case Part::options: {
        // The id is copied for the queued call, by which time the row may be gone.
        const QString id = r.group->id;
        QMetaObject::invokeMethod(this, [this, id] { openFolderMenu(id); }, Qt::QueuedConnection);
        return;
    }
    case Part::body: container_.notifier(selectionProvider).select(r.isGroup() ? r.group->id : r.layer->id); return;
    default: return;
    }
}

// Both row numbers refer to the model's present rows, with the target counted as if the dragged
// row were already out. A drop that changes nothing gives no order, so no edit reaches the scene.
void LayersPanel::dropped(int from, int to) {
    const ScenePtr scene = container_.read(editorSceneProvider);
    if (const auto order = reorderLayerRows(*scene, model_->rows(), from, to))
        container_.notifier(sceneProvider).applyStackOrder(*order);
}

// Offers what can be done with one layer, leaving out targets where it already is. The entries
// depend on the layer's folder and output at the moment of opening; the choice is then carried out
// by id.
void LayersPanel::openLayerMenu(const QString& layerId) {
    const ScenePtr scene = container_.read(sceneProvider);
    const QuadMappingPtr layer = scene->mappingById(layerId);
    // The call was queued, so the layer may have been removed since the menu was asked for.
    if (!layer) return;
    const auto l10n = AppLocalizations::of(this);
    std::vector<ActionSheetEntry> entries{{.action = renameAction, .title = l10n->renameButton(), .icon = QStringLiteral("edit")},
                                          {.action = newGroupAction, .title = l10n->layerMenuNewFolder(), .icon = QStringLiteral("folder-plus")}};
    // One entry for each other folder: a layer in g1, with folders g1 and g2, is offered "to:g2".
    // A loose layer is offered every folder.
    for (const LayerGroupPtr& group : scene->groups)
        if (group->id != layer->groupId)
            entries.push_back({.action = toGroupPrefix + group->id, .title = l10n->layerMenuMoveTo(group->name), .icon = QStringLiteral("folder")});
    if (layer->groupId)
        entries.push_back({.action = rootAction, .title = l10n->layerMenuRemoveFromFolder(), .icon = QStringLiteral("folder-open")});
    // Outputs work the same way: with outputs A and B, a layer on A is offered "out:B", and with a
    // single output there is no such entry.
    for (const OutputDefPtr& output : scene->outputs)
        if (output->id != layer->outputId)
            entries.push_back({.action = toOutputPrefix + output->id, .title = l10n->layerMenuMoveTo(output->name), .icon = QStringLiteral("arrow-right")});
    entries.push_back({.action = duplicateAction, .title = l10n->layersDuplicate(), .icon = QStringLiteral("copy")});
    entries.push_back({.action = deleteAction, .title = l10n->layerMenuDelete(), .icon = QStringLiteral("delete"), .destructive = true});

    // Waits for the user's choice; closing the sheet without one leaves the layer untouched.
    const std::optional<QString> chosen = showActionSheet(this, entries);
    if (chosen) runLayerAction(layerId, *chosen);
}

// Carries out an action from openLayerMenu() against the scene as it is now, not as it was when
// the menu opened. A string that matches no action is ignored.
void LayersPanel::runLayerAction(const QString& layerId, const QString& action) {
    SceneNotifier& scene = container_.notifier(sceneProvider);
    if (action == renameAction) {
        // The prompt outlasts this panel when the layout is built anew: nothing of it after it.
        namePrompts::renameLayer(this, container_, layerId);
    } else if (action == newGroupAction) {
        scene.createGroup({layerId});
    } else if (action.startsWith(toGroupPrefix)) {
        // What follows the prefix is the folder's id: "to:g1" without its first three characters
        // is "g1".
        scene.moveToGroup(layerId, action.mid(toGroupPrefix.size()));
    } else if (action == rootAction) {
        // No folder id means the layer leaves its folder.
        scene.moveToGroup(layerId, std::nullopt);
    } else if (action.startsWith(toOutputPrefix)) {
        scene.moveToOutput(layerId, action.mid(toOutputPrefix.size()));
    } else if (action == duplicateAction) {
        scene.duplicate(layerId);
    } else if (action == deleteAction) {
        scene.remove(layerId);
    }
}

void LayersPanel::openFolderMenu(const QString& groupId) {
    // As with a layer, the folder may be gone by the time the queued call runs.
    if (!container_.read(sceneProvider)->groupById(groupId)) return;
    const auto l10n = AppLocalizations::of(this);
    const std::optional<QString> chosen = showActionSheet(
        this, {{.action = renameAction, .title = l10n->renameButton(), .icon = QStringLiteral("edit")},
               {.action = ungroupAction, .title = l10n->folderUngroup(), .icon = QStringLiteral("folder-open")},
               {.action = deleteAction, .title = l10n->folderDelete(), .icon = QStringLiteral("delete"), .destructive = true}});
    if (chosen) runFolderAction(groupId, *chosen);
}

// Rename and delete use the same action strings as the layer menu. What keeps them apart is that
// folder choices come through here, so "delete" reaches deleteGroup() and not remove().
void LayersPanel::runFolderAction(const QString& groupId, const QString& action) {
    SceneNotifier& scene = container_.notifier(sceneProvider);
    if (action == renameAction) {
        // As a layer's: nothing of this panel after the prompt.
        namePrompts::renameFolder(this, container_, groupId);
    } else if (action == ungroupAction) {
        scene.ungroup(groupId);
    } else if (action == deleteAction) {
        scene.deleteGroup(groupId);
    }
}

}  // namespace brivon
