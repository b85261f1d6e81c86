// The output, scene-wide setting and modulation operations of the scene controller.
#include "SceneNotifier.h"

#include "SelectedOutputNotifier.h"
#include "l10n/AppLocalizations.h"
#include "model/Finite.h"

#include <algorithm>

namespace brivon {

namespace {

// True when at least one entry is a null pointer, false for an empty list. The setters below
// refuse a whole list for one such entry.
template <class T>
bool hasNull(const std::vector<std::shared_ptr<const T>>& list) {
    return std::any_of(list.begin(), list.end(), [](const auto& record) { return !record; });
}

}  // namespace

// Gives the new output the edited output's resolution and moves the editing to it. The name uses
// the count, while the id is searched upwards until it is free: with "out-1" and "out-3" left, the
// count is 3, "out-3" is taken and the id becomes "out-4".
QString SceneNotifier::addOutput() {
    const std::vector<OutputDefPtr>& outputs = state()->outputs;
    const int count = static_cast<int>(outputs.size()) + 1;
    track(QStringLiteral("output.add"), {{QStringLiteral("count"), count}});
    int n = count;
    QString id = QStringLiteral("out-") + QString::number(n);
    while (state()->outputById(id)) id = QStringLiteral("out-") + QString::number(++n);
    const OutputDefPtr output = OutputDef::make(
        {.id = id, .name = l10n().defaultOutputName(count), .resolution = state()->outputById(outputId())->resolution});
    // `outputs` refers into the current scene, so it is copied before set puts a new scene in
    // place.
    std::vector<OutputDefPtr> next = outputs;
    next.push_back(output);
    set(state()->copyWith({.outputs = std::move(next)}));
    // Selected after set, so that the id already names an output of the scene when readers look it
    // up.
    ref().notifier(selectedOutputProvider).select(id);
    return id;
}

// An unknown id or a name that is blank after trimming changes nothing.
void SceneNotifier::renameOutput(const QString& outputId, const QString& name) {
    const OutputDefPtr output = state()->outputById(outputId);
    const QString trimmed = name.trimmed();
    if (output && !trimmed.isEmpty()) set(state()->updateOutput(output->copyWith({.name = trimmed})));
}

// The layers lying on the output go with it, and the first remaining output takes over the editing
// if the removed one had it.
void SceneNotifier::removeOutput(const QString& outputId) {
    // Held across set, because dropRemovedSelection needs the scene from before the removal.
    const ScenePtr before = state();
    std::vector<OutputDefPtr> outputs = before->outputs;
    std::erase_if(outputs, [&](const OutputDefPtr& o) { return o->id == outputId; });
    // The last output stays, also when every output carries the id.
    if (outputs.empty()) return;
    std::vector<QuadMappingPtr> layers = before->mappings;
    std::erase_if(layers, [&](const QuadMappingPtr& l) { return l->outputId == outputId; });
    const bool edited = ref().read(selectedOutputProvider) == outputId;
    set(before->copyWith({.outputs = std::move(outputs), .mappings = std::move(layers)}));
    if (edited) ref().notifier(selectedOutputProvider).select(state()->outputs.front()->id);
    dropRemovedSelection(*before);
}

// The layer leaves its group and goes to the end of the list: moving a out of a, b, c gives b, c,
// a. An unknown layer or output, or a layer already there, changes nothing.
void SceneNotifier::moveToOutput(const QString& layerId, const QString& outputId) {
    std::vector<QuadMappingPtr> layers = state()->mappings;
    const auto it = std::find_if(layers.begin(), layers.end(), [&](const QuadMappingPtr& l) { return l->id == layerId; });
    if (it == layers.end() || !state()->outputById(outputId) || (*it)->outputId == outputId) return;
    // Copied before the erase, which invalidates the iterator.
    const QuadMappingPtr moved = (*it)->copyWith({.outputId = outputId, .clearGroup = true});
    layers.erase(it);
    layers.push_back(moved);
    set(state()->copyWith({.mappings = std::move(layers)}));
}

void SceneNotifier::setResolution(const QSizeF& size) {
    if (!isFinite(size)) return;
    set(state()->updateOutput(state()->outputById(outputId())->copyWith({.resolution = size})));
}

// No photo clears the reference, while a photo that is not finite leaves the old one in place.
void SceneNotifier::setReference(std::optional<ReferencePhoto> photo, std::optional<QString> key) {
    if (photo && !isFinite(*photo)) return;
    const OutputDefPtr output = state()->outputById(outputId());
    set(state()->updateOutput(photo ? output->copyWith({.reference = std::move(photo)}) : output->copyWith({.clearReference = true})),
        key);
}

void SceneNotifier::setTransition(Duration transition) {
    set(state()->copyWith({.transition = transition}));
}

// Stores the order it is given; TimelineEditor sorts by time beforehand.
void SceneNotifier::setMarkers(std::vector<MarkerPtr> markers) {
    if (hasNull(markers)) return;
    set(state()->copyWith({.markers = std::move(markers)}));
}

void SceneNotifier::setAudioTracks(std::vector<AudioTrackPtr> tracks, std::optional<QString> key) {
    // The null test has to come first, since the finite test dereferences every track. An empty
    // list passes both and clears the tracks.
    if (hasNull(tracks) || !std::all_of(tracks.begin(), tracks.end(), [](const AudioTrackPtr& t) { return isFinite(*t); }))
        return;
    set(state()->copyWith({.audioTracks = std::move(tracks)}), key);
}

void SceneNotifier::setAutoGoBeats(int beats) {
    if (beats == state()->autoGoBeats) return;
    set(state()->copyWith({.autoGoBeats = beats}));
}

void SceneNotifier::addModulation(const QString& layerId, const Modulation& modulation) {
    const QuadMappingPtr layer = editable(layerId);
    if (!layer || !isFinite(modulation)) return;
    // Counted only after the checks, so a refused modulation leaves no event.
    track(QStringLiteral("layer.modulation"),
          {{QStringLiteral("prop"), modulation.prop.name()}, {QStringLiteral("source"), audioSourceName(modulation.source)}});
    std::vector<Modulation> modulations = layer->modulations;
    modulations.push_back(modulation);
    setLayer(layer->copyWith({.modulations = std::move(modulations)}));
}

// Takes the lowest free number among the scene's modulations: with "a.mod1" and "a.mod3" in use,
// layer "a" gets "a.mod2". Nothing is reserved, so a second call before addModulation returns the
// same id.
QString SceneNotifier::newModulationId(const QString& layerId) const {
    const std::vector<Modulation> all = state()->modulations();
    const auto used = [&](const QString& id) {
        return std::any_of(all.begin(), all.end(), [&](const Modulation& m) { return m.id == id; });
    };
    const QString prefix = layerId + QStringLiteral(".mod");
    int n = 1;
    while (used(prefix + QString::number(n))) ++n;
    return prefix + QString::number(n);
}

void SceneNotifier::removeModulation(const QString& layerId, const QString& modulationId) {
    const QuadMappingPtr layer = editable(layerId);
    if (!layer) return;
    std::vector<Modulation> modulations = layer->modulations;
    std::erase_if(modulations, [&](const Modulation& m) { return m.id == modulationId; });
    setLayer(layer->copyWith({.modulations = std::move(modulations)}));
}

// The replacement keeps the old one's position, and an id the layer does not have adds nothing.
void SceneNotifier::updateModulation(const QString& layerId, const Modulation& modulation, std::optional<QString> key) {
    const QuadMappingPtr layer = editable(layerId);
    if (!layer || !isFinite(modulation)) return;
    std::vector<Modulation> modulations = layer->modulations;
    std::replace_if(modulations.begin(), modulations.end(), [&](const Modulation& m) { return m.id == modulation.id; }, modulation);
    setLayer(layer->copyWith({.modulations = std::move(modulations)}), key);
}

}  // namespace brivon
