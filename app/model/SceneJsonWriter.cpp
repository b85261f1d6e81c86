/*
 * Turns a scene held in memory into a tree of JSON values, without touching a file or keeping
 * state between calls. The Scene overload is the root: it walks outputs, layers, groups, audio
 * tracks, markers and alignments, and each record's overload builds a fresh object and calls the
 * overloads of the records nested in it. Four small converters in the unnamed namespace fix how
 * strings, reals, points and durations look, and two templates turn lists into arrays. Optional
 * parts are tested by the record that owns them, so a nested overload runs only when its part is
 * to be written.
 */
#include "SceneJsonWriter.h"

#include "AlignmentSnapshot.h"
#include "AudioTrack.h"
#include "Clip.h"
#include "ContentTransform.h"
#include "IsoDateTime.h"
#include "Keyframe.h"
#include "LayerEffects.h"
#include "LayerGroup.h"
#include "LayerMask.h"
#include "LibraryPaint.h"
#include "Marker.h"
#include "MeshWarp.h"
#include "Modulation.h"
#include "OutputDef.h"
#include "QuadMapping.h"
#include "Scene.h"
#include "Shape.h"
#include "TextPaint.h"

#include <cmath>

namespace brivon {

namespace {

// toStdString encodes as UTF-8, so accented names and paths reach the JSON string intact.
std::string text(const QString& value) {
    return value.toStdString();
}

// Reals stay reals: a whole one is written with ".0".
Json real(double value) {
    return Json(value);
}

Json point(const QPointF& p) {
    return Json::array({real(p.x()), real(p.y())});
}

Json size(const QSizeF& s) {
    return Json::array({real(s.width()), real(s.height())});
}

// Truncated toward zero.
qint64 ms(Duration d) {
    // 1.9 ms gives 1 and -1.9 ms gives -1. Anything shorter than a millisecond becomes 0, which is
    // why callers that leave out zero times test the result of this function and not the raw
    // duration.
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// For lists of pointers: each element is dereferenced without a test, so a list must hold no null.
// Starting from Json::array() makes an empty list come out as [] and not as null.
template <class List>
Json listOf(const List& records) {
    Json list = Json::array();
    for (const auto& record : records) list.push_back(toJson(*record));
    return list;
}

// The counterpart of listOf for lists that hold the records themselves, such as vertices,
// keyframes and modulations.
template <class List>
Json valuesOf(const List& records) {
    Json list = Json::array();
    for (const auto& record : records) list.push_back(toJson(record));
    return list;
}

// The nearest multiple of 0.00001, halves away from zero; -0 comes out as 0.
double fiveDecimals(double value) {
    // 0.123456 becomes 12345.6, rounds to 12346 and comes out as 0.12346. A tiny negative such as
    // -0.000001 rounds to -0; adding 0.0 turns that into plain 0, so no "-0.0" reaches the text.
    return std::round(value * 100000) / 100000 + 0.0;
}

}  // namespace

Json toJson(const Scene& scene) {
    Json j = Json::object();
    j["version"] = scene.formatVersion();
    j["resolution"] = size(scene.resolution());
    j["outputs"] = listOf(scene.outputs);
    j["transitionMs"] = ms(scene.transition);
    j["mappings"] = listOf(scene.mappings);
    j["groups"] = listOf(scene.groups);
    j["audioTracks"] = listOf(scene.audioTracks);
    j["markers"] = listOf(scene.markers);
    // Unlike the lists above, which are written even when empty, alignments appear only when there
    // are some.
    if (!scene.alignments.empty()) j["alignments"] = listOf(scene.alignments);
    // A count of 4 gives "audio": {"autoGoBeats": 4}; zero or less leaves out the whole "audio"
    // object, not just the inner key.
    if (scene.autoGoBeats > 0) j["audio"] = Json{{"autoGoBeats", scene.autoGoBeats}};
    return j;
}

Json toJson(const OutputDef& output) {
    Json j = Json::object();
    j["id"] = text(output.id);
    j["name"] = text(output.name);
    j["resolution"] = size(output.resolution);
    if (output.reference) j["reference"] = toJson(*output.reference);
    return j;
}

Json toJson(const ReferencePhoto& photo) {
    // The corners keep their stored order, since a position in the array is the only thing that
    // tells one corner from another.
    Json quad = Json::array();
    for (const QPointF& p : photo.quad) quad.push_back(point(p));
    Json j = Json::object();
    j["path"] = text(photo.path);
    j["opacity"] = real(photo.opacity);
    j["quad"] = std::move(quad);
    return j;
}

Json toJson(const LayerGroup& group) {
    Json j = Json::object();
    j["id"] = text(group.id);
    j["name"] = text(group.name);
    j["visible"] = group.visible;
    j["opacity"] = real(group.opacity);
    j["collapsed"] = group.collapsed;
    return j;
}

Json toJson(const AlignmentSnapshot& snapshot) {
    Json vertices = Json::object();
    // The layer id becomes the key and its points become plain [x, y] pairs, without handles. A
    // layer with no points still gets its key, with an empty array.
    for (const auto& [layerId, points] : snapshot.vertices) {
        Json list = Json::array();
        for (const QPointF& p : points) list.push_back(point(p));
        vertices[text(layerId)] = std::move(list);
    }
    Json j = Json::object();
    j["id"] = text(snapshot.id);
    j["name"] = text(snapshot.name);
    // Local time without a zone, milliseconds always written; a time that is not one reads as the epoch.
    const QDateTime createdAt = snapshot.createdAt.isValid() ? snapshot.createdAt : QDateTime::fromMSecsSinceEpoch(0);
    j["createdAt"] = text(isoLocalText(createdAt));
    j["vertices"] = std::move(vertices);
    return j;
}

// Shape and paint are dereferenced without a test, so a layer must hold both before it is written.
// The other nested parts are optional or have an empty state that leaves their key out.
Json toJson(const QuadMapping& layer) {
    Json j = Json::object();
    j["id"] = text(layer.id);
    if (layer.name) j["name"] = text(*layer.name);
    j["shape"] = toJson(*layer.shape);
    j["paint"] = toJson(*layer.paint);
    j["opacity"] = real(layer.opacity);
    j["visible"] = layer.visible;
    if (layer.groupId) j["groupId"] = text(*layer.groupId);
    if (!layer.clips.empty()) j["clips"] = listOf(layer.clips);
    if (!layer.content.isIdentity()) j["content"] = toJson(layer.content);
    if (!layer.keyframes.empty()) j["keyframes"] = valuesOf(layer.keyframes);
    if (layer.mask) j["mask"] = toJson(*layer.mask);
    if (!layer.effects.isEmpty()) j["effects"] = toJson(layer.effects);
    // A missing "output" therefore stands for "out-1". Changing this literal would change which
    // output the layers in documents already written belong to.
    if (layer.outputId != QLatin1String("out-1")) j["output"] = text(layer.outputId);
    // These flags are only ever written as true; a missing key means false.
    if (layer.lumaKey) j["lumaKey"] = true;
    if (layer.locked) j["locked"] = true;
    if (layer.mesh) j["mesh"] = toJson(*layer.mesh);
    if (!layer.modulations.empty()) j["modulations"] = valuesOf(layer.modulations);
    return j;
}

// Each vertex picks its own form, so one "vertices" array can mix [x, y] pairs with objects.
Json toJson(const Shape& shape) {
    Json j = Json::object();
    j["kind"] = text(shapeKindName(shape.kind));
    j["vertices"] = valuesOf(shape.vertices);
    return j;
}

// Handles are offsets from the vertex, not positions, and are written as such. A vertex at (0.5,
// 0.25) with only an out handle of (0.1, 0) gives {"x": 0.5, "y": 0.25, "out": [0.1, 0.0]}.
Json toJson(const Vertex& vertex) {
    if (!vertex.hasHandles()) return point(vertex.p);
    Json j = Json::object();
    j["x"] = real(vertex.p.x());
    j["y"] = real(vertex.p.y());
    if (vertex.inHandle) j["in"] = point(*vertex.inHandle);
    if (vertex.outHandle) j["out"] = point(*vertex.outHandle);
    return j;
}

// The kind decides which class as<> is asked for, and the result is dereferenced at once, so
// kind() must agree with the object's real class. The switch has no default: a kind without a case
// here would yield an object with no "type".
Json toJson(const PaintSource& paint) {
    Json j = Json::object();
    switch (paint.kind()) {
    case PaintKind::none: j["type"] = "none"; break;
    case PaintKind::color:
        j["type"] = "color";
        j["argb"] = paint.as<ColorPaint>()->argb;
        break;
    case PaintKind::image:
        j["type"] = "image";
        j["path"] = text(paint.as<ImagePaint>()->path);
        break;
    case PaintKind::video:
        j["type"] = "video";
        j["path"] = text(paint.as<VideoPaint>()->path);
        break;
    case PaintKind::assetVideo:
        j["type"] = "asset_video";
        j["asset"] = text(paint.as<AssetVideoPaint>()->asset);
        break;
    case PaintKind::library: {
        const LibraryPaint& library = *paint.as<LibraryPaint>();
        // One paint kind maps to two type names; whatever is not an image is written as a library
        // video.
        j["type"] = library.libraryKind == LibraryKind::image ? "library_image" : "library_video";
        j["id"] = text(library.id);
        break;
    }
    case PaintKind::text: {
        const TextPaint& t = *paint.as<TextPaint>();
        j["type"] = "text";
        j["text"] = text(t.text);
        j["size"] = real(t.size);
        j["argb"] = t.argb;
        j["align"] = text(textAlignmentName(t.align));
        // From here on the keys are optional: plain, upright, straight text in no particular font
        // carries none of them.
        if (t.bold) j["bold"] = true;
        if (t.italic) j["italic"] = true;
        if (t.fontFamily) j["font"] = text(*t.fontFamily);
        if (t.arc != 0) j["arc"] = real(t.arc);
        break;
    }
    }
    return j;
}

Json toJson(const Clip& clip) {
    Json j = Json::object();
    j["id"] = text(clip.id);
    if (clip.name) j["name"] = text(*clip.name);
    j["startMs"] = ms(clip.start);
    j["lengthMs"] = ms(clip.length);
    j["paint"] = toJson(*clip.paint);
    j["opacity"] = real(clip.opacity);
    j["fadeInMs"] = ms(clip.fadeIn);
    j["fadeOutMs"] = ms(clip.fadeOut);
    // Tested after the cut to milliseconds: a trim of 0.4 ms would be written as 0, so it is left
    // out like a real zero.
    if (ms(clip.trimStart) != 0) j["trimStartMs"] = ms(clip.trimStart);
    // Speed and volume have 1 as their neutral value, so 1 is what gets left out and 0 is written.
    if (clip.speed != 1) j["speed"] = real(clip.speed);
    if (clip.loop) j["loop"] = true;
    // Absent means the length is not recorded; a recorded length of zero is still written.
    if (clip.mediaDuration) j["mediaDurationMs"] = ms(*clip.mediaDuration);
    if (clip.volume != 1) j["volume"] = real(clip.volume);
    return j;
}

Json toJson(const ContentTransform& content) {
    Json j = Json::object();
    j["x"] = real(content.offset.x());
    j["y"] = real(content.offset.y());
    j["scale"] = real(content.scale);
    j["rotation"] = real(content.rotation);
    return j;
}

Json toJson(const Keyframe& keyframe) {
    Json j = Json::object();
    j["prop"] = text(keyframe.prop.name());
    j["timeMs"] = ms(keyframe.time);
    j["value"] = real(keyframe.value);
    // Linear is the default easing, so a missing "easing" must be read as linear.
    if (keyframe.easing != Interpolation::linear) j["easing"] = text(interpolationName(keyframe.easing));
    return j;
}

Json toJson(const LayerMask& mask) {
    Json j = Json::object();
    j["vertices"] = valuesOf(mask.vertices);
    if (mask.feather != 0) j["feather"] = real(mask.feather);
    if (mask.inverted) j["inverted"] = true;
    return j;
}

// With no effect set this gives {}. The layer overload avoids that by asking isEmpty() first.
Json toJson(const LayerEffects& effects) {
    Json j = Json::object();
    if (effects.stroke) j["stroke"] = toJson(*effects.stroke);
    if (effects.shadow) j["shadow"] = toJson(*effects.shadow);
    if (effects.glow) j["glow"] = toJson(*effects.glow);
    if (effects.bevel) j["bevel"] = toJson(*effects.bevel);
    return j;
}

Json toJson(const StrokeEffect& stroke) {
    Json j = Json::object();
    j["width"] = real(stroke.width);
    j["argb"] = stroke.argb;
    return j;
}

// The offset is spread over two keys, "dx" and "dy", where most points in the document are written
// as a pair.
Json toJson(const ShadowEffect& shadow) {
    Json j = Json::object();
    j["dx"] = real(shadow.offset.x());
    j["dy"] = real(shadow.offset.y());
    j["blur"] = real(shadow.blur);
    j["argb"] = shadow.argb;
    return j;
}

Json toJson(const GlowEffect& glow) {
    Json j = Json::object();
    j["radius"] = real(glow.radius);
    j["argb"] = glow.argb;
    return j;
}

Json toJson(const BevelEffect& bevel) {
    Json j = Json::object();
    j["depth"] = real(bevel.depth);
    j["highlight"] = bevel.highlight;
    j["shadow"] = bevel.shadow;
    return j;
}

Json toJson(const MeshWarp& mesh) {
    Json j = Json::object();
    j["cols"] = mesh.cols;
    j["rows"] = mesh.rows;
    // Judged on the rounded values, so that a mesh read back writes the same text.
    Json offsets = Json::array();
    // Becomes true once a single rounded coordinate is not zero. If each offset is around
    // 0.000004, they all round to 0 and only "cols" and "rows" are written; if one is 0.00001, the
    // whole list is written, zeros included, so that positions in the list still match the grid.
    bool bent = false;
    for (const QPointF& offset : mesh.offsets) {
        const QPointF rounded(fiveDecimals(offset.x()), fiveDecimals(offset.y()));
        bent = bent || rounded.x() != 0 || rounded.y() != 0;
        offsets.push_back(point(rounded));
    }
    if (bent) j["offsets"] = std::move(offsets);
    return j;
}

Json toJson(const Modulation& modulation) {
    Json j = Json::object();
    j["id"] = text(modulation.id);
    j["source"] = text(audioSourceName(modulation.source));
    j["prop"] = text(modulation.prop.name());
    j["mode"] = text(modulationModeName(modulation.mode));
    j["min"] = real(modulation.min);
    j["max"] = real(modulation.max);
    // Attack and release are already numbers of milliseconds, so they skip ms().
    j["attackMs"] = modulation.attackMs;
    j["releaseMs"] = modulation.releaseMs;
    // The reverse of the other flags: enabled is the default, so only false is written.
    if (!modulation.enabled) j["enabled"] = false;
    // The presence of this key matters, not only its value: a modulation without a track listens
    // to the default live input, see liveSourceOf.
    if (modulation.track) j["track"] = text(*modulation.track);
    return j;
}

Json toJson(const AudioTrack& track) {
    Json j = Json::object();
    j["id"] = text(track.id);
    j["name"] = text(track.name);
    j["muted"] = track.muted;
    j["volume"] = real(track.volume);
    j["clips"] = listOf(track.clips);
    // Having an "input" is what makes a track a live one. Even an input with nothing set is
    // written, as {}, so the track does not turn into an audio-file track when read back.
    if (track.input) j["input"] = toJson(*track.input);
    return j;
}

Json toJson(const AudioTrackInput& input) {
    Json j = Json::object();
    // A device that is set but empty is still written, while an empty device name is left out.
    if (input.device) j["device"] = text(*input.device);
    if (!input.deviceName.isEmpty()) j["deviceName"] = text(input.deviceName);
    if (!input.channels.empty()) j["channels"] = input.channels;
    return j;
}

Json toJson(const AudioClip& clip) {
    Json j = Json::object();
    j["id"] = text(clip.id);
    if (clip.name) j["name"] = text(*clip.name);
    j["startMs"] = ms(clip.start);
    j["lengthMs"] = ms(clip.length);
    j["path"] = text(clip.path);
    if (ms(clip.trimStart) != 0) j["trimStartMs"] = ms(clip.trimStart);
    // The defaults differ from those of Clip: here the volume is always written and zero fades are
    // left out, while Clip always writes its fades and leaves out a volume of 1.
    j["volume"] = real(clip.volume);
    if (ms(clip.fadeIn) != 0) j["fadeInMs"] = ms(clip.fadeIn);
    if (ms(clip.fadeOut) != 0) j["fadeOutMs"] = ms(clip.fadeOut);
    return j;
}

Json toJson(const Marker& marker) {
    Json j = Json::object();
    j["id"] = text(marker.id);
    j["name"] = text(marker.name);
    j["timeMs"] = ms(marker.time);
    return j;
}

}  // namespace brivon
