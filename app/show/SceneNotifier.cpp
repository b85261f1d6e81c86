/*
 * Replaces the edited scene as a whole and keeps earlier scenes for undo and redo. Ordinary edits
 * enter through set, which decides whether they open a new history step; undo, redo and load
 * handle the stacks themselves. All four pass through publish, which repairs ids and advances the
 * id counters before listeners hear the scene, and then refresh the history flags. The remaining
 * methods read the neighbouring providers or generate ids.
 */
#include "SceneNotifier.h"

#include "EditorClock.h"
#include "HistoryNotifier.h"
#include "PlaybackNotifier.h"
#include "RecordingNotifier.h"
#include "SelectedOutputNotifier.h"
#include "SelectionNotifier.h"
#include "analytics/Analytics.h"
#include "l10n/L10n.h"
#include "model/Finite.h"
#include "model/LibraryPaint.h"
#include "model/SceneIds.h"

#include <QDebug>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace brivon {

const state::NotifierProvider<SceneNotifier> sceneProvider{"scene"};

namespace {

const QString groupPrefix = QStringLiteral("pasta-");

}  // namespace

ScenePtr SceneNotifier::build(state::Ref&) {
    return Scene::defaultScene();
}

Duration SceneNotifier::now() const {
    return ref().read(editorClockProvider)->now();
}

void SceneNotifier::set(ScenePtr scene, const std::optional<QString>& key) {
    const Duration at = now();
    // The window runs from the previous edit, not from the first of the step: edits under one key
    // at 0, 200 and 400 ms all merge. An edit without a key never merges.
    const bool merge = key && key == lastKey_ && at - lastEditAt_ < mergeWindow;
    if (!merge) {
        undo_.push_back(state());
        if (undo_.size() > maxUndo) undo_.pop_front();
        // A merged edit has nothing to clear here, because undo and redo forget the key and so the
        // first edit after them is never merged.
        redo_.clear();
    }
    lastKey_ = key;
    lastEditAt_ = at;
    publish(std::move(scene));
    publishHistory();
}

void SceneNotifier::publish(ScenePtr scene) {
    SceneIdRepair repair = withUniqueIds(scene);
    if (!repair.renamed.isEmpty()) {
        qWarning().noquote() << "[editor] ids repetidos na cena, renomeados:" << repair.renamed.join(QStringLiteral(", "));
        scene = std::move(repair.scene);
    }
    for (const QuadMappingPtr& layer : scene->mappings) {
        // The id "video-12" gives the suffix 12 and moves the counter to 13. An id without a dash
        // is read whole, and a suffix that is not a number changes nothing.
        passCounter(nextLayer_, QStringView(layer->id).mid(layer->id.lastIndexOf(QLatin1Char('-')) + 1));
        // A layer may name a group the scene does not hold: a new group must not take it in.
        if (layer->groupId) passGroupId(*layer->groupId);
    }
    for (const LayerGroupPtr& group : scene->groups) passGroupId(group->id);
    // Comes last, so a listener that adds a layer or group in response already finds the counters
    // past this scene's ids.
    setState(std::move(scene));
}

void SceneNotifier::passGroupId(const QString& id) {
    if (id.startsWith(groupPrefix)) passCounter(nextGroup_, QStringView(id).mid(groupPrefix.size()));
}

void SceneNotifier::passCounter(qint64& counter, QStringView suffix) {
    bool ok = false;
    const qint64 number = suffix.toLongLong(&ok, 10);
    // The largest number cannot be passed; newId and newGroupId skip ids in use.
    if (ok && number >= counter && number < std::numeric_limits<qint64>::max()) counter = number + 1;
}

void SceneNotifier::dropRemovedSelection(const Scene& before) {
    const std::optional<QString> selected = ref().read(selectionProvider);
    // A selection that was not in the earlier scene either is left alone.
    if (selected && before.mappingById(*selected) && !state()->mappingById(*selected)) select(std::nullopt);
}

void SceneNotifier::publishHistory() {
    ref().notifier(historyProvider).set({.canRedo = !redo_.empty(), .canUndo = !undo_.empty()});
}

void SceneNotifier::undo() {
    if (undo_.empty()) return;
    redo_.push_back(state());
    ScenePtr previous = std::move(undo_.back());
    undo_.pop_back();
    // Without this, a quick edit under the old key would merge into the restored scene, leaving no
    // step to return to it and the redo list uncleared.
    lastKey_.reset();
    publish(std::move(previous));
    publishHistory();
}

void SceneNotifier::redo() {
    if (redo_.empty()) return;
    undo_.push_back(state());
    ScenePtr next = std::move(redo_.back());
    redo_.pop_back();
    lastKey_.reset();
    publish(std::move(next));
    publishHistory();
}

