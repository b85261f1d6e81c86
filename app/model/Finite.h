#pragma once

#include <QPointF>
#include <QSizeF>

#include <cmath>
#include <optional>

// Whether a value holds only numbers a document can keep: no NaN and no infinity anywhere in it.
// Edits refuse what fails the test, so such a number never reaches the scene.
namespace brivon {

struct Vertex;
struct Shape;
struct MeshWarp;
struct LayerMask;
struct StrokeEffect;
struct ShadowEffect;
struct GlowEffect;
struct BevelEffect;
struct LayerEffects;
class PaintSource;
struct Modulation;
struct QuadMapping;
struct LayerGroup;
struct ReferencePhoto;
struct AudioTrack;
struct Scene;

inline bool isFinite(double value) {
    return std::isfinite(value);
}
bool isFinite(const QPointF& point);
bool isFinite(const QSizeF& size);
bool isFinite(const Vertex& vertex);
bool isFinite(const Shape& shape);
bool isFinite(const MeshWarp& mesh);
bool isFinite(const LayerMask& mask);
bool isFinite(const StrokeEffect& effect);
bool isFinite(const ShadowEffect& effect);
bool isFinite(const GlowEffect& effect);
bool isFinite(const BevelEffect& effect);
bool isFinite(const LayerEffects& effects);
bool isFinite(const PaintSource& paint);
bool isFinite(const Modulation& modulation);
bool isFinite(const QuadMapping& layer);
bool isFinite(const LayerGroup& group);
bool isFinite(const ReferencePhoto& photo);
bool isFinite(const AudioTrack& track);
bool isFinite(const Scene& scene);

// The number a copy operation keeps: the change when one is given and finite, else the current
// value.
template <typename T>
T finiteOr(const std::optional<T>& change, const T& current) {
    return change && isFinite(*change) ? *change : current;
}

}  // namespace brivon
