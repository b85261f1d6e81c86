/*
 * Shows the properties of the current selection on one of three stacked pages: a hint, a group or
 * a layer. Scene, selection, recording and playback changes call refresh(), which reads all the
 * state again and picks the page, so the order in which they arrive does not matter. Language
 * changes go through retranslate(), which ends in the same refresh().
 */
#include "PropertiesPanel.h"

#include "ColumnTabOrder.h"
#include "GroupProperties.h"
#include "LayerProperties.h"
#include "show/DerivedScenes.h"
#include "show/PlaybackNotifier.h"
#include "show/RecordingNotifier.h"
#include "show/SelectionNotifier.h"
#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "l10n/LocalizationScope.h"
#include "state/Container.h"
#include "theme/ThemeStyle.h"

#include <QEvent>
#include <QLabel>
#include <QStackedLayout>

namespace brivon {

PropertiesPanel::PropertiesPanel(state::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    empty_ = styledLabel("secondary", this);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setContentsMargins(16, 16, 16, 16);
    group_ = new GroupProperties(container_, this);
    layer_ = new LayerProperties(container_, this);
    pages_ = new QStackedLayout(this);
    pages_->addWidget(empty_);
    pages_->addWidget(group_);
    pages_->addWidget(layer_);
    tabOrder_ = new ColumnTabOrder(this);

    sceneSubscription_ = container_.listen(editorSceneProvider, [this](const ScenePtr&) { refresh(); });
    selectionSubscription_ = container_.listen(selectionProvider, [this](const std::optional<QString>&) { refresh(); });
    recordingSubscription_ = container_.listen(recordingProvider, [this](bool) { refresh(); });
    playbackSubscription_ = container_.listen(playbackProvider, [this](const PlaybackState& playback) {
        // Playback changes that leave the time where it was are skipped; refresh() records the
        // time it last used.
        if (playback.time != shownTime_) refresh();
    });
    l10nSubscription_ = container_.listen(l10nProvider, [this](const auto&) { retranslate(); });
    retranslate();
}

PropertiesPanel::~PropertiesPanel() = default;

void PropertiesPanel::setTabExit(std::function<void()> leave) {
    tabOrder_->setLeave(std::move(leave));
}

QWidget* PropertiesPanel::shownPage() const {
    return pages_->currentWidget();
}

bool PropertiesPanel::event(QEvent* event) {
    // Placed in a view tree, or shown there, the widget takes the tree's language.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) retranslate();
    return QWidget::event(event);
}

void PropertiesPanel::retranslate() {
    const auto l10n = LocalizationScope::nearest(this);
    // A panel not yet placed under a localization scope may find none. It then stays unfilled
    // here, and event() tries again when it gets a parent or is shown.
    if (!l10n) return;
    empty_->setText(l10n->propertiesEmpty());
    group_->retranslate(*l10n);
    layer_->retranslate(*l10n);
    refresh();
}

void PropertiesPanel::refresh() {
    const ScenePtr scene = container_.read(editorSceneProvider);
    const std::optional<QString> selected = container_.read(selectionProvider);
    // Stored before any of the returns below, so the playback listener compares with the latest
    // time even while a group or the hint is shown.
    shownTime_ = container_.read(playbackProvider).time;
    // Another selection is shown from its top, never at the place the last one was scrolled to.
    if (selected != shownSelection_) {
        shownSelection_ = selected;
        layer_->scrollToTop();
    }
    if (selected) {
        // The selected id may name a group or a layer, and groups are tried first. An id that
        // matches neither falls through to the empty page, as no selection does.
        if (const LayerGroupPtr group = scene->groupById(*selected)) {
            group_->show(group, *scene);
            pages_->setCurrentWidget(group_);
            return;
        }
        if (const QuadMappingPtr layer = scene->mappingById(*selected)) {
            // The first output's resolution stands for the output size; a scene without outputs
            // gets 1 × 1, so the page never receives an empty size from this fallback.
            const QSizeF output = scene->outputs.empty() ? QSizeF(1, 1) : scene->outputs.front()->resolution;
            layer_->show({.layer = layer, .time = shownTime_, .output = output, .recording = container_.read(recordingProvider)});
            pages_->setCurrentWidget(layer_);
            return;
        }
    }
    pages_->setCurrentWidget(empty_);
}

}  // namespace brivon
