#pragma once

#include "NativeClip.h"
#include "NativeContent.h"
#include "NativeEffects.h"
#include "NativeKeyframe.h"
#include "NativeMask.h"
#include "NativeMesh.h"
#include "NativePaint.h"
#include "NativeVertex.h"
#include "model/Json.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>
#include <vector>

namespace brivon {

// One layer of a scene as the host draws it: its outline, what it shows outside its clips, its
// clips, keyframes, mask, effects and mesh. Opacity is not clamped.
struct NativeLayer {
    QString id;
    // "quad", "triangle", "ellipse", "polygon" or any other word.
    QString kind = QStringLiteral("quad");
    std::vector<NativeVertex> vertices;
    NativePaint paint;
    double opacity = 1;
    bool visible = true;
    std::vector<NativeClip> clips;
    std::optional<QString> groupId;
    NativeContent content;
    std::vector<NativeKeyframe> keyframes;
    std::optional<NativeMask> mask;
    NativeEffects effects;
    bool lumaKey = false;
    std::optional<NativeMesh> mesh;

    static NativeLayer read(const Json& layer);
    // The kind and outline: a "shape" object, else the legacy "corners" list of [x, y] lists (a
    // quad; a corner of fewer than two numbers is passed over), else a quad without vertices.
    static std::pair<QString, std::vector<NativeVertex>> readShape(const Json& layer);

    // The keyframed value of a property at t; none when the property has no keyframe.
    std::optional<double> animated(const QString& prop, qint64 t) const;
    // The last clip in list order that covers t.
    const NativeClip* activeClip(qint64 t) const;
};

}  // namespace brivon
