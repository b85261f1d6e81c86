#pragma once

#include "Json.h"

namespace brivon {

struct AlignmentSnapshot;
struct AudioClip;
struct AudioTrack;
struct AudioTrackInput;
struct BevelEffect;
struct Clip;
struct ContentTransform;
struct GlowEffect;
struct Keyframe;
struct LayerEffects;
struct LayerGroup;
struct LayerMask;
struct Marker;
struct MeshWarp;
struct Modulation;
struct OutputDef;
class PaintSource;
struct QuadMapping;
struct ReferencePhoto;
struct Scene;
struct ShadowEffect;
struct Shape;
struct StrokeEffect;
struct Vertex;

// The scene document's JSON form, record by record: keys in a fixed order, keys holding their
// default left out where the format says so, integers as integers and reals as reals. The same
// record always gives the same text.
Json toJson(const Scene& scene);
Json toJson(const OutputDef& output);
Json toJson(const ReferencePhoto& photo);
Json toJson(const LayerGroup& group);
Json toJson(const AlignmentSnapshot& snapshot);
Json toJson(const QuadMapping& layer);
Json toJson(const Shape& shape);
// [x, y] without handles, else an object with "x", "y" and the handles it has.
Json toJson(const Vertex& vertex);
Json toJson(const PaintSource& paint);
Json toJson(const Clip& clip);
Json toJson(const ContentTransform& content);
Json toJson(const Keyframe& keyframe);
Json toJson(const LayerMask& mask);
Json toJson(const LayerEffects& effects);
Json toJson(const StrokeEffect& stroke);
Json toJson(const ShadowEffect& shadow);
Json toJson(const GlowEffect& glow);
Json toJson(const BevelEffect& bevel);
// Offsets rounded to five decimals, and left out when they all round to zero.
Json toJson(const MeshWarp& mesh);
Json toJson(const Modulation& modulation);
Json toJson(const AudioTrack& track);
Json toJson(const AudioTrackInput& input);
Json toJson(const AudioClip& clip);
Json toJson(const Marker& marker);

}  // namespace brivon
