#pragma once

#include <QTimer>
#include <QToolButton>

namespace brivon {

// One 36 × 36 icon cell of the tool palette. A long press, a secondary click or a click on the
// drop-down mark asks for its secondary action (the shape button's kind picker); these then do
// not click.
class PaletteButton : public QToolButton {
    Q_OBJECT

public:
    static constexpr int side = 36;
    static constexpr int longPressMs = 500;

    explicit PaletteButton(QWidget* parent = nullptr);

    // A small drop-down mark in the lower right corner.
    void setDropDownMark(bool shown);
    void setHasSecondary(bool has) { hasSecondary_ = has; }
    // The corner a click on which opens the secondary action, when the mark shows.
    QRect dropDownArea() const;

signals:
    void secondaryRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer longPress_;
    bool dropDownMark_ = false;
    bool hasSecondary_ = false;
    bool longPressed_ = false;
};

}  // namespace brivon
