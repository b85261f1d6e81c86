/*
 * Builds a layer record from JSON by handing each part to that part's own reader, and answers what
 * the finished record shows at a time t. The outline comes from readShape, so the newer and the
 * legacy form end up in the same fields. The time queries only read the record and keep no state
 * between calls.
 */
#include "NativeLayer.h"

#include "NativeJson.h"
#include "model/Interpolation.h"
#include "model/KeyframeSpan.h"

#include <algorithm>
#include <cmath>

namespace brivon {

namespace {

// One entry that is not an object leaves the whole list empty, because objects() then gives
// nothing.
template <class Record>
std::vector<Record> readAll(const NativeJson& fields, const char* key) {
    std::vector<Record> records;
    for (const Json* entry : fields.objects(key)) records.push_back(Record::read(*entry));
    return records;
}

}  // namespace

std::pair<QString, std::vector<NativeVertex>> NativeLayer::readShape(const Json& layer) {
    const NativeJson fields(layer);
    // A shape object wins even when it has no vertices; the corners are then not looked at.
    if (const Json* shape = fields.object("shape")) {
        const NativeJson s(*shape);
        const Json* vertices = s.find("vertices");
        return {s.text("kind", QStringLiteral("quad")),
                vertices ? NativeVertex::readList(*vertices) : std::vector<NativeVertex>{}};
    }
    std::vector<NativeVertex> vertices;
    const Json* corners = fields.find("corners");
    // An entry that is not a list of numbers drops the whole outline, while a short one costs only
    // itself: [[0,0],[1],[1,1]] gives two vertices.
    if (const auto lists = corners ? NativeJson::numberListsOf(*corners) : std::nullopt) {
        for (const std::vector<double>& corner : *lists)
            if (corner.size() >= 2) vertices.push_back({.p = QPointF(corner[0], corner[1])});
    }
    return {QStringLiteral("quad"), std::move(vertices)};
}

NativeLayer NativeLayer::read(const Json& layer) {
    const NativeJson fields(layer);
    auto [kind, vertices] = readShape(layer);
    // An empty object still gives a mask, one without vertices; anything but an object gives none.
    const Json* mask = fields.object("mask");
    const Json* mesh = fields.find("mesh");
    return {.id = fields.text("id", QString()),
            .kind = std::move(kind),
            .vertices = std::move(vertices),
            .paint = NativePaint::read(fields.object("paint")),
            .opacity = fields.number("opacity", 1),
            .visible = fields.boolean("visible", true),
            .clips = readAll<NativeClip>(fields, "clips"),
            .groupId = fields.text("groupId"),
            .content = NativeContent::read(fields.object("content")),
            .keyframes = readAll<NativeKeyframe>(fields, "keyframes"),
            .mask = mask ? std::optional(NativeMask::read(*mask)) : std::nullopt,
            .effects = NativeEffects::read(fields.object("effects")),
            .lumaKey = fields.boolean("lumaKey", false),
            .mesh = mesh ? NativeMesh::parse(*mesh) : std::nullopt};
}

std::optional<double> NativeLayer::animated(const QString& prop, qint64 t) const {
    const KeyframeSpan<NativeKeyframe> keys = keyframeSpan(
        keyframes, t, [](const NativeKeyframe& k) { return k.timeMs; },
        [&prop](const NativeKeyframe& k) { return k.prop == prop; });
    const NativeKeyframe* before = keys.before;
    const NativeKeyframe* after = keys.after;
    // With a key on one side only, its value holds: the first key's before it, the last key's
    // after it.
    if (!before && !after) return std::nullopt;
    if (!after) return before->value;
    if (!before) return after->value;
    // In doubles, so that far-apart times cannot overflow; times beyond 2^53 may round the span away.
    const double span = static_cast<double>(after->timeMs) - static_cast<double>(before->timeMs);
    // Keys whose times are equal, or round to the same double, would divide by zero below.
    if (!(span > 0)) return after->value;
    // Keys at 1000 and 3000 with t = 1500 give u = 0.25; from 10 to 20 with linear easing that is
    // 12.5.
    const double u = std::clamp((static_cast<double>(t) - static_cast<double>(before->timeMs)) / span, 0.0, 1.0);
    const double e = ease(interpolationByName(before->easing).value_or(Interpolation::linear), u);
    // lerp stays finite for finite values, even far apart.
    return std::lerp(before->value, after->value, e);
}

const NativeClip* NativeLayer::activeClip(qint64 t) const {
    // Searched from the back, so the first hit is the last in list order. The pointer leads into
    // clips and holds only until that vector changes.
    for (auto clip = clips.rbegin(); clip != clips.rend(); ++clip)
        if (clip->covers(t)) return &*clip;
    return nullptr;
}

}  // namespace brivon