void SceneNotifier::load(ScenePtr scene) {
    if (!scene) throw std::invalid_argument("[editor] load recebeu uma cena nula");
    if (!isFinite(*scene)) throw std::invalid_argument("[editor] load recebeu uma cena com números não finitos");
    // Only the layer counter restarts; the group counter carries on from where it was.
    nextLayer_ = 1;
    publish(scene);
    undo_.clear();
    redo_.clear();
    lastKey_.reset();
    publishHistory();

    // The selections follow the publish, so the ids they name are looked up in the new scene and
    // not the replaced one.
    ref().notifier(selectedOutputProvider).select(scene->outputs.front()->id);
    select(scene->mappings.empty() ? std::nullopt : std::optional<QString>(scene->mappings.front()->id));
}

void SceneNotifier::applyRemote(ScenePtr scene) {
    // Unlike load, which throws, this drops a bad scene silently. Remote scenes share one key, so
    // a rapid series of them becomes a single undo step.
    if (!scene || !isFinite(*scene)) return;
    set(std::move(scene), QStringLiteral("remote"));
}

bool SceneNotifier::isBlank(const QString& id) const {
    const QuadMappingPtr layer = state()->mappingById(id);
    return layer && layer->paint->kind() == PaintKind::none && layer->clips.empty();
}

QString SceneNotifier::outputId() const {
    const QString edited = ref().read(selectedOutputProvider);
    // The stored choice may name an output the scene no longer has, for example after an undo; the
    // first output then stands in.
    return state()->outputById(edited) ? edited : state()->outputs.front()->id;
}

// All the words share one counter, so an image followed by a video gives "imagem-1" and "video-2".
// Numbers that turn out to be taken are skipped and not reused.
QString SceneNotifier::newId(const PaintSource& paint) {
    QString word;
    switch (paint.kind()) {
    case PaintKind::image: word = QStringLiteral("imagem"); break;
    case PaintKind::library:
        word = paint.as<LibraryPaint>()->libraryKind == LibraryKind::image ? QStringLiteral("imagem") : QStringLiteral("video");
        break;
    case PaintKind::video:
    case PaintKind::assetVideo: word = QStringLiteral("video"); break;
    case PaintKind::text: word = QStringLiteral("texto"); break;
    case PaintKind::color: word = QStringLiteral("cor"); break;
    case PaintKind::none: word = QStringLiteral("camada"); break;
    }
    for (;;) {
        QString id = word + QLatin1Char('-') + QString::number(takeNumber(nextLayer_));
        // Audio tracks are rows of the timeline beside the layers.
        if (!state()->mappingById(id) && !state()->audioTrackById(id)) return id;
    }
}

QString SceneNotifier::newGroupId() {
    // publish keeps the counter past every group number the scene uses, but for the largest.
    for (;;) {
        QString id = groupPrefix + QString::number(takeNumber(nextGroup_));
        const Scene& scene = *state();
        // Checking the groups alone is not enough: a layer can name a group the scene does not
        // hold, and a new group with that id would take it in.
        const bool named = std::any_of(scene.mappings.begin(), scene.mappings.end(),
                                       [&](const QuadMappingPtr& layer) { return layer->groupId == id; });
        if (!scene.groupById(id) && !named) return id;
    }
}

qint64 SceneNotifier::takeNumber(qint64& counter) {
    // The wrap to 1 avoids signed overflow, which is undefined in C++.
    const qint64 number = counter;
    // Past the largest number the count starts again; the callers skip the ids in use.
    counter = number == std::numeric_limits<qint64>::max() ? 1 : number + 1;
    return number;
}

QuadMappingPtr SceneNotifier::editable(const QString& id) const {
    // Callers get null both for a missing layer and for a locked one, and cannot tell the two
    // apart.
    QuadMappingPtr layer = state()->mappingById(id);
    return layer && !layer->locked ? layer : nullptr;
}

void SceneNotifier::setLayer(const QuadMappingPtr& layer, const std::optional<QString>& key) {
    // The layer is dereferenced here, so it must not be null.
    if (!isFinite(*layer)) return;
    set(state()->updateMapping(layer), key);
}

void SceneNotifier::select(const std::optional<QString>& id) {
    ref().notifier(selectionProvider).select(id);
}

void SceneNotifier::track(const QString& event, const QVariantMap& properties) {
    ref().read(analyticsProvider)->track(event, properties);
}

const AppLocalizations& SceneNotifier::l10n() const {
    return ref().notifier(l10nProvider).current();
}

Duration SceneNotifier::playhead() const {
    return ref().read(playbackProvider).time;
}

bool SceneNotifier::recording() const {
    return ref().read(recordingProvider);
}

QSizeF SceneNotifier::outputSize(const QuadMapping& layer) const {
    const OutputDefPtr output = state()->outputById(layer.outputId);
    // A layer whose output is missing is measured against the first output, which relies on the
    // scene having at least one.
    return (output ? output : state()->outputs.front())->resolution;
}

}  // namespace brivon
