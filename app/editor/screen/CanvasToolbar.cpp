/*
 * Builds the editor's toolbar in one of two arrangements and keeps the one-row form fitted to its
 * width. Both builders let makeParts create the shared controls and then place them. Only buildRow
 * sets strip_, so fitLabels does nothing in the phone form. In the row, a resize of the toolbar,
 * the strip or its scroll area runs fitLabels, which first adjusts the title's room and then shows
 * or hides the action labels together.
 */
#include "CanvasToolbar.h"

#include "ProjectButton.h"
#include "ResolutionMenu.h"
#include "ToggleIcon.h"
#include "ToolbarButton.h"
#include "TransitionMenu.h"
#include "ZoomMenu.h"
#include "editor/AlignmentMenu.h"
#include "widgets/ScrollingArea.h"
#include "show/ViewSettingsNotifier.h"
#include "editor/panels/OutputTabs.h"
#include "editor/panels/ProjectorsButton.h"
#include "editor/reference/ReferenceButton.h"
#include "l10n/AppLocalizations.h"
#include "net/NetGuard.h"
#include "shell/Navigator.h"
#include "state/Container.h"
#include "theme/BrivonIcons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace brivon {

namespace {

constexpr int toolbarRowHeight = 48;
constexpr int menuGroupGap = 12;

// A row that scrolls sideways when its content is wider than the toolbar.
QHBoxLayout* scrollingRow(QWidget* parent, QLayout* into) {
    auto* strip = new QWidget;
    strip->setAttribute(Qt::WA_TranslucentBackground);
    // The layout is installed on the strip, so callers get the strip back as the returned row's
    // parentWidget().
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(4);
    // Its parts keep their natural widths; the strip scrolls instead of squeezing them.
    row->setSizeConstraint(QLayout::SetFixedSize);
    QScrollArea* area = makeScrollingArea(strip, Qt::Horizontal, parent);
    area->setProperty("plain", true);
    area->setFixedHeight(toolbarRowHeight);
    into->addWidget(area);
    return row;
}

}  // namespace

CanvasToolbar::CanvasToolbar(state::Container& container, Setup setup, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("canvasToolbar"));
    if (setup.mode.phone)
        buildPhone(setup);
    else
        buildRow(setup);
    viewSubscription_ = container_.listen(viewSettingsProvider, [this](const ViewSettings& view) {
        // In a compact mode no toggles are made and the list is empty, so the indexes below would
        // be out of range. Their order is the one makeParts creates.
        if (toggles_.size() != 3) return;
        toggles_[0]->setValue(view.rulers);
        toggles_[1]->setValue(view.grid);
        toggles_[2]->setValue(view.checker);
    });
}

CanvasToolbar::~CanvasToolbar() = default;

void CanvasToolbar::setTitle(const QString& title) {
    project_->setTitle(title);
}

// Creates the controls as children of the strip but puts them in no layout; each builder does that
// in its own order. The phone form passes false for withProjectors because it adds a separate
// projectors button.
void CanvasToolbar::makeParts(const Setup& setup, QWidget* strip, bool toggles, bool withProjectors) {
    const auto l10n = AppLocalizations::of(this);
    back_ = toolbarIconButton(brivonIcon(QStringLiteral("arrow-back")), strip);
    back_->setObjectName(QStringLiteral("backButton"));
    back_->setToolTip(l10n->editorBackTooltip());
    back_->setAccessibleName(l10n->editorBackTooltip());
    const auto navigator = container_.read(navigatorKeyProvider);
    connect(back_, &QToolButton::clicked, this, [navigator] { navigator->pop(); });
    project_ = new ProjectButton(container_, setup.title, strip);
    tabs_ = new OutputTabs(container_, withProjectors, strip);
    // The natural width is the upper limit, so the tabs never take up spare room in the strip.
    tabs_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    if (toggles) {
        const ViewSettings view = container_.read(viewSettingsProvider);
        ViewSettingsNotifier& settings = container_.notifier(viewSettingsProvider);
        toggles_ = {new ToggleIcon(QStringLiteral("ruler"), l10n->editorRulersToggle(), view.rulers,
                                   [&settings] { settings.toggleRulers(); }, strip),
                    new ToggleIcon(QStringLiteral("grid"), l10n->editorGridToggle(), view.grid,
                                   [&settings] { settings.toggleGrid(); }, strip),
                    new ToggleIcon(QStringLiteral("texture"), l10n->editorCheckerToggle(), view.checker,
                                   [&settings] { settings.toggleChecker(); }, strip)};
    }
    zoom_ = new ZoomMenu(container_, setup.mode.compact, setup.zoomPivot, strip);
    auto* reference = new ReferenceButton(container_, strip);
    // Neither a click nor the Tab key moves the keyboard focus to this button.
    reference->setFocusPolicy(Qt::NoFocus);
    reference_ = reference;
    auto* alignment = new AlignmentMenu(container_, strip);
    alignment->setFocusPolicy(Qt::NoFocus);
    alignment_ = alignment;
    resolution_ = new ResolutionMenu(container_, setup.mode.compact, strip);
    transition_ = new TransitionMenu(container_, setup.mode.compact, strip);
}

