/*
 * Builds a floating bar of mode chips and action buttons, and decides when it shows and how
 * compact it is. Clicks go to TransformCommands; changes of tool, selection, scene, mode or
 * language come back through refresh(), which shows or hides the bar, updates it and emits
 * layoutChanged. sizeFor() tries ever tighter forms for a given width through arrange(), and the
 * form it settles on stays in chipLabels_ and modeBelow_ for later refreshes.
 */
#include "TransformBar.h"

#include "show/CanvasToolNotifier.h"
#include "show/CanvasToolProviders.h"
#include "TransformCommands.h"
#include "show/SceneNotifier.h"
#include "show/SelectionNotifier.h"
#include "l10n/L10n.h"
#include "state/ListenAll.h"
#include "theme/BrivonColors.h"
#include "theme/BrivonIcons.h"
#include "theme/ThemeStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace brivon {

TransformBar::TransformBar(state::Container& container, QWidget* parent) : QFrame(parent), container_(container) {
    makeFloatingPanel(*this);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(6, 4, 6, 4);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The row keeps its natural width and scrolls when the bar is narrower.
    scroll_->setWidgetResizable(false);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(scroll_);
    row_ = new QWidget(scroll_);
    lines_ = new QVBoxLayout(row_);
    lines_->setContentsMargins(4, 2, 4, 2);
    lines_->setSpacing(0);
    // Holds the chips, the separator and the action buttons. The mode text starts at its end and
    // moves below it, into lines_, in the tightest form.
    controls_ = new QHBoxLayout;
    controls_->setSpacing(6);
    lines_->addLayout(controls_);
    for (const TransformMode mode : allTransformModes) {
        auto* chip = new QPushButton(row_);
        setStyleProperty(*chip, "chip", true);
        chip->setFocusPolicy(Qt::TabFocus);
        chip->setIconSize(QSize(16, 16));
        chips_[mode] = chip;
        controls_->addWidget(chip);
        connect(chip, &QPushButton::clicked, this, [this, mode] { TransformCommands(container_).selectMode(mode); });
    }
    auto* separator = new QFrame(row_);
    separator->setFrameShape(QFrame::VLine);
    separator->setFixedHeight(24);
    controls_->addWidget(separator);
    for (const TransformAction action : allTransformActions) {
        auto* button = new QToolButton(row_);
        setStyleProperty(*button, "iconButton", true);
        button->setFixedSize(40, 40);
        button->setIconSize(QSize(20, 20));
        button->setIcon(brivonIcon(transformActionIconName(action), brivonColors::onSurface));
        actions_[action] = button;
        controls_->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, action] { TransformCommands(container_).apply(action); });
    }
    modeText_ = new QLabel(row_);
    modeText_->setProperty("textStyle", QStringLiteral("bodySmall"));
    modeText_->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(brivonColors::onSurfaceVariant).name()));
    controls_->addSpacing(4);
    controls_->addWidget(modeText_);
    scroll_->setWidget(row_);

    // The scene is in the list because locking or removing the selected layer must hide the bar.
    subscriptions_ = state::listenAll(container_, [this] { refresh(); }, canvasToolProvider, selectionProvider,
                                      sceneProvider, transformModeProvider, l10nProvider);
    refresh();
}

TransformBar::~TransformBar() = default;

bool TransformBar::wanted() const {
    if (container_.read(canvasToolProvider) != CanvasTool::select) return false;
    const std::optional<QString> selected = container_.read(selectionProvider);
    if (!selected) return false;
    // A selected id without a layer in the scene counts as no selection.
    const QuadMappingPtr layer = container_.read(sceneProvider)->mappingById(*selected);
    return layer && !layer->locked;
}

void TransformBar::setAllowed(bool allowed) {
    if (allowed == allowed_) return;
    allowed_ = allowed;
    refresh();
}

void TransformBar::setWindowWidth(int width) {
    // Only crossing the icon threshold changes the look, so other widths are just stored. A stored
    // 0 counts as not yet set and goes on to refresh().
    if ((width >= iconWindowWidth) == (windowWidth_ >= iconWindowWidth) && windowWidth_ != 0) {
        windowWidth_ = width;
        return;
    }
    windowWidth_ = width;
    refresh();
}

