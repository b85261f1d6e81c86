/*
 * Reads a scene's groups and layers once, then works out what a layer shows at a given time.
 * `resolve` turns milliseconds into microseconds for `resolveUs`, which starts from the layer's
 * own values, lays the keyframes over them, lets an active clip replace paint and opacity, and
 * applies the group last. That order matters, since each step may override or scale what the one
 * before it left. The homography functions use no scene state.
 */
#include "NativeScene.h"

#include "NativeJson.h"
#include "model/Homography.h"

#include <QtNumeric>

#include <limits>

namespace brivon {

namespace {

// Below this the quad's projective terms divide by (almost) nothing: three corners on a line.
constexpr double flatDenominator = 1e-12;

// The eight-number form leaves out the ninth coefficient, fixed at 1; it goes back in here for
// applyHomography.
brivon::Homography full(const NativeScene::Homography& h) {
    return {h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], 1};
}

// The property that keyframes coordinate `axis` of vertex i: "c0x", "c3y", …
QString vertexProperty(std::size_t i, char axis) {
    return QLatin1Char('c') + QString::number(i) + QLatin1Char(axis);
}

}  // namespace

NativeScene::NativeScene(const Json& scene, qint64 width, qint64 height) : width_(width), height_(height) {
    const NativeJson fields(scene);
    for (const Json* group : fields.objects("groups")) {
        NativeGroup read = NativeGroup::read(*group);
        groups_.insert(read.id, std::move(read));
    }
    const std::vector<const Json*> mappings = fields.objects("mappings");
    layers_.reserve(mappings.size());
    for (const Json* layer : mappings) layers_.push_back(NativeLayer::read(*layer));
}

// The pointer aims into layers_, so it must not outlive the scene.
const NativeLayer* NativeScene::layer(const QString& id) const {
    for (const NativeLayer& layer : layers_)
        if (layer.id == id) return &layer;
    return nullptr;
}

std::optional<NativeResolved> NativeScene::resolve(const NativeLayer& layer, qint64 atMs) const {
    qint64 atUs = 0;
    // A product too large for 64 bits becomes the farthest time of the same sign, so a huge future
    // time cannot wrap round into the past.
    if (qMulOverflow(atMs, qint64(1000), &atUs)) atUs = atMs > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return resolveUs(layer, atUs);
}

// Division truncates toward zero, so negative remainders need one less: atUs = -1500 gives t = -1
// - 1 = -2, while 1500 gives 1.
std::optional<NativeResolved> NativeScene::resolveUs(const NativeLayer& layer, qint64 atUs) const {
    // Whole milliseconds, rounded toward the past.
    const qint64 t = atUs / 1000 - (atUs % 1000 < 0 ? 1 : 0);
    NativeResolved resolved{.paint = layer.paint,
                            .opacity = layer.opacity,
                            .vertices = layer.vertices,
                            .content = layer.content,
                            .effects = layer.effects};
    // Without an animated value for the property, the value copied from the layer stays.
    const auto keyed = [&layer, t](const QString& prop, double& value) {
        if (const std::optional<double> animated = layer.animated(prop, t)) value = *animated;
    };
    // Kept apart from resolved.opacity because a clip drops the layer's own opacity but is still
    // multiplied by the keyframed one.
    const std::optional<double> animatedOpacity = layer.animated(QStringLiteral("opacity"), t);
    if (animatedOpacity) resolved.opacity = *animatedOpacity;
    // The axes are keyed separately, so a corner may move in x while its y stays as the layer has
    // it.
    for (std::size_t i = 0; i < resolved.vertices.size(); ++i) {
        QPointF& p = resolved.vertices[i].p;
        double x = p.x();
        double y = p.y();
        keyed(vertexProperty(i, 'x'), x);
        keyed(vertexProperty(i, 'y'), y);
        p = QPointF(x, y);
    }
    NativeContent& content = resolved.content;
    keyed(QStringLiteral("contentX"), content.x);
    keyed(QStringLiteral("contentY"), content.y);
    keyed(QStringLiteral("contentScale"), content.scale);
    keyed(QStringLiteral("contentRotation"), content.rotation);
    // Only an effect that is on follows its keyframes; colours are not animated.
    NativeEffects& effects = resolved.effects;
    // The test reads the layer's own width, not the keyed one: a layer with width 0 gets no
    // outline even if keyframes give one.
    if (layer.effects.strokeWidth > 0) keyed(QStringLiteral("strokeWidth"), effects.strokeWidth);
    if (layer.effects.hasShadow) {
        keyed(QStringLiteral("shadowX"), effects.shadowDx);
        keyed(QStringLiteral("shadowY"), effects.shadowDy);
        keyed(QStringLiteral("shadowBlur"), effects.shadowBlur);
    }
    if (layer.effects.glowRadius > 0) keyed(QStringLiteral("glowRadius"), effects.glowRadius);
    if (layer.effects.bevelDepth > 0) keyed(QStringLiteral("bevelDepth"), effects.bevelDepth);

    bool visible = layer.visible;
    if (const NativeClip* clip = layer.activeClip(t)) {
        // A clip shows whatever the layer's own flag says, at its own opacity (times the keyframed one).
        resolved.paint = clip->paint;
        // A clip at 0.5 with a keyframed 0.4 shows at 0.2; with no opacity keyframes it shows at
        // 0.5, whatever the layer's own opacity.
        resolved.opacity = clip->opacityAt(t) * animatedOpacity.value_or(1);
        visible = true;
        // The subtraction gives an index only because the active clip is an element of layer.clips
        // itself, not a copy.
        resolved.clip = static_cast<std::size_t>(clip - layer.clips.data());
        // Takes atUs rather than t, so the media time keeps the part below a millisecond.
        if (clip->paint.isVideo()) resolved.mediaUs = clip->mediaPositionUs(atUs);
    }
    if (layer.groupId) {
        // A group id that matches no group leaves the layer as it is.
        const auto group = groups_.constFind(*layer.groupId);
        if (group != groups_.cend()) {
            // Comes after the clip has set visible, so a hidden group hides an active clip too.
            visible = visible && group->visible;
            resolved.opacity *= group->opacity;
        }
    }
    // Written as a negated comparison so that a NaN opacity also counts as not shown.
    if (!visible || !(resolved.opacity > 0) || resolved.paint.type == u"none") return std::nullopt;
    return resolved;
}

std::optional<NativeScene::Homography> NativeScene::homography(const std::vector<QPointF>& points) {
    if (points.size() < 4) return std::nullopt;
    // The namespace is spelled out because plain Homography means the class's eight-number array
    // here.
    const std::optional<brivon::Homography> h =
        unitSquareToQuad({points[0], points[1], points[2], points[3]}, flatDenominator);
    if (!h) return std::nullopt;
    return Homography{(*h)[0], (*h)[1], (*h)[2], (*h)[3], (*h)[4], (*h)[5], (*h)[6], (*h)[7]};
}

QPointF NativeScene::apply(const Homography& h, const QPointF& point) {
    return applyHomography(full(h), point);
}

}  // namespace brivon
