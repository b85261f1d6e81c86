#pragma once

#include "model/LayerMask.h"

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace brivon {

class AppLocalizations;
class SwitchRow;
class ValueSlider;
struct LayerShown;

namespace state {
class Container;
}

// The layer's mask: drawing one on the canvas, or its feather, inversion, editing and removal.
class MaskSection : public QWidget {
    Q_OBJECT

public:
    // A typed feather is kept up to this; the slider ends at half of it.
    static constexpr double maxFeather = 400;

    explicit MaskSection(state::Container& container, QWidget* parent = nullptr);

    void show(const LayerShown& shown);
    void retranslate(const AppLocalizations& l10n);

    QPushButton* drawButton() const { return draw_; }
    ValueSlider* featherRow() const { return feather_; }
    SwitchRow* invertSwitch() const { return invert_; }
    QPushButton* editButton() const { return edit_; }
    QPushButton* removeButton() const { return remove_; }

private:
    void useMaskTool();

    state::Container& container_;
    QString layerId_;
    LayerMaskPtr mask_;
    QLabel* heading_;
    QPushButton* draw_;
    QWidget* maskRows_;
    ValueSlider* feather_;
    SwitchRow* invert_;
    QPushButton* edit_;
    QPushButton* remove_;
};

}  // namespace brivon
