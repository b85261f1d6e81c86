/*
 * Declares a section that remembers the shown layer by id only, so its buttons act on that layer
 * without holding the layer itself.
 */
#pragma once

#include "model/Shape.h"

#include <QString>
#include <QWidget>

#include <array>

class QButtonGroup;
class QLabel;
class QToolButton;

namespace brivon {

class AppLocalizations;
struct LayerShown;

namespace state {
class Container;
}

// The shape kind as four segments (quad, ellipse, triangle, polygon) and the quarter turns.
class ShapeSection : public QWidget {
    Q_OBJECT

public:
    // The array order is the order of the segments from left to right, and the constructor gives
    // its ends their own style.
    static constexpr std::array<ShapeKind, 4> kinds{ShapeKind::quad, ShapeKind::ellipse, ShapeKind::triangle, ShapeKind::polygon};

    explicit ShapeSection(state::Container& container, QWidget* parent = nullptr);

    void show(const LayerShown& shown);
    void retranslate(const AppLocalizations& l10n);

    QToolButton* kindButton(ShapeKind kind) const;
    QToolButton* rotateLeftButton() const { return left_; }
    QToolButton* rotateRightButton() const { return right_; }

private:
    state::Container& container_;
    // Set by each show() and read when a button is clicked.
    QString layerId_;
    QLabel* heading_;
    QButtonGroup* kindGroup_;
    QLabel* rotateLabel_;
    QToolButton* left_;
    QToolButton* right_;
};

}  // namespace brivon
