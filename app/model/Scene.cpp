/*
 * Edits, queries and resolves a scene without changing it: each edit copies the list concerned,
 * swaps pointers in it and goes through copyWith() and make(), so untouched layers stay shared
 * between scenes. Since make() refuses an empty output list, other methods can rely on a first
 * output. resolveAt() folds keyframes, clips and group settings into the layers, while
 * resolveLibrary() and withModulations() replace library paints and apply audio envelopes as steps
 * of their own. The rest works out hits, lengths and the format version from the same lists.
 */
#include "Scene.h"

#include "LibraryPaint.h"
#include "ModulationEnvelopes.h"
#include "l10n/AppLocalizations.h"
#include "l10n/FixedTexts.h"
#include "Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace brivon {

namespace {

bool isLibrary(const PaintSourcePtr& paint) {
    return paint && paint->kind() == PaintKind::library;
}

PaintSourcePtr resolvedPaint(const PaintSourcePtr& paint) {
    // A null paint counts as not from the library and is passed back as null.
    return isLibrary(paint) ? paint->as<LibraryPaint>()->resolved() : paint;
}

template <class T>
std::shared_ptr<const T> firstWithId(const std::vector<std::shared_ptr<const T>>& list, const QString& id) {
    // With duplicate ids the first record in list order wins.
    for (const auto& record : list)
        if (record->id == id) return record;
    return nullptr;
}

}  // namespace

Scene::Ptr Scene::make(Scene record) {
    if (record.outputs.empty()) throw std::invalid_argument("[model] uma cena precisa de ao menos uma saída");
    return SharedRecord<Scene>::make(std::move(record));
}

const Scene::Ptr& Scene::defaultScene() {
    // Built on the first call and shared from then on, so callers asking for the default scene get
    // the same object.
    static const Ptr scene = make({.outputs = {OutputDef::make({.id = QStringLiteral("out-1"),
                                                                .name = fixedTexts::firstOutputName,
                                                                .resolution = QSizeF(1920, 1080)})}});
    return scene;
}

Scene::Ptr Scene::copyWith(const Changes& changes) const {
    Scene next = *this;
    if (changes.outputs) next.outputs = *changes.outputs;
    if (changes.mappings) next.mappings = *changes.mappings;
    if (changes.groups) next.groups = *changes.groups;
    if (changes.audioTracks) next.audioTracks = *changes.audioTracks;
    if (changes.markers) next.markers = *changes.markers;
    if (changes.transition) next.transition = *changes.transition;
    if (changes.alignments) next.alignments = *changes.alignments;
    if (changes.autoGoBeats) next.autoGoBeats = *changes.autoGoBeats;
    // The resolution belongs to the first output. This runs after the outputs are replaced, so it
    // lands on the new list; the empty check keeps front() valid until make() can refuse that
    // list.
    if (changes.resolution && !next.outputs.empty())
        next.outputs.front() = next.outputs.front()->copyWith({.resolution = changes.resolution});
    return make(std::move(next));
}

OutputDefPtr Scene::outputById(const QString& id) const {
    return firstWithId(outputs, id);
}

QuadMappingPtr Scene::mappingById(const QString& id) const {
    return firstWithId(mappings, id);
}

LayerGroupPtr Scene::groupById(const QString& id) const {
    return firstWithId(groups, id);
}

AudioTrackPtr Scene::audioTrackById(const QString& id) const {
    return firstWithId(audioTracks, id);
}

Scene::Ptr Scene::forOutput(const QString& outputId) const {
    OutputDefPtr output = outputById(outputId);
    // An unknown id falls back to the first output. The loop therefore compares with output->id
    // and not with the argument, so the fallback comes with its own layers.
    if (!output) output = outputs.front();
    std::vector<QuadMappingPtr> layers;
    for (const QuadMappingPtr& layer : mappings)
        if (layer->outputId == output->id) layers.push_back(layer);
    // Groups, audio tracks and markers are kept whole, since the remaining layers may still refer
    // to them.
    return copyWith({.outputs = std::vector<OutputDefPtr>{output}, .mappings = std::move(layers)});
}

