// The layer operations of the scene controller: adding, copying and removing layers and
// replacing their name, flags, paint and decorations.
#include "SceneNotifier.h"

#include "SelectionNotifier.h"
#include "l10n/AppLocalizations.h"
#include "model/Finite.h"
#include "render/ShapeEffectsPainter.h"

#include <algorithm>

namespace brivon {

namespace {

// The "content" word of the layer.add event.
QString contentWord(const PaintSource& paint) {
    // The event's words differ from the kind names in places: a library paint is reported as
    // "collection", while "library" stands for an asset video. There is no default case, so a
    // compiler with switch warnings on can point out a new kind.
    switch (paint.kind()) {
    case PaintKind::text: return QStringLiteral("text");
    case PaintKind::video: return QStringLiteral("video");
    case PaintKind::image: return QStringLiteral("image");
    case PaintKind::library: return QStringLiteral("collection");
    case PaintKind::assetVideo: return QStringLiteral("library");
    case PaintKind::color: return QStringLiteral("color");
    case PaintKind::none: return QStringLiteral("blank");
    }
    return {};
}

QString numbered(const QString& name, std::size_t number) {
    return name + QLatin1Char(' ') + QString::number(number);
}

}  // namespace

// The common end of the methods that create a layer. The layer enters the scene before it is
// selected, so the selection never names a layer that is not there yet.
QString SceneNotifier::addLayer(QuadMappingPtr layer) {
    const QString id = layer->id;
    set(state()->addMapping(layer));
    select(id);
    return id;
}

// Without a paint the layer gets the empty one. A paint with values that are not finite returns an
// empty id before any event is tracked, so only real additions are counted.
QString SceneNotifier::add(PaintSourcePtr paint, std::optional<QString> name) {
    if (!paint) paint = NonePaint::instance();
    if (!isFinite(*paint)) return {};
    track(QStringLiteral("layer.add"), {{QStringLiteral("content"), contentWord(*paint)}});
    const QString id = newId(*paint);
    const std::size_t count = state()->mappings.size();
    // A default name is numbered by the layer count: with two layers present the new one gets 3. A
    // name passed in is used as it is.
    return addLayer(QuadMapping::make({.id = id,
                                       .name = name ? *name : numbered(paint->defaultName(l10n()), count + 1),
                                       .paint = paint,
                                       .outputId = outputId()},
                                      QuadMapping::defaultCorners()));
}

// Works like add, but with an outline of the caller's and a colour paint as the fallback, so that
// a shape without a paint is still visible.
QString SceneNotifier::addShape(ShapePtr shape, std::optional<QString> name, PaintSourcePtr paint) {
    if (!shape || !isFinite(*shape)) return {};
    if (!paint) paint = ColorPaint::make(0xFFFFFFFF);
    if (!isFinite(*paint)) return {};
    track(QStringLiteral("layer.add"),
          {{QStringLiteral("content"), contentWord(*paint)}, {QStringLiteral("shape"), shapeKindName(shape->kind)}});
    const QString id = newId(*paint);
    const std::size_t count = state()->mappings.size();
    return addLayer(QuadMapping::make({.id = id,
                                       .name = name ? *name : numbered(shapeKindLabel(shape->kind, l10n()), count + 1),
                                       .shape = std::move(shape),
                                       .paint = paint,
                                       .outputId = outputId()}));
}

QString SceneNotifier::addBlank() {
    // The word matches the one contentWord gives for an empty paint, so add without a paint and
    // this method report alike.
    track(QStringLiteral("layer.add"), {{QStringLiteral("content"), QStringLiteral("blank")}});
    const QString id = newId(*NonePaint::instance());
    const long long number = static_cast<long long>(state()->mappings.size()) + 1;
    return addLayer(QuadMapping::make({.id = id,
                                       .name = l10n().blankLayerName(number),
                                       .paint = NonePaint::instance(),
                                       .outputId = outputId()},
                                      QuadMapping::defaultCorners(1.0)));
}

// A drawn outline goes into the selected layer when that one is blank and editable, which keeps
// the layer's id and name. Otherwise it becomes a new layer through addShape. Either way the
// returned id is that of the layer holding the shape.
QString SceneNotifier::applyDrawnShape(ShapePtr shape) {
    if (!shape || !isFinite(*shape)) return {};
    if (const std::optional<QString> selected = ref().read(selectionProvider); selected && isBlank(*selected) && editable(*selected)) {
        setShape(*selected, std::move(shape));
        return *selected;
    }
    return addShape(std::move(shape));
}

// The source is looked up directly and not through editable, so a layer that may not be edited can
// still be copied. An unknown id gives nullopt and no event.
std::optional<QString> SceneNotifier::duplicate(const QString& id) {
    const QuadMappingPtr source = state()->mappingById(id);
    if (!source) return std::nullopt;
    track(QStringLiteral("layer.duplicate"));
    const QString copyId = newId(*source->paint);
    QuadMapping copy = *source->translate();
    copy.id = copyId;
    copy.name = l10n().duplicateName(source->displayName(l10n()));
    // The copy starts visible, unlocked and outside any group, without luma key, clips,
    // modulations or mesh. Fields not named here stay as translate returned them, so a new layer
    // field is carried over unless it is reset here as well.
    copy.visible = true;
    copy.locked = false;
    copy.lumaKey = false;
    copy.clips.clear();
    copy.modulations.clear();
    copy.mesh.reset();
    copy.groupId.reset();
    return addLayer(QuadMapping::make(std::move(copy)));
}

void SceneNotifier::remove(const QString& id) {
    const std::vector<QuadMappingPtr>& layers = state()->mappings;
    const auto it = std::find_if(layers.begin(), layers.end(), [&](const QuadMappingPtr& l) { return l->id == id; });
    if (it == layers.end()) return;
    // Worked out before the scene is replaced, because the iterator and the list reference belong
    // to the old scene.
    const std::size_t position = static_cast<std::size_t>(it - layers.begin());
    set(state()->removeMapping(id));
    // Removing a layer that is not selected leaves the selection alone.
    if (ref().read(selectionProvider) != id) return;
    const std::vector<QuadMappingPtr>& remaining = state()->mappings;
    // The layer that moved up into the freed place is selected, or the new last one: removing
    // position 2 of three layers selects position 1. The empty case must be split off, since
    // size() - 1 would wrap around.
    if (remaining.empty())
        select(std::nullopt);
    else
        select(remaining[std::min(position, remaining.size() - 1)]->id);
}

void SceneNotifier::rename(const QString& id, const QString& name) {
    const QuadMappingPtr layer = state()->mappingById(id);
    if (!layer) return;
    const QString trimmed = name.trimmed();
    // Compared with the name as displayed, so confirming an unchanged default label does not store
    // it as a name of the layer's own.
    if (trimmed == layer->displayName(l10n())) return;
    // A blank text keeps the name; the step is recorded all the same.
    setLayer(trimmed.isEmpty() ? layer->copyWith({}) : layer->copyWith({.name = trimmed}));
}

void SceneNotifier::setVisible(const QString& id, bool visible) {
    if (const QuadMappingPtr layer = state()->mappingById(id)) setLayer(layer->copyWith({.visible = visible}));
}

// Uses mappingById because the lock must be reachable on a layer that editable turns down;
// otherwise a locked layer could not be unlocked.
void SceneNotifier::setLocked(const QString& id, bool locked) {
    const QuadMappingPtr layer = state()->mappingById(id);
    if (!layer || layer->locked == locked) return;
    setLayer(layer->copyWith({.locked = locked}));
}

void SceneNotifier::setLumaKey(const QString& id, bool on) {
    const QuadMappingPtr layer = editable(id);
    if (!layer || layer->lumaKey == on) return;
    // Only switching on is reported.
    if (on) track(QStringLiteral("layer.luma_key"));
    setLayer(layer->copyWith({.lumaKey = on}));
}

void SceneNotifier::setPaint(const QString& id, PaintSourcePtr paint, std::optional<QString> key) {
    const QuadMappingPtr layer = editable(id);
    if (!layer || !paint) return;
    setLayer(layer->copyWith({.paint = std::move(paint)}), key);
}

// A null mask removes the present one, which copyWith needs to be told by a flag of its own. The
// event marks the first mask only, not later changes to it.
void SceneNotifier::setMask(const QString& id, LayerMaskPtr mask, std::optional<QString> key) {
    const QuadMappingPtr layer = editable(id);
    if (!layer || (mask && !isFinite(*mask))) return;
    if (!layer->mask && mask) track(QStringLiteral("layer.mask"));
    setLayer(mask ? layer->copyWith({.mask = std::move(mask)}) : layer->copyWith({.clearMask = true}), key);
}

// A mesh belongs only to the homography kinds, the very ones insertVertex and removeVertex refuse.
// A null mesh removes it.
void SceneNotifier::setMesh(const QString& id, MeshWarpPtr mesh) {
    const QuadMappingPtr layer = editable(id);
    if (!layer || !usesHomography(layer->shape->kind) || (mesh && !isFinite(*mesh))) return;
    if (!layer->mesh && mesh) track(QStringLiteral("layer.mesh"));
    setLayer(mesh ? layer->copyWith({.mesh = std::move(mesh)}) : layer->copyWith({.clearMesh = true}));
}

void SceneNotifier::setEffects(const QString& id, const LayerEffects& effects, std::optional<QString> key) {
    const QuadMappingPtr layer = editable(id);
    if (!layer || !isFinite(effects)) return;
    // One event per gesture: a drag under one key reports its first change only.
    if (!sameEffects(effects, layer->effects)) {
        // A change without a key is always reported and forgets the last key. Three changes under
        // one key give one event; if a change without a key follows, the next under that same key
        // is reported again.
        if (!key) {
            lastEffectsKey_.reset();
            track(QStringLiteral("layer.effects"));
        } else if (key != lastEffectsKey_) {
            lastEffectsKey_ = key;
            track(QStringLiteral("layer.effects"));
        }
    }
    setLayer(layer->copyWith({.effects = effects}), key);
}

void SceneNotifier::setShapeKind(const QString& id, ShapeKind kind) {
    const QuadMappingPtr layer = editable(id);
    if (!layer) return;
    // When the kind already matches, the same pointer comes back. The empty copyWith below then
    // makes a new record, so that setLayer gets one that differs from the scene's.
    const QuadMappingPtr converted = layer->withShapeKind(kind);
    // An unchanged kind is still a step of its own.
    setLayer(converted == layer ? layer->copyWith({}) : converted);
}

// The record goes in whole, so it should be built from the layer's current one; edits made since
// it was read would be overwritten.
void SceneNotifier::replaceMapping(QuadMappingPtr layer, std::optional<QString> key) {
    if (!layer) return;
    setLayer(layer, key);
}

}  // namespace brivon
