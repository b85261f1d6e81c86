/*
 * Asks the user for a name and hands it to the scene notifier. The rename functions look their
 * item up by id first, return without a prompt when it is not there, and prefill its present name.
 * Texts are fetched from the view before the prompt opens; what runs after it uses the container
 * and the function's own copies, since the view may be gone by then.
 */
#include "NamePrompts.h"

#include "show/SceneNotifier.h"
#include "widgets/DialogHome.h"
#include "widgets/TextPrompt.h"
#include "l10n/AppLocalizations.h"
#include "state/Container.h"

#include <algorithm>
#include <optional>

namespace brivon::namePrompts {

namespace {

// The name typed into a prompt over the page of `view`; none when cancelled or when the page went.
std::optional<QString> askOverPage(QWidget* view, const QString& initial, const QString& title) {
    return promptText(DialogHome::of(view), initial, title);
}

}  // namespace

void renameOutput(QWidget* view, state::Container& container, QString outputId) {
    const OutputDefPtr output = container.read(sceneProvider)->outputById(outputId);
    if (!output) return;
    const std::optional<QString> name = askOverPage(view, output->name, AppLocalizations::of(view)->outputNameTitle());
    // The id is this function's own copy, so it still holds when the view that passed it was
    // destroyed during the prompt. A cancelled prompt gives no name and leaves the scene alone.
    if (name) container.notifier(sceneProvider).renameOutput(outputId, *name);
}

void renameLayer(QWidget* view, state::Container& container, QString layerId) {
    const QuadMappingPtr layer = container.read(sceneProvider)->mappingById(layerId);
    if (!layer) return;
    const auto l10n = AppLocalizations::of(view);
    // The prefill comes from displayName, which takes the localized texts, not from a bare field
    // as for outputs and folders.
    const std::optional<QString> name = askOverPage(view, layer->displayName(*l10n), l10n->layerNameTitle());
    if (name) container.notifier(sceneProvider).rename(layerId, *name);
}

void renameFolder(QWidget* view, state::Container& container, QString groupId) {
    const LayerGroupPtr group = container.read(sceneProvider)->groupById(groupId);
    if (!group) return;
    const std::optional<QString> name = askOverPage(view, group->name, AppLocalizations::of(view)->folderNameTitle());
    if (name) container.notifier(sceneProvider).renameGroup(groupId, *name);
}

void saveAlignment(QWidget* view, state::Container& container) {
    const auto l10n = AppLocalizations::of(view);
    // The count only feeds the suggested name: with two alignments saved, the suggestion is built
    // from 3.
    const int count = static_cast<int>(container.read(sceneProvider)->alignments.size());
    const std::optional<QString> name = askOverPage(view, l10n->defaultAlignmentName(count + 1), l10n->saveAlignmentTitle());
    if (name) container.notifier(sceneProvider).saveAlignment(*name);
}

void renameAlignment(QWidget* view, state::Container& container, QString alignmentId) {
    // Held in a local to the end of the function because `found` points into this scene's list.
    const ScenePtr scene = container.read(sceneProvider);
    const auto found = std::ranges::find_if(scene->alignments, [&](const AlignmentSnapshotPtr& a) { return a->id == alignmentId; });
    if (found == scene->alignments.end()) return;
    const std::optional<QString> name = askOverPage(view, (*found)->name, AppLocalizations::of(view)->alignmentNameTitle());
    if (name) container.notifier(sceneProvider).renameAlignment(alignmentId, *name);
}

}  // namespace brivon::namePrompts