Scene::Ptr Scene::addMapping(const QuadMappingPtr& layer) const {
    std::vector<QuadMappingPtr> layers = mappings;
    layers.push_back(layer);
    return copyWith({.mappings = std::move(layers)});
}

Scene::Ptr Scene::updateMapping(const QuadMappingPtr& layer) const {
    std::vector<QuadMappingPtr> layers = mappings;
    // Replaces in place, which keeps the layer's position in the list. An unknown id adds nothing,
    // yet a new scene object is still returned.
    for (QuadMappingPtr& existing : layers)
        if (existing->id == layer->id) existing = layer;
    return copyWith({.mappings = std::move(layers)});
}

Scene::Ptr Scene::removeMapping(const QString& id) const {
    std::vector<QuadMappingPtr> layers = mappings;
    std::erase_if(layers, [&](const QuadMappingPtr& layer) { return layer->id == id; });
    return copyWith({.mappings = std::move(layers)});
}

Scene::Ptr Scene::updateOutput(const OutputDefPtr& output) const {
    std::vector<OutputDefPtr> list = outputs;
    for (OutputDefPtr& existing : list)
        if (existing->id == output->id) existing = output;
    return copyWith({.outputs = std::move(list)});
}

QuadMappingPtr Scene::hitTest(const QPointF& point) const {
    // Walks from the last layer to the first, so where layers overlap the later one is hit.
    for (auto it = mappings.rbegin(); it != mappings.rend(); ++it) {
        const QuadMappingPtr& layer = *it;
        if (!layer->visible) continue;
        // A layer whose group id matches no group is treated as ungrouped and can still be hit.
        if (layer->groupId)
            if (const LayerGroupPtr group = groupById(*layer->groupId); group && !group->visible) continue;
        const Shape& shape = *layer->shape;
        // An ellipse's vertices are its frame, so its curve has to be asked for separately. The
        // stored shape is tested: keyframed vertices count only when this scene came from
        // resolveAt().
        const std::vector<QPointF> outline = shape.kind == ShapeKind::ellipse ? shape.ellipseOutline() : shape.flatten();
        if (pointInPolygon(point, outline)) return layer;
    }
    return nullptr;
}

bool Scene::usesLibrary() const {
    return std::any_of(mappings.begin(), mappings.end(), [](const QuadMappingPtr& layer) {
        return isLibrary(layer->paint) ||
               std::any_of(layer->clips.begin(), layer->clips.end(), [](const ClipPtr& clip) { return isLibrary(clip->paint); });
    });
}

Scene::Ptr Scene::resolveLibrary() const {
    if (!usesLibrary()) return self();
    std::vector<QuadMappingPtr> layers;
    layers.reserve(mappings.size());
    for (const QuadMappingPtr& layer : mappings) {
        QuadMapping next = *layer;
        next.paint = resolvedPaint(layer->paint);
        // Copying the layer copied only the clip pointers; the clips are still shared with the old
        // scene, so each is copied before its paint changes.
        for (ClipPtr& clip : next.clips) {
            Clip copy = *clip;
            copy.paint = resolvedPaint(clip->paint);
            clip = Clip::make(std::move(copy));
        }
        layers.push_back(QuadMapping::make(std::move(next)));
    }
    return copyWith({.mappings = std::move(layers)});
}

bool Scene::usesAudio() const {
    if (autoGoBeats >= 1) return true;
    if (std::any_of(mappings.begin(), mappings.end(), [](const QuadMappingPtr& l) { return !l->modulations.empty(); }))
        return true;
    return std::any_of(audioTracks.begin(), audioTracks.end(), [](const AudioTrackPtr& t) { return t->input.has_value(); });
}

int Scene::formatVersion() const {
    // Tested from the highest version down: a scene with both library paints and audio is 6, not
    // 5.
    if (usesLibrary()) return 6;
    if (usesAudio()) return 5;
    return 4;
}