// Measures by really arranging the row, so the call changes what the bar shows, and that form
// remains afterwards.
QSize TransformBar::sizeFor(int available) {
    const QMargins margins = contentsMargins() + layout()->contentsMargins();
    const int room = available - margins.left() - margins.right();
    // The roomiest form that fits; mode chips without labels need their icons.
    row_->ensurePolished();
    const auto tooLong = [this, room] {
        // The nested row's cached measures are only dropped by the next layout pass.
        controls_->invalidate();
        lines_->invalidate();
        return row_->sizeHint().width() > room;
    };
    const bool icons = windowWidth_ >= iconWindowWidth;
    // Starting from the roomiest form each time brings the labels back when the bar gets more
    // room.
    arrange(true, false);
    // Next come chips with icons only, then the mode text on a line of its own. Below the icon
    // threshold the labels must stay, and a row that is too long scrolls.
    if (icons && tooLong()) arrange(false, false);
    if (icons && tooLong()) arrange(false, true);
    // Called for its invalidation alone: the last arrange() may have changed the row, and
    // adjustSize() must not work from old measures.
    tooLong();
    row_->adjustSize();
    const QSize content = row_->sizeHint();
    const int natural = content.width() + margins.left() + margins.right();
    // A natural width of 700 with 500 available gives 500 plus height for the scroll bar; one of
    // 400 stays 400 without it. A negative room counts as 0.
    const int width = std::min(natural, std::max(available, 0));
    const int scrollBar = natural > available ? scroll_->horizontalScrollBar()->sizeHint().height() : 0;
    return {width, content.height() + margins.top() + margins.bottom() + scrollBar};
}

void TransformBar::refresh() {
    const bool show = allowed_ && wanted();
    // isHidden() reads the bar's own state. isVisible() would also be false under a hidden parent,
    // and this branch would then run at each refresh.
    if (show == isHidden()) {
        setVisible(show);
        emit layoutChanged();
    }
    if (!show) return;
    // Mode labels are in the current language; the bar's own texts in its view's.
    const auto l10n = container_.read(l10nProvider);
    const auto view = AppLocalizations::of(this);
    const TransformMode current = container_.read(transformModeProvider);
    const bool icons = windowWidth_ >= iconWindowWidth;
    for (const auto& [mode, chip] : chips_) {
        chip->setIcon(icons ? brivonIcon(transformModeIconName(mode), brivonColors::onSurface) : QIcon());
        setStyleProperty(*chip, "selected", mode == current);
    }
    // Keeps the form sizeFor() chose last, except that chips without icons get their labels, as
    // they would otherwise be blank.
    arrange(chipLabels_ || !icons, modeBelow_);
    for (const auto& [action, button] : actions_) {
        button->setToolTip(transformActionLabel(action, *view));
        button->setAccessibleName(transformActionLabel(action, *view));
    }
    modeText_->setText(view->handleMode(transformModeLabel(current, *l10n)));
    row_->adjustSize();
    // New texts can change the width, so a shown bar reports each refresh. sizeFor() does not emit
    // this, so a slot may call it without a loop.
    emit layoutChanged();
}

void TransformBar::arrange(bool chipLabels, bool modeBelow) {
    chipLabels_ = chipLabels;
    controls_->setSpacing(chipLabels ? 6 : 4);
    const auto l10n = container_.read(l10nProvider);
    for (const auto& [mode, chip] : chips_) {
        const QString label = transformModeLabel(mode, *l10n);
        chip->setText(chipLabels ? label : QString());
        // The tip carries the label when the chip does not show it; the accessible name has it in
        // both forms.
        chip->setToolTip(chipLabels ? QString() : label);
        chip->setAccessibleName(label);
    }
    // The labels above are set on each call because the language may have changed; only moving the
    // mode text can be skipped.
    if (modeBelow == modeBelow_) return;
    modeBelow_ = modeBelow;
    QBoxLayout* from = controls_;
    QBoxLayout* to = lines_;
    // The pair is set up for moving the text down; the way back swaps it. The label remains a
    // child of row_ throughout.
    if (!modeBelow) std::swap(from, to);
    from->removeWidget(modeText_);
    to->addWidget(modeText_);
}

}  // namespace brivon
