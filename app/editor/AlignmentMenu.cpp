/*
 * A toolbar button whose menu saves the current alignment and lists the saved ones to apply,
 * rename or delete. The rows are built by fillMenu() at each opening, and again when the list
 * changes while the menu is showing. A click becomes a short text, a prefix plus the alignment's
 * id, which chooseLater() queues and choose() decodes once the menu has closed. listed_ holds the
 * alignments the current rows were built from.
 */
#include "AlignmentMenu.h"

#include "NamePrompts.h"
#include "show/SceneNotifier.h"
#include "widgets/ListRow.h"
#include "widgets/MenuRows.h"
#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "l10n/LocalizationScope.h"
#include "state/Container.h"
#include "theme/BrivonIcons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <functional>
#include <utility>

namespace brivon {

namespace {

constexpr int rowWidth = 320;
constexpr int buttonIconSize = 20;
constexpr int rowIconSize = 18;

// choose() tells the choices apart by these. "save" concerns no particular alignment, so it has no
// colon and is compared as a whole; the others are followed by an id.
const QString savePrefix = QStringLiteral("save");
const QString applyPrefix = QStringLiteral("apply:");
const QString renamePrefix = QStringLiteral("ren:");
const QString deletePrefix = QStringLiteral("del:");

}  // namespace

AlignmentMenu::AlignmentMenu(state::Container& container, QWidget* parent) : QToolButton(parent), container_(container) {
    // The toolbar's icon button style: no platform hover square left behind when the menu closes.
    setProperty("iconButton", true);
    setIcon(brivonIcon(QStringLiteral("target")));
    setIconSize(QSize(buttonIconSize, buttonIconSize));
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    auto* popup = new QMenu(this);
    setMenu(popup);
    // Filling just before the menu shows means that scene changes made while it is closed need no
    // work here.
    connect(popup, &QMenu::aboutToShow, this, &AlignmentMenu::fillMenu);

    // The scene changes for many reasons besides its alignments. Comparing with listed_ keeps
    // those changes from rebuilding the rows under the user's pointer.
    sceneSubscription_ = container_.listen(sceneProvider, [this](const ScenePtr& scene) {
        if (menu()->isVisible() && scene->alignments != listed_) fillMenu();
    });
    l10nSubscription_ = container_.listen(l10nProvider, [this](const auto&) { retranslate(); });
    retranslate();
}

AlignmentMenu::~AlignmentMenu() = default;

// Day before month, in local time and without the year: 5 March, 14:07 reads "05/03 14:07".
QString AlignmentMenu::dateText(const QDateTime& at) {
    return at.toLocalTime().toString(QStringLiteral("dd/MM HH:mm"));
}

bool AlignmentMenu::event(QEvent* event) {
    // The language comes from the nearest scope above the button, so a new parent can mean a new
    // language, or the first one.
    if (event->type() == QEvent::ParentChange) retranslate();
    return QToolButton::event(event);
}

void AlignmentMenu::retranslate() {
    // Not yet in a view tree, the button has no language; it takes one once placed.
    const auto l10n = LocalizationScope::nearest(this);
    if (!l10n) return;
    const QString tip = l10n->savedAlignments();
    setToolTip(tip);
    setAccessibleName(tip);
}

void AlignmentMenu::fillMenu() {
    QMenu* popup = menu();
    popup->clear();
    const auto l10n = AppLocalizations::of(this);
    // Stored before the rows are made, so the rows and the later comparison in the scene listener
    // rest on the same list.
    listed_ = container_.read(sceneProvider)->alignments;

    menuRows::addRow(popup, [&](QWidgetAction* action) {
        // A click on the row only triggers the action, and the action's own signal makes the
        // choice, so triggering the action by other means has the same effect.
        auto* row = new ListRow([action] { action->trigger(); }, popup);
        row->setFixedSize(rowWidth, menuRows::rowHeight);
        row->setAccessibleName(l10n->saveCurrentAlignment());
        QHBoxLayout* layout = menuRows::rowLayout(row);
        layout->addWidget(menuRows::iconLabel(brivonIcon(QStringLiteral("save")), buttonIconSize, row));
        layout->addLayout(menuRows::twoLines(row, l10n->saveCurrentAlignment(), l10n->alignmentSaveSubtitle()), 1);
        connect(action, &QAction::triggered, this, [this] { chooseLater(savePrefix); });
        return row;
    });
    if (!listed_.empty()) popup->addSeparator();

    for (const AlignmentSnapshotPtr& snapshot : listed_) {
        // The handlers keep a copy of the id rather than the snapshot or its position, so they
        // still name the right alignment if the list changes before the choice runs.
        const QString id = snapshot->id;
        menuRows::addRow(popup, [&](QWidgetAction* action) {
            auto* row = new ListRow([action] { action->trigger(); }, popup);
            row->setFixedSize(rowWidth, menuRows::rowHeight);
            row->setAccessibleName(snapshot->name);
            QHBoxLayout* layout = menuRows::rowLayout(row);
            layout->addWidget(menuRows::iconLabel(brivonIcon(QStringLiteral("target-filled"), brivonColors::primary), rowIconSize, row));
            const QString detail = l10n->alignmentSubtitle(static_cast<int>(snapshot->vertices.size()), dateText(snapshot->createdAt));
            layout->addLayout(menuRows::twoLines(row, snapshot->name, detail), 1);
            QToolButton* rename = menuRows::compactButton(brivonIcon(QStringLiteral("edit")), l10n->renameButton(), row);
            QToolButton* remove = menuRows::compactButton(brivonIcon(QStringLiteral("delete"), brivonColors::error), l10n->deleteButton(), row);
            // The two small buttons call chooseLater() themselves and do not trigger the row's
            // action, which would apply the alignment.
            connect(rename, &QToolButton::clicked, this, [this, id] { chooseLater(renamePrefix + id); });
            connect(remove, &QToolButton::clicked, this, [this, id] { chooseLater(deletePrefix + id); });
            layout->addWidget(rename);
            layout->addWidget(remove);
            connect(action, &QAction::triggered, this, [this, id] { chooseLater(applyPrefix + id); });
            return row;
        });
    }
}

void AlignmentMenu::chooseLater(const QString& value) {
    // The menu closes first; the choice runs once its rows are done with the event, since
    // applying may rebuild them and a prompt must not open over the menu.
    menu()->hide();
    // Queued with this button as the context: if the button is destroyed first, the call is
    // dropped. The value is captured by copy, as the caller's text is gone by then.
    QMetaObject::invokeMethod(this, [this, value] { choose(value); }, Qt::QueuedConnection);
}

// "ren:a1" is cut after its prefix, and "a1" goes to the rename prompt. A text with none of the
// known prefixes does nothing.
void AlignmentMenu::choose(const QString& value) {
    SceneNotifier& scene = container_.notifier(sceneProvider);
    // The prompts outlast this button when the toolbar is built anew: nothing of it after them.
    if (value == savePrefix)
        namePrompts::saveAlignment(this, container_);
    else if (value.startsWith(applyPrefix))
        scene.applyAlignment(value.mid(applyPrefix.size()));
    else if (value.startsWith(deletePrefix))
        scene.deleteAlignment(value.mid(deletePrefix.size()));
    else if (value.startsWith(renamePrefix))
        namePrompts::renameAlignment(this, container_, value.mid(renamePrefix.size()));
}

}  // namespace brivon
