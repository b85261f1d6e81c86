#pragma once

#include "AlignmentSnapshot.h"
#include "AudioTrack.h"
#include "Clip.h"
#include "ContentTransform.h"
#include "Json.h"
#include "Keyframe.h"
#include "LayerEffects.h"
#include "LayerGroup.h"
#include "LayerMask.h"
#include "Marker.h"
#include "MeshWarp.h"
#include "Modulation.h"
#include "OutputDef.h"
#include "PaintSource.h"
#include "QuadMapping.h"
#include "Scene.h"
#include "Shape.h"

#include <optional>

namespace brivon {

class AppLocalizations;

// The scene document's reader, record by record. Keys are found by name; absent or null keys take
// their defaults and unknown keys are passed over. Every version up to 6, an absent version and
// the legacy forms read alike. A document is read whole or refused: FormatError for a too new
// document, an unknown paint type or an invalid library id; std::invalid_argument for an unknown
// shape kind; JsonTypeError for a value of another type, a missing required key or a number out of
// range. Values are not cross-checked beyond that.

// `l10n` names an output without a name ("Output 1" in its language).
Scene::Ptr sceneFromJson(const Json& json, const AppLocalizations& l10n);
OutputDef::Ptr outputFromJson(const Json& json, const AppLocalizations& l10n);
ReferencePhoto referencePhotoFromJson(const Json& json);
LayerGroup::Ptr groupFromJson(const Json& json);
AlignmentSnapshot::Ptr alignmentFromJson(const Json& json);
QuadMapping::Ptr layerFromJson(const Json& json);
Shape::Ptr shapeFromJson(const Json& json);
// A list [x, y] or an object with "x", "y" and optional "in" and "out".
Vertex vertexFromJson(const Json& json);
PaintSourcePtr paintFromJson(const Json& json);
Clip::Ptr clipFromJson(const Json& json);
ContentTransform contentFromJson(const Json& json);
// None for an entry to drop: its property names none.
std::optional<Keyframe> keyframeFromJson(const Json& json);
LayerMask::Ptr maskFromJson(const Json& json);
LayerEffects effectsFromJson(const Json& json);
StrokeEffect strokeFromJson(const Json& json);
ShadowEffect shadowFromJson(const Json& json);
GlowEffect glowFromJson(const Json& json);
BevelEffect bevelFromJson(const Json& json);
// Sizes truncated and held within 1..12; offsets only when there is one per grid point.
MeshWarp::Ptr meshFromJson(const Json& json);
// None for an entry to drop: its source or property names none.
std::optional<Modulation> modulationFromJson(const Json& json);
AudioTrack::Ptr audioTrackFromJson(const Json& json);
AudioTrackInput audioTrackInputFromJson(const Json& json);
AudioClip::Ptr audioClipFromJson(const Json& json);
Marker::Ptr markerFromJson(const Json& json);

}  // namespace brivon
