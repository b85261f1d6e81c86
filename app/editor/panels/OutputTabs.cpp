/*
 * Mirrors the scene's outputs as a row of chips. Changes to the scene, the selection, the language
 * or the display all lead to refresh(), which builds new chips only when ids or names differ and
 * otherwise just updates dots and selection. Input goes the other way: a chip's signal carries its
 * output id to the notifiers or to the menu, and the row follows once the providers publish.
 * Outputs are passed on by id and looked up again, as chips and scene may change in between.
 */
#include "OutputTabs.h"

#include "OutputChip.h"
#include "ProjectorsButton.h"
#include "ProjectorsDialog.h"
#include "editor/NamePrompts.h"
#include "show/SceneNotifier.h"
#include "show/SelectedOutputNotifier.h"
#include "widgets/ActionSheet.h"
#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "l10n/LocalizationScope.h"
#include "platform/DisplayProvider.h"
#include "state/Container.h"
#include "theme/BrivonIcons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

namespace brivon {

namespace {

// These travel through the action sheet and come back to runMenuAction as plain text, so an entry
// added in openMenu needs its own branch there.
const QString renameEntry = QStringLiteral("rename");
const QString projectorEntry = QStringLiteral("projector");
const QString removeEntry = QStringLiteral("remove");

}  // namespace

OutputTabs::OutputTabs(state::Container& container, bool withProjectorsButton, QWidget* parent)
    : QWidget(parent), container_(container) {
    chipRow_ = new QHBoxLayout;
    chipRow_->setContentsMargins(0, 0, 0, 0);
    chipRow_->setSpacing(6);
    add_ = new QToolButton(this);
    add_->setProperty("compact", true);
    add_->setAutoRaise(true);
    add_->setIcon(brivonIcon(QStringLiteral("plus")));
    connect(add_, &QToolButton::clicked, this, [this] { container_.notifier(sceneProvider).addOutput(); });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addLayout(chipRow_);
    row->addWidget(add_);
    if (withProjectorsButton) {
        projectors_ = new ProjectorsButton(container_, this);
        row->addWidget(projectors_);
    }
    row->addStretch();

    sceneSubscription_ = container_.listen(sceneProvider, [this](const ScenePtr&) { refresh(); });
    selectedSubscription_ = container_.listen(selectedOutputProvider, [this](const QString&) { refresh(); });
    l10nSubscription_ = container_.listen(l10nProvider, [this](const auto&) { refresh(); });
    // The signal carries no detail on which output changed, so refresh() asks for each chip's
    // connection again.
    displayConnection_ = connect(container_.read(displayProvider).get(), &DisplayChannel::changed, this, &OutputTabs::refresh);
    refresh();
}

OutputTabs::~OutputTabs() {
    // Done before the members are destroyed, since refresh() uses chips_ and the lists behind it.
    disconnect(displayConnection_);
}

std::vector<OutputChip*> OutputTabs::chips() const {
    return chips_;
}

bool OutputTabs::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) refresh();
    return QWidget::event(event);
}

OutputChip* OutputTabs::makeChip(const QString& outputId, const QString& name) {
    auto* chip = new OutputChip(outputId, name, this);
    connect(chip, &OutputChip::selectRequested, this,
            [this, outputId] { container_.notifier(selectedOutputProvider).select(outputId); });
    // The menu waits for the user; the chip may be rebuilt meanwhile, so its handler returns first.
    connect(chip, &OutputChip::menuRequested, this, [this, outputId] {
        // With this as the context, a queued call is dropped if the tabs are destroyed before it
        // runs.
        QMetaObject::invokeMethod(this, [this, outputId] { openMenu(outputId); }, Qt::QueuedConnection);
    });
    return chip;
}

// Both lists must have the same length, as names are taken by the index of their id.
void OutputTabs::rebuildChips(const QStringList& ids, const QStringList& names) {
    for (OutputChip* chip : chips_) {
        chipRow_->removeWidget(chip);
        chip->hide();
        // Deletion waits for the event loop because a rebuild can start from inside one of the
        // chip's own signals. Until then the chip still exists, so it is taken out of the layout
        // and hidden first.
        chip->deleteLater();
    }
    chips_.clear();
    for (qsizetype i = 0; i < ids.size(); ++i) {
        OutputChip* chip = makeChip(ids[i], names[i]);
        chipRow_->addWidget(chip);
        chips_.push_back(chip);
    }
    // Remembers what the row now shows, for refresh() to compare with next time.
    shownIds_ = ids;
    shownNames_ = names;
}

void OutputTabs::refresh() {
    const auto l10n = LocalizationScope::nearest(this);
    // No chips are built until a scope can be reached; the next parent change or show event tries
    // again.
    if (!l10n) return;
    const ScenePtr scene = container_.read(sceneProvider);
    QStringList ids;
    QStringList names;
    for (const OutputDefPtr& output : scene->outputs) {
        ids << output->id;
        names << output->name;
    }
    // The order counts as well: going from A, B to B, A rebuilds the row, while a new selection or
    // connection does not.
    if (ids != shownIds_ || names != shownNames_) rebuildChips(ids, names);

    // The edited output may be gone: the first output stands for it then.
    QString edited = container_.read(selectedOutputProvider);
    // With outputs a and c and a selection of b, the chip of a is marked. This changes the look
    // only; the selected output provider keeps b.
    if (!ids.contains(edited) && !ids.isEmpty()) edited = ids.front();
    const std::shared_ptr<DisplayChannel> display = container_.read(displayProvider);
    for (OutputChip* chip : chips_) {
        chip->setConnected(display->isOutputConnected(chip->outputId()));
        chip->setSelected(chip->outputId() == edited);
    }
    add_->setToolTip(l10n->outputAddTooltip());
    add_->setAccessibleName(l10n->outputAddTooltip());
}

void OutputTabs::openMenu(const QString& outputId) {
    const ScenePtr scene = container_.read(sceneProvider);
    const OutputDefPtr output = scene->outputById(outputId);
    // The call was queued, so the output may have been removed since the press; then there is no
    // menu.
    if (!output) return;
    const auto l10n = AppLocalizations::of(this);
    std::vector<ActionSheetEntry> entries{
        {.action = renameEntry, .title = l10n->renameButton(), .icon = QStringLiteral("edit")},
        {.action = projectorEntry, .title = l10n->outputProjectorEntry(), .icon = QStringLiteral("cast")}};
    // The last output cannot be removed from here: two outputs give three entries, a single one
    // gives two.
    if (scene->outputs.size() > 1)
        entries.push_back(
            {.action = removeEntry, .title = l10n->outputRemove(), .icon = QStringLiteral("delete"), .destructive = true});
    const std::optional<QString> chosen = showActionSheet(this, entries, output->name);
    // Closing the sheet without a choice gives no value, and nothing happens.
    if (chosen) runMenuAction(outputId, *chosen);
}

void OutputTabs::runMenuAction(const QString& outputId, const QString& action) {
    if (action == renameEntry) {
        // The prompt outlasts these tabs when the layout is built anew: nothing of them after it.
        namePrompts::renameOutput(this, container_, outputId);
    } else if (action == projectorEntry) {
        // The dialog is not told which output was asked for; it gets the container alone.
        showProjectorsDialog(this, container_);
    } else if (action == removeEntry) {
        container_.notifier(sceneProvider).removeOutput(outputId);
    }
}

}  // namespace brivon
