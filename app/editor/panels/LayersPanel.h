#pragma once

#include "LayerRows.h"
#include "state/Subscription.h"

#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QToolButton;

namespace brivon {

class LayerListModel;
class LayerListView;
class ThumbnailPictures;

namespace state {
class Container;
}

// The list of the edited output's layers, front first, with folders: select, show and hide, lock,
// drag into a new order and into or out of folders, the layer and folder menus, and the bar that
// adds, groups, duplicates and removes. Every change is one scene operation.
class LayersPanel : public QWidget {
    Q_OBJECT

public:
    explicit LayersPanel(state::Container& container, QWidget* parent = nullptr);
    ~LayersPanel() override;

    const std::vector<LayerRow>& rows() const;
    LayerListView* list() const { return list_; }
    QLabel* emptyText() const { return empty_; }
    QToolButton* addButton() const { return add_; }
    QToolButton* newFolderButton() const { return newFolder_; }
    QToolButton* duplicateButton() const { return duplicate_; }
    QToolButton* removeButton() const { return remove_; }

    // The menus ask and wait, then act while the panel is still there.
    void openLayerMenu(const QString& layerId);
    void openFolderMenu(const QString& groupId);
    // What a menu entry asks for ("rename", "to:<folder id>", …).
    void runLayerAction(const QString& layerId, const QString& action);
    void runFolderAction(const QString& groupId, const QString& action);

protected:
    bool event(QEvent* event) override;

private:
    void refresh();
    void retranslate();
    void tapped(int row, int part);
    void dropped(int from, int to);
    // The selected layer of the edited output, or none.
    std::optional<QString> selectedLayer() const;
    // The selected folder of the scene, or none.
    std::optional<QString> selectedFolder() const;

    state::Container& container_;
    ThumbnailPictures* pictures_;
    LayerListModel* model_;
    LayerListView* list_;
    QLabel* title_;
    QLabel* empty_;
    QToolButton* add_;
    QToolButton* newFolder_;
    QToolButton* duplicate_;
    QToolButton* remove_;
    state::Subscription sceneSubscription_;
    state::Subscription selectionSubscription_;
    state::Subscription l10nSubscription_;
};

}  // namespace brivon
