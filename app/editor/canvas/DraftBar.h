#pragma once

#include "show/CanvasTool.h"

#include <QFrame>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace brivon {

class AppLocalizations;

// Floats at the bottom of the canvas while the pen or the mask tool is on: what to do next,
// the count of the drawing's vertices, and its buttons (remove the last vertex, finish, cancel;
// or, on a layer that has a mask, remove the mask and done). Compact below 700 pixels: the
// buttons go on rows of their own under the message.
class DraftBar : public QFrame {
    Q_OBJECT

public:
    static constexpr int compactBelow = 700;
    static constexpr double compactTextScale = 1.2;
    static constexpr int buttonSide = 48;

    struct State {
        CanvasTool tool = CanvasTool::pen;
        int count = 0;
        // The selected layer, as stored, has a mask.
        bool hasMask = false;
        // The selection names a layer of the edited output.
        bool hasLayer = false;
    };
    struct Actions {
        std::function<void()> finish;
        std::function<void()> cancel;
        std::function<void()> removeLast;
        // None without a selected layer.
        std::function<void()> removeMask;
    };

    explicit DraftBar(QWidget* parent = nullptr);

    static QString message(const State& state, const AppLocalizations& l10n);

    void setState(const State& state, Actions actions, const AppLocalizations& l10n);
    // The room the canvas gives the bar; below 700 pixels (or with a text scale over 1.2) the
    // bar is compact.
    void setAvailableWidth(int width, double textScale = 1.0);
    bool isCompact() const { return compact_; }
    // The bar's size for the room it has.
    QSize sizeFor(int available) const;

    QLabel* messageLabel() const { return message_; }
    QToolButton* removeLastButton() const { return removeLast_; }
    QPushButton* finishButton() const { return finish_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* removeMaskButton() const { return removeMask_; }
    QPushButton* doneButton() const { return done_; }

private:
    void arrange();
    bool editingMask() const;

    State state_;
    Actions actions_;
    QLabel* icon_;
    QLabel* message_;
    QToolButton* removeLast_;
    QPushButton* finish_;
    QPushButton* cancel_;
    QPushButton* removeMask_;
    QPushButton* done_;
    QVBoxLayout* layout_;
    int available_ = 0;
    bool compact_ = false;
};

}  // namespace brivon
