#pragma once

#include "NativeGroup.h"
#include "NativeLayer.h"
#include "NativeResolved.h"
#include "model/Json.h"

#include <QHash>
#include <QPointF>
#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>
#include <vector>

namespace brivon {

// The host's own reading of a scene, for the pictures it draws itself (native export, the text of
// GPU outputs), with the pixel size to draw at. Built once and then only read: share it as
// std::shared_ptr<const NativeScene>; it may be read from any thread.
class NativeScene {
public:
    using Layer = NativeLayer;
    using Group = NativeGroup;
    using Vertex = NativeVertex;
    using Paint = NativePaint;
    using TextRecipe = NativeTextRecipe;
    using Clip = NativeClip;
    using Keyframe = NativeKeyframe;
    using Effects = NativeEffects;
    using Mask = NativeMask;
    using Mesh = NativeMesh;
    using Content = NativeContent;
    using Resolved = NativeResolved;
    // a, b, c, d, e, f, g, h of the map (u, v) ↦ ((a·u + b·v + c) / w, (d·u + e·v + f) / w) with
    // w = g·u + h·v + 1.
    using Homography = std::array<double, 8>;

    // A decoded scene object (anything else has no layers) and the size of the picture to draw.
    // Reads "groups" and "mappings" only, every layer whatever its output; never fails.
    NativeScene(const Json& scene, qint64 width, qint64 height);

    qint64 width() const { return width_; }
    qint64 height() const { return height_; }
    // Bottom to top.
    const std::vector<Layer>& layers() const { return layers_; }
    // By id; of two groups with one id the later.
    const QHash<QString, Group>& groups() const { return groups_; }
    // The first layer with the id, or nullptr.
    const Layer* layer(const QString& id) const;

    // The layer's state at t; none when it is hidden (by itself outside its clips, or by its
    // group), at an opacity of 0 or below, or showing the paint "none".
    std::optional<Resolved> resolve(const Layer& layer, qint64 atMs) const;
    // The same at a time in microseconds: keyframes and clips are looked up at its whole
    // millisecond, a video's media time is carried in microseconds.
    std::optional<Resolved> resolveUs(const Layer& layer, qint64 atUs) const;

    // The projective map of the unit square's (0, 0), (1, 0), (1, 1), (0, 1) onto the first four
    // points; none for fewer points or a degenerate quad (its projective denominator near 0, or a
    // coefficient that is not finite).
    static std::optional<Homography> homography(const std::vector<QPointF>& points);
    // Plain arithmetic: a point on the vanishing line gives a point that is not finite.
    static QPointF apply(const Homography& h, const QPointF& point);

private:
    qint64 width_;
    qint64 height_;
    std::vector<Layer> layers_;
    QHash<QString, Group> groups_;
};

}  // namespace brivon
