#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace brivon {

class AppLocalizations;
class MeshStepper;
class SwitchRow;
struct LayerShown;

namespace state {
class Container;
}

// The mesh warp of a quad or ellipse: on and off, its columns and rows, and flattening it.
class MeshSection : public QWidget {
    Q_OBJECT

public:
    explicit MeshSection(state::Container& container, QWidget* parent = nullptr);

    void show(const LayerShown& shown);
    void retranslate(const AppLocalizations& l10n);

    SwitchRow* meshSwitch() const { return switch_; }
    MeshStepper* columns() const { return columns_; }
    MeshStepper* rows() const { return rows_; }
    QPushButton* flattenButton() const { return flatten_; }

private:
    state::Container& container_;
    QString layerId_;
    QLabel* heading_;
    SwitchRow* switch_;
    QWidget* meshRows_;
    MeshStepper* columns_;
    MeshStepper* rows_;
    QPushButton* flatten_;
};

}  // namespace brivon
