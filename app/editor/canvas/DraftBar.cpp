/*
 * A floating bar for a pen or mask drawing in progress: an icon and message beside the buttons
 * that act on it. setState() supplies the texts, the enabled states and the callbacks, while
 * setAvailableWidth() chooses between one line and wrapped rows. Both call arrange() when the
 * layout has to change, which empties the layout and builds it again from the same widgets.
 * sizeFor() then reports the size for a given width from the current layout, so it belongs after
 * those two.
 */
#include "DraftBar.h"

#include "CanvasColors.h"
#include "l10n/AppLocalizations.h"
#include "theme/BrivonColors.h"
#include "theme/BrivonIcons.h"
#include "theme/ThemeStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace brivon {

namespace {

constexpr int padding = 12;
constexpr int iconSide = 22;
constexpr int gap = 12;
constexpr int buttonGap = 4;

// Every item of the layout taken out, nested layouts deleted, widgets kept.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        // A nested layout is its own layout item, so deleting it here frees the item too. Deleting
        // a widget's item leaves the widget alive as a child of the bar, ready to be placed again.
        if (QLayout* inner = item->layout()) {
            clearLayout(inner);
            delete inner;
        } else {
            delete item;
        }
    }
}

}  // namespace

DraftBar::DraftBar(QWidget* parent) : QFrame(parent) {
    makeFloatingPanel(*this);

    icon_ = new QLabel(this);
    icon_->setFixedSize(iconSide, iconSide);
    message_ = new QLabel(this);
    message_->setWordWrap(true);
    message_->setProperty("textStyle", QStringLiteral("bodyMedium"));
    removeLast_ = new QToolButton(this);
    setStyleProperty(*removeLast_, "iconButton", true);
    removeLast_->setFixedSize(buttonSide, buttonSide);
    removeLast_->setIconSize(QSize(22, 22));
    removeLast_->setIcon(brivonIcon(QStringLiteral("backspace"), brivonColors::onSurface));
    finish_ = new QPushButton(this);
    cancel_ = new QPushButton(this);
    setStyleProperty(*cancel_, "variant", QStringLiteral("text"));
    removeMask_ = new QPushButton(this);
    setStyleProperty(*removeMask_, "variant", QStringLiteral("destructive"));
    removeMask_->setIcon(brivonIcon(QStringLiteral("delete"), brivonColors::error));
    removeMask_->setIconSize(QSize(20, 20));
    done_ = new QPushButton(this);
    for (QWidget* button : std::initializer_list<QWidget*>{finish_, cancel_, removeMask_, done_})
        button->setMinimumSize(buttonSide, buttonSide);

    // The callbacks are looked up at the time of the click, so setState() can replace them without
    // reconnecting, and an empty one is simply skipped.
    connect(removeLast_, &QToolButton::clicked, this, [this] { if (actions_.removeLast) actions_.removeLast(); });
    connect(finish_, &QPushButton::clicked, this, [this] { if (actions_.finish) actions_.finish(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { if (actions_.cancel) actions_.cancel(); });
    // Done runs the same callback as Cancel; the two buttons are never visible together.
    connect(done_, &QPushButton::clicked, this, [this] { if (actions_.cancel) actions_.cancel(); });
    connect(removeMask_, &QPushButton::clicked, this, [this] { if (actions_.removeMask) actions_.removeMask(); });

    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(padding, 6, padding, 6);
    layout_->setSpacing(buttonGap);
    arrange();
}

QString DraftBar::message(const State& state, const AppLocalizations& l10n) {
    // The order matters: a mask tool without a layer gets its own message whatever the count, and
    // an existing mask hides the vertex count.
    if (state.tool == CanvasTool::mask && !state.hasLayer) return l10n.draftNoLayerToMask();
    if (state.tool == CanvasTool::mask && state.hasMask) return l10n.draftEditMask();
    if (state.count == 0) return l10n.draftEmpty();
    return l10n.draftVertices(state.count);
}

bool DraftBar::editingMask() const {
    return state_.tool == CanvasTool::mask && state_.hasLayer && state_.hasMask;
}

void DraftBar::setState(const State& state, Actions actions, const AppLocalizations& l10n) {
    // Read before state_ is replaced, because editingMask() looks at state_ and the comparison
    // below needs the old answer.
    const bool wasEditing = editingMask();
    state_ = state;
    actions_ = std::move(actions);
    message_->setText(message(state, l10n));
    const QRgb tone = state.tool == CanvasTool::mask ? canvasColors::amber : canvasColors::green;
    icon_->setPixmap(brivonIcon(state.tool == CanvasTool::mask ? QStringLiteral("mask") : QStringLiteral("pen"), tone)
                         .pixmap(QSize(iconSide, iconSide)));
    removeLast_->setToolTip(l10n.draftRemoveLast());
    removeLast_->setAccessibleName(l10n.draftRemoveLast());
    removeLast_->setEnabled(state.count >= 1);
    finish_->setText(l10n.draftFinish());
    // Three points are the fewest that enclose an area.
    finish_->setEnabled(state.count >= 3);
    cancel_->setText(l10n.cancelButton());
    removeMask_->setText(l10n.draftRemoveMask());
    removeMask_->setEnabled(static_cast<bool>(actions_.removeMask));
    done_->setText(l10n.draftDone());
    // The choice of buttons depends on editingMask() alone, so a changed vertex count updates
    // texts and enabled states without a new layout.
    if (wasEditing != editingMask() || layout_->isEmpty()) arrange();
    updateGeometry();
}

void DraftBar::setAvailableWidth(int width, double textScale) {
    // Either a narrow bar or enlarged text is enough to switch to the compact form.
    const bool compact = width < compactBelow || textScale > compactTextScale;
    available_ = width;
    if (compact == compact_ && !layout_->isEmpty()) return;
    compact_ = compact;
    arrange();
}

void DraftBar::arrange() {
    clearLayout(layout_);
    const bool mask = editingMask();
    std::vector<QWidget*> buttons;
    if (mask)
        buttons = {removeMask_, done_};
    else
        buttons = {removeLast_, finish_, cancel_};
    // Widgets outside the layout remain children of the bar and would stay on screen at their old
    // place, so the ones not in use are hidden explicitly.
    for (QWidget* button : {static_cast<QWidget*>(removeLast_), static_cast<QWidget*>(finish_),
                            static_cast<QWidget*>(cancel_), static_cast<QWidget*>(removeMask_),
                            static_cast<QWidget*>(done_)})
        button->setVisible(std::find(buttons.begin(), buttons.end(), button) != buttons.end());

    auto* head = new QHBoxLayout;
    head->setSpacing(gap);
    head->addWidget(icon_, 0, Qt::AlignVCenter);
    head->addWidget(message_, 1, Qt::AlignVCenter);
    layout_->addLayout(head);
    if (!compact_) {
        head->addSpacing(gap - head->spacing());
        for (QWidget* button : buttons) head->addWidget(button, 0, Qt::AlignVCenter);
        return;
    }
    // Greedy rows, each centred, as wide as the bar allows.
    const int room = std::max(available_ - 2 * padding - 24, buttonSide);
    QHBoxLayout* row = nullptr;
    int used = 0;
    for (QWidget* button : buttons) {
        const int width = button->sizeHint().expandedTo(button->minimumSize()).width();
        // With 300 available the room is 300 - 24 - 24 = 252. Buttons of 48, 100 and 110 then fill
        // 48 + 4 + 100 = 152 in the first row, and the third starts a new one because 152 + 4 +
        // 110 = 266. The first button in a row is placed even if it is wider than the room.
        if (!row || used + buttonGap + width > room) {
            row = new QHBoxLayout;
            row->setSpacing(buttonGap);
            // Two equal stretches centre the row; buttons are inserted before the last one, so
            // they stay between the two and in order.
            row->addStretch(1);
            row->addStretch(1);
            layout_->addLayout(row);
            used = 0;
        } else {
            used += buttonGap;
        }
        row->insertWidget(row->count() - 1, button);
        used += width;
    }
}

QSize DraftBar::sizeFor(int available) const {
    const int room = std::max(available - 24, 0);
    // The style sheet's fonts apply only after polishing, and the text measured below depends on
    // them.
    ensurePolished();
    message_->ensurePolished();
    // The layout's own width with the message on one line instead of wrapped.
    const int line = message_->fontMetrics().horizontalAdvance(message_->text()) + 2;
    // A wrapping label hints at a narrower width than its text needs on one line, so the
    // difference is added. With a hint of 400, a label hint of 120 and a line of 300, the natural
    // width is 580; an available width of 500 cuts that to 476, and the height is then taken for
    // the message wrapped at that width.
    const int natural = sizeHint().width() + std::max(0, line - message_->sizeHint().width());
    const int width = std::min(natural, room);
    return {width, layout_->totalHeightForWidth(width)};
}

}  // namespace brivon