std::vector<Modulation> Scene::modulations() const {
    std::vector<Modulation> all;
    for (const QuadMappingPtr& layer : mappings) all.insert(all.end(), layer->modulations.begin(), layer->modulations.end());
    return all;
}

Scene::Ptr Scene::withModulations(const ModulationEnvelopes& envelopes) const {
    // Answers this very scene when no layer has modulations; a disabled one still counts as
    // present here.
    if (std::all_of(mappings.begin(), mappings.end(), [](const QuadMappingPtr& l) { return l->modulations.empty(); }))
        return self();
    std::vector<QuadMappingPtr> layers;
    layers.reserve(mappings.size());
    for (const QuadMappingPtr& layer : mappings) layers.push_back(layer->withModulations(envelopes));
    return copyWith({.mappings = std::move(layers)});
}

Scene::Ptr Scene::resolveAt(Duration t) const {
    std::vector<QuadMappingPtr> layers;
    layers.reserve(mappings.size());
    for (const QuadMappingPtr& layer : mappings) {
        QuadMappingPtr resolved = layer->resolveAt(t);
        // Group settings come last, on top of keyframes and clip: 0.5 in a group at 0.5 gives
        // 0.25. The group id stays, so resolving the result again would multiply once more for a
        // layer with neither a clip nor opacity keyframes.
        if (resolved->groupId)
            if (const LayerGroupPtr group = groupById(*resolved->groupId))
                resolved = resolved->copyWith(
                    {.opacity = resolved->opacity * group->opacity, .visible = resolved->visible && group->visible});
        layers.push_back(std::move(resolved));
    }
    return copyWith({.mappings = std::move(layers)});
}

Duration Scene::contentLength() const {
    // Stays 0 when there are no clips; markers and keyframes are left to timelineLength().
    Duration latest{0};
    for (const QuadMappingPtr& layer : mappings)
        for (const ClipPtr& clip : layer->clips) latest = std::max(latest, clip->end());
    for (const AudioTrackPtr& track : audioTracks)
        for (const AudioClipPtr& clip : track->clips) latest = std::max(latest, clip->end());
    return latest;
}

Duration Scene::timelineLength() const {
    bool anyClip = false;
    for (const QuadMappingPtr& layer : mappings) anyClip = anyClip || !layer->clips.empty();
    for (const AudioTrackPtr& track : audioTracks) anyClip = anyClip || !track->clips.empty();
    Duration latest = contentLength();
    for (const MarkerPtr& marker : markers) latest = std::max(latest, marker->time);
    for (const QuadMappingPtr& layer : mappings)
        for (const Keyframe& k : layer->keyframes) latest = std::max(latest, k.time);
    // The ten-second minimum holds only without clips: a lone marker at 4 s gives 10 s, while a
    // lone clip ending at 3 s gives 3 s. The template argument is needed because std::max wants
    // both values of one type.
    if (!anyClip) latest = std::max<Duration>(latest, std::chrono::seconds(10));
    return latest;
}

QString transitionLabel(Duration transition, const AppLocalizations& l10n) {
    if (transition == Duration(0)) return l10n.transitionCut();
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(transition).count();
    // The sign is kept apart because division would lose it: -500 / 1000 is 0 in whole numbers.
    const QString sign = ms < 0 ? QStringLiteral("-") : QString();
    const long long magnitude = std::llabs(ms);
    if (magnitude % 1000 == 0) return l10n.transitionSeconds(sign + QString::number(magnitude / 1000));
    // Rounds to tenths before splitting, so the carry reaches the seconds: 1250 ms becomes 13
    // tenths, "1,3", and 1960 ms becomes 20 tenths, "2,0".
    const long long tenths = std::llround(static_cast<double>(magnitude) / 100);
    return l10n.transitionSeconds(sign + QString::number(tenths / 10) + QLatin1Char(',') + QString::number(tenths % 10));
}

}  // namespace brivon