void CanvasToolbar::buildRow(const Setup& setup) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 8, 0);
    row->setSpacing(4);
    QHBoxLayout* strip = scrollingRow(this, row);
    // The row's spacing parts the strip from the actions.
    strip->setContentsMargins(4, 0, 0, 0);
    QWidget* holder = strip->parentWidget();
    makeParts(setup, holder, !setup.mode.compact, true);
    strip->addWidget(back_);
    strip->addWidget(project_);
    strip->addWidget(tabs_);
    for (ToggleIcon* toggle : toggles_) strip->addWidget(toggle);
    strip->addWidget(zoom_->button());
    strip->addSpacing(menuGroupGap);
    strip->addWidget(reference_);
    strip->addWidget(alignment_);
    strip->addWidget(resolution_->button());
    strip->addWidget(transition_->button());
    strip->addStretch();
    actions_ = setup.actions ? setup.actions(this) : std::vector<QWidget*>{};
    for (QWidget* action : actions_) {
        row->addWidget(action);
        auto* button = qobject_cast<QToolButton*>(action);
        // Only actions that show a label at the start are tracked. The 0 is a placeholder until
        // fitLabels measures the button with its label on.
        if (button && labelShown(*button)) labelled_.emplace_back(button, 0);
    }
    // The strip takes its natural width whenever its parts change.
    strip_ = holder;
    strip_->installEventFilter(this);
    // A QScrollArea keeps its content inside a viewport widget, so the area itself is two parents
    // up from the strip.
    stripArea_ = strip_->parentWidget()->parentWidget();
    stripArea_->installEventFilter(this);
}

void CanvasToolbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitLabels();
}

bool CanvasToolbar::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed and goes on to its widget. Changing the title or the labels can
    // resize these widgets, so fitLabels may be entered again from here.
    if ((watched == strip_ || watched == stripArea_) && event->type() == QEvent::Resize) fitLabels();
    return QWidget::eventFilter(watched, event);
}

// Swaps the title's present width for its width at the cap. With a hint of 700, a title now 80
// wide and 200 at the cap, the result is 820.
int CanvasToolbar::naturalStripWidth() const {
    // With the title as wide as its cap allows, whatever room it has now.
    return strip_->sizeHint().width() - project_->titleWidthWithin(project_->titleRoom()) +
           project_->titleWidthWithin(ProjectButton::maxTitleWidth);
}

void CanvasToolbar::fitTitle() {
    // The title gives up width before the strip has to scroll; it takes it back as room returns.
    const int overflow = strip_->sizeHint().width() - stripArea_->width();
    const int shown = project_->titleWidthWithin(project_->titleRoom());
    // With a hint of 640, an area of 600 and a title showing 150, the overflow of 40 leaves a room
    // of 110. A title below the cap grows the same way, as a negative overflow adds the spare
    // pixels. One at the cap with no overflow keeps its room, so spare width does not widen it
    // further.
    const int room = overflow > 0 || project_->titleRoom() < ProjectButton::maxTitleWidth ? shown - overflow
                                                                                            : project_->titleRoom();
    project_->setTitleRoom(room);
}

void CanvasToolbar::fitLabels() {
    if (!strip_) return;
    // Style sheets can change fonts and padding, and size hints read before the style is applied
    // would be wrong.
    ensurePolished();
    fitTitle();
    if (labelled_.empty()) return;
    // The cast holds because strip_ is set only by buildRow, whose layout is a QHBoxLayout.
    const auto* row = static_cast<QBoxLayout*>(layout());
    const QMargins margins = row->contentsMargins();
    // The strip's natural width, then the actions' as the row sizes them (a fixed size over a hint).
    // The labels go before the title is cut.
    int needed = margins.left() + naturalStripWidth() + margins.right();
    // Item 0 is the scroll area, already counted through the strip's natural width.
    for (int i = 1; i < row->count(); ++i) {
        QLayoutItem* item = row->itemAt(i);
        int width = item->sizeHint().width();
        for (auto& [button, labelWidth] : labelled_) {
            if (button != item->widget()) continue;
            // Measured while the label shows; kept for when it does not.
            if (labelShown(*button)) labelWidth = width;
            // A hidden label still counts in full. Otherwise hiding the labels would shrink the
            // total, make them seem to fit and bring them straight back.
            width = labelWidth;
        }
        needed += row->spacing() + width;
    }
    // With margins of 0 and 8, a strip of 500, actions of 40 and 120 and a spacing of 4, the total
    // is 508 + 44 + 124 = 676. At 676 the labels show; at 675 they all go.
    const bool fits = needed <= width();
    for (const auto& [button, labelWidth] : labelled_)
        if (labelShown(*button) != fits) showLabel(*button, fits);
}

void CanvasToolbar::buildPhone(const Setup& setup) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* first = new QHBoxLayout;
    first->setContentsMargins(4, 0, 8, 0);
    first->setSpacing(4);
    column->addLayout(first);
    QHBoxLayout* second = scrollingRow(this, column);
    QWidget* holder = second->parentWidget();
    makeParts(setup, holder, !setup.mode.compact, false);
    // makeParts created these three inside the strip; they move to the toolbar because the first
    // row does not scroll.
    back_->setParent(this);
    project_->setParent(this);
    reference_->setParent(this);
    auto* projectors = new ProjectorsButton(container_, this);
    projectors->setFocusPolicy(Qt::NoFocus);
    projectors_ = projectors;
    // Together with the stretch of 1 below, this gives the project button the first row's free
    // width.
    project_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    first->addWidget(back_);
    first->addWidget(project_, 1);
    first->addWidget(reference_);
    first->addWidget(projectors_);
    actions_ = setup.actions ? setup.actions(this) : std::vector<QWidget*>{};
    // These actions are not added to labelled_, so their labels stay as they were made, whatever
    // the width.
    for (QWidget* action : actions_) first->addWidget(action);
    second->addWidget(tabs_);
    second->addWidget(resolution_->button());
    second->addWidget(transition_->button());
    second->addWidget(alignment_);
    for (ToggleIcon* toggle : toggles_) second->addWidget(toggle);
    second->addWidget(zoom_->button());
    second->addStretch();
}

}  // namespace brivon
