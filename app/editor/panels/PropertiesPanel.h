#pragma once

#include "model/Duration.h"
#include "state/Subscription.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QStackedLayout;

namespace brivon {

class ColumnTabOrder;
class GroupProperties;
class LayerProperties;

namespace state {
class Container;
}

// The inspector of the edited output's selection: a layer's properties, a folder's, or a hint
// when neither is selected. It writes nothing itself; every control calls one scene operation
// and the panel follows the scene, the selection, the recording switch and the playhead, updating
// its controls in place.
class PropertiesPanel : public QWidget {
    Q_OBJECT

public:
    explicit PropertiesPanel(state::Container& container, QWidget* parent = nullptr);
    ~PropertiesPanel() override;

    // The page shown now: the hint, the folder or the layer.
    QWidget* shownPage() const;
    // Tab past the column's last control (or Shift+Tab before its first) calls this; without it
    // the focus goes round the column.
    void setTabExit(std::function<void()> leave);
    ColumnTabOrder* tabOrder() const { return tabOrder_; }
    QLabel* emptyText() const { return empty_; }
    GroupProperties* groupPage() const { return group_; }
    LayerProperties* layerPage() const { return layer_; }

protected:
    bool event(QEvent* event) override;

private:
    void refresh();
    void retranslate();

    state::Container& container_;
    QStackedLayout* pages_;
    QLabel* empty_;
    GroupProperties* group_;
    LayerProperties* layer_;
    ColumnTabOrder* tabOrder_;
    Duration shownTime_{-1};
    std::optional<QString> shownSelection_;
    state::Subscription sceneSubscription_;
    state::Subscription selectionSubscription_;
    state::Subscription recordingSubscription_;
    state::Subscription playbackSubscription_;
    state::Subscription l10nSubscription_;
};

}  // namespace brivon
