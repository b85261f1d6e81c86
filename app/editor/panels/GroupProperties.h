#pragma once

#include "model/LayerGroup.h"
#include "model/Scene.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace brivon {

class AppLocalizations;
class SwitchRow;
class ValueSlider;

namespace state {
class Container;
}

// The selected folder: its name, how many of the edited output's layers it holds, its visibility
// and opacity, and ungrouping.
class GroupProperties : public QWidget {
    Q_OBJECT

public:
    explicit GroupProperties(state::Container& container, QWidget* parent = nullptr);

    // The folder as found in the edited output's scene.
    void show(const LayerGroupPtr& group, const Scene& scene);
    void retranslate(const AppLocalizations& l10n);

    QLabel* name() const { return name_; }
    QLabel* count() const { return count_; }
    SwitchRow* visibleSwitch() const { return visible_; }
    ValueSlider* opacityRow() const { return opacity_; }
    QPushButton* ungroupButton() const { return ungroup_; }

private:
    state::Container& container_;
    LayerGroupPtr group_;
    int members_ = 0;
    QLabel* heading_;
    QLabel* name_;
    QLabel* count_;
    SwitchRow* visible_;
    ValueSlider* opacity_;
    QPushButton* ungroup_;
};

}  // namespace brivon
