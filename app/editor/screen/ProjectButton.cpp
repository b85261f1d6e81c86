/*
 * Draws a button out of an inner row of labels and builds its menu anew each time it opens. The
 * toolbar bounds the title through setTitleRoom, and the button's size hint follows the row. The
 * save mark follows the save state through a subscription. A chosen entry does not run inside the
 * menu's signal: it goes through later(), which closes the menu first and runs the action from the
 * event loop.
 */
#include "ProjectButton.h"

#include "EditorProjectActions.h"
#include "EditorShortcuts.h"
#include "SaveNow.h"
#include "StayOpenMenu.h"
#include "widgets/ElidedLabel.h"
#include "l10n/AppLocalizations.h"
#include "l10n/LocalizationScope.h"
#include "net/NetGuard.h"
#include "project/CurrentProjectNotifier.h"
#include "project/SaveStateNotifier.h"
#include "state/Container.h"
#include "theme/BrivonIcons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace brivon {

namespace {

constexpr int saveMarkSize = 12;
constexpr QRgb pendingAmber = 0xFFFFB300;

}  // namespace

ProjectButton::ProjectButton(state::Container& container, const QString& title, QWidget* parent)
    : QToolButton(parent), container_(container) {
    setObjectName(QStringLiteral("projectButton"));
    setProperty("textButton", true);
    // A click on the button leaves the keyboard focus where it was, so the page's keys go on
    // working on the same widget.
    setFocusPolicy(Qt::NoFocus);
    setPopupMode(QToolButton::InstantPopup);
    setMenu(new StayOpenMenu(this));
    // Filling at this point means the entries match the current language and the project open at
    // that moment.
    connect(menu(), &QMenu::aboutToShow, this, &ProjectButton::fill);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 4, 0);
    row->setSpacing(6);
    title_ = new ElidedLabel(title, this);
    title_->setProperty("textStyle", QStringLiteral("titleMedium"));
    title_->setMaximumWidth(maxTitleWidth);
    // Clicks on the title and the arrow must reach the button beneath. The mark is left out of
    // this because it needs the pointer to show its tooltip.
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    mark_ = new QLabel(this);
    mark_->setFixedSize(saveMarkSize, saveMarkSize);
    arrow_ = new QLabel(this);
    arrow_->setPixmap(brivonIcon(QStringLiteral("chevron-down")).pixmap(16, 16));
    arrow_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(title_);
    row->addWidget(mark_);
    row->addWidget(arrow_);
    row->addStretch();
    setMinimumHeight(36);
    setAccessibleName(title);

    saveSubscription_ = container_.listen(saveStateProvider, [this](bool) { refreshMark(); });
    // Sets the first mark, so the button is right before any change of the save state arrives.
    refreshMark();
}

ProjectButton::~ProjectButton() = default;

// Room for 30 pixels is raised to 48 and room for 300 cut to 180. An unchanged width returns early
// without asking for another layout pass.
void ProjectButton::setTitleRoom(int width) {
    width = std::clamp(width, minTitleWidth, maxTitleWidth);
    if (width == titleRoom_) return;
    titleRoom_ = width;
    title_->setMaximumWidth(width);
    updateGeometry();
}

// Only measures and changes nothing, so a toolbar can try out a width first. With a title hint of
// 120, room 90 gives 90 and room 20 gives 48; a title hint of 30 stays 30 in both cases.
int ProjectButton::titleWidthWithin(int room) const {
    return std::min(title_->sizeHint().width(), std::clamp(room, minTitleWidth, maxTitleWidth));
}

// QToolButton's own hint knows its text and icon but not the labels of the inner row, so the row's
// hint is used, at least 36 pixels high.
QSize ProjectButton::sizeHint() const {
    return layout() ? layout()->sizeHint().expandedTo(QSize(0, 36)) : QToolButton::sizeHint();
}

void ProjectButton::setTitle(const QString& title) {
    title_->setFullText(title);
    setAccessibleName(title);
    updateGeometry();
}

bool ProjectButton::event(QEvent* event) {
    // A new parent may bring another localization within reach, and the mark's tooltip text comes
    // from the nearest one.
    if (event->type() == QEvent::ParentChange) refreshMark();
    // The size comes from the inner row: a title measured anew (its font set by the style sheet)
    // must reach the toolbar's row too.
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QToolButton::event(event);
}

void ProjectButton::refreshMark() {
    const auto l10n = LocalizationScope::nearest(this);
    const bool pending = container_.read(saveStateProvider);
    const QIcon icon = pending ? brivonIcon(QStringLiteral("circle-filled"), pendingAmber)
                               : brivonIcon(QStringLiteral("check-circle"), brivonColors::onSurfaceVariant);
    // Rendered at the screen's pixel ratio, so the 12-pixel mark stays sharp on a scaled display.
    mark_->setPixmap(icon.pixmap(QSize(saveMarkSize, saveMarkSize), devicePixelRatioF()));
    if (l10n) mark_->setToolTip(pending ? l10n->projectPendingMark() : l10n->projectSavedMark());
    mark_->setProperty("pending", pending);
}

void ProjectButton::later(std::function<void()> action) {
    menu()->hide();
    // The queued call has this button as its context, so it is dropped if the button is destroyed
    // before the event loop gets to it.
    QMetaObject::invokeMethod(this, [action = std::move(action)] { guarded("[editor]", action); }, Qt::QueuedConnection);
}

QMenu* ProjectButton::fill() {
    QMenu* popup = menu();
    // Deletes the actions of the last opening, and with them their connections.
    popup->clear();
    const auto l10n = AppLocalizations::of(this);
    const ProjectPtr project = container_.read(currentProjectProvider);
    const bool open = project != nullptr;
    const auto add = [&](const QString& text, const QKeySequence& keys, bool enabled, std::function<void()> action) {
        QAction* item = popup->addAction(text);
        if (!keys.isEmpty()) item->setShortcut(keys);
        // The page owns the keys; the menu only shows them.
        item->setShortcutContext(Qt::WidgetShortcut);
        item->setEnabled(enabled);
        connect(item, &QAction::triggered, this, [this, action = std::move(action)] { later(action); });
    };
    add(l10n->saveButton(), menuShortcut(Qt::Key_S), open, [this] { saveNow(this, container_); });
    add(l10n->projectMenuExportBrvn(), menuShortcut(Qt::Key_E), open,
        [this] { editorProjectActions::exportProject(this, container_); });
    add(l10n->projectMenuExportVideo(), {}, open, [this] { editorProjectActions::exportVideo(this, container_); });
    add(l10n->projectMenuOpenBrvn(), menuShortcut(Qt::Key_O), true,
        [this] { editorProjectActions::openProjectFile(this, container_); });
    // Rename gets the project that was open when the menu was filled, even if another has become
    // current by the time the action runs.
    add(l10n->projectMenuRename(), {}, open, [this, project] { editorProjectActions::rename(this, container_, project); });
    return popup;
}

}  // namespace brivon
