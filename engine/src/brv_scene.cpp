// The engine's reading of the scene JSON: only the keys drawing and modulation need, each with
// its type, default and clamp. A key counts only when its value has the expected JSON type.
#include "brv_guard.h"
#include "brv_numbers.h"
#include "brv_scene_data.h"

#include <cJSON.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace brv {
namespace {

// Turns scene JSON into a SceneData that drawing and modulation can read without touching JSON
// again, and answers a few questions about the finished scene. brv_scene_parse builds a cJSON
// tree, and a Reader walks it once, filling the scene's arrays and strings from the scene's arena.
// The small lookup helpers accept a null or wrongly typed node and give a default, so the Reader
// can descend into absent objects without checking. The tree is freed when the parse returns, so
// nothing in the scene may point into it. The caller hands the scene back to brv_scene_free when
// done.
struct JsonDeleter {
    void operator()(cJSON* json) const noexcept { cJSON_Delete(json); }
};
using Json = std::unique_ptr<cJSON, JsonDeleter>;

// cJSON's parser records every failure in one global of the library: two engines parsing at
// once would write it together, so parses take turns.
Json parseJson(const char* text, const char** stop) {
    static std::mutex parsing;
    std::lock_guard lock(parsing);
    // The last argument, 0, lets text follow the JSON value without an error. On failure, stop is
    // set to where the parser gave up, which the error message quotes.
    return Json(cJSON_ParseWithOpts(text, stop, 0));
}

// Null and non-object nodes give null, which is what lets lookups be chained: a missing "content"
// makes each of its numbers fall back to the default. Names must match in case, and of duplicate
// keys the first one counts.
const cJSON* member(const cJSON* object, const char* key) {
    return cJSON_IsObject(object) ? cJSON_GetObjectItemCaseSensitive(object, key) : nullptr;
}

double numberOr(const cJSON* object, const char* key, double fallback) {
    const cJSON* value = member(object, key);
    return cJSON_IsNumber(value) ? value->valuedouble : fallback;
}

// Only true and false count; a number such as 1 falls back like any other wrong type.
uint8_t flagOr(const cJSON* object, const char* key, uint8_t fallback) {
    const cJSON* value = member(object, key);
    return cJSON_IsBool(value) ? (cJSON_IsTrue(value) ? 1 : 0) : fallback;
}

// The result belongs to the JSON tree and is gone once the tree is freed, so strings that go into
// the scene are passed through the arena.
const char* stringOrNull(const cJSON* object, const char* key) {
    const cJSON* value = member(object, key);
    return cJSON_IsString(value) && value->valuestring ? value->valuestring : nullptr;
}

bool stringIs(const cJSON* object, const char* key, const char* word) {
    const char* value = stringOrNull(object, key);
    return value && std::strcmp(value, word) == 0;
}

const cJSON* arrayMember(const cJSON* object, const char* key) {
    const cJSON* value = member(object, key);
    return cJSON_IsArray(value) ? value : nullptr;
}

// An element that is not a number reads as 0 instead of being dropped, so the other coordinate of
// its pair keeps its place.
double elementNumber(const cJSON* element) {
    return cJSON_IsNumber(element) ? element->valuedouble : 0.0;
}

// The first two elements of an array of at least two, else (0, 0).
bool pairOf(const cJSON* array, double& a, double& b) {
    a = 0;
    b = 0;
    // An array of one element such as [5] gives (0, 0), not (5, 0); elements past the second are
    // ignored.
    if (!cJSON_IsArray(array) || !array->child || !array->child->next) {
        return false;
    }
    a = elementNumber(array->child);
    b = elementNumber(array->child->next);
    return true;
}

// Fills one SceneData from a parsed tree. It keeps references to the scene and its arena, so the
// scene must outlive it.
class Reader {
public:
    explicit Reader(SceneData& scene) : scene_(scene), arena_(scene.arena) {}

    void read(const cJSON* root) {
        readLayers(arrayMember(root, "mappings"));
        readGroups(arrayMember(root, "groups"));
        // Takes the root, not the array, because without outputs the resolution is read from the
        // root itself.
        readOutputs(root);
        readAudioTracks(arrayMember(root, "audioTracks"));
    }

private:
    // For fields that later code compares with strcmp or joins into a key, and which therefore
    // must not be null.
    char* textOrEmpty(const cJSON* object, const char* key) {
        const char* value = stringOrNull(object, key);
        return arena_.text(value ? value : "");
    }

    // For optional references: null keeps "not given" apart from a given string, and groupById
    // takes a null id as no group.
    char* textOrNull(const cJSON* object, const char* key) {
        const char* value = stringOrNull(object, key);
        return value ? arena_.text(value) : nullptr;
    }

    // Reads a JSON array into an arena array and hands each element to fill, which returns false
    // to reject it. Accepted items are packed without gaps: of three elements with the second
    // rejected, the third lands at index 1 and count is 2. The index given to fill is this packed
    // one. An array that is missing, empty or wholly rejected gives null and a count of 0.
    template <class T, class Fill>
    T* readArray(const cJSON* array, int32_t& count, Fill fill) {
        count = 0;
        const int size = array ? cJSON_GetArraySize(array) : 0;
        if (size <= 0) {
            return nullptr;
        }
        T* items = arena_.array<T>(static_cast<std::size_t>(size));
        int32_t index = 0;
        for (const cJSON* element = array->child; element && index < size; element = element->next) {
            if (fill(element, items[index], index)) {
                ++index;
            } else {
                // A rejected element may have been partly written, and the next element uses the
                // same slot, so it is cleared first.
                items[index] = T{};
            }
        }
        count = index;
        return index > 0 ? items : nullptr;
    }

    // Accepts a vertex as [x, y] or as an object with x, y and optional curve handles "in" and
    // "out". No element is rejected, because keyframes and modulations name vertices by index and
    // a dropped one would shift all after it.
    brv_vertex* readVertices(const cJSON* array, int32_t& count) {
        return readArray<brv_vertex>(array, count, [](const cJSON* element, brv_vertex& v, int32_t) {
            if (cJSON_IsArray(element)) {
                pairOf(element, v.x, v.y);
                return true;
            }
            v.x = numberOr(element, "x", 0);
            v.y = numberOr(element, "y", 0);
            // The flag is set only when the handle is an array, and is never cleared here, so the
            // slot has to arrive zeroed. A handle array that is too short still counts as present,
            // with offsets (0, 0).
            if (const cJSON* in = member(element, "in"); cJSON_IsArray(in)) {
                v.has_in = 1;
                pairOf(in, v.in_dx, v.in_dy);
            }
            if (const cJSON* out = member(element, "out"); cJSON_IsArray(out)) {
                v.has_out = 1;
                pairOf(out, v.out_dx, v.out_dy);
            }
            return true;
        });
    }

    // A missing or unknown type gives a zeroed paint. For image and video paints the key is the
    // path or asset name.
    brv_paint readPaint(const cJSON* paint) {
        brv_paint out{};
        const char* type = stringOrNull(paint, "type");
        if (!type) {
            return out;
        }
        if (std::strcmp(type, "color") == 0) {
            out.kind = BRV_PAINT_COLOR;
            out.argb = saturatingArgb(numberOr(paint, "argb", 0xFF000000u));
        } else if (std::strcmp(type, "image") == 0) {
            out.kind = BRV_PAINT_IMAGE;
            out.key = textOrEmpty(paint, "path");
        } else if (std::strcmp(type, "video") == 0) {
            out.kind = BRV_PAINT_VIDEO;
            out.key = textOrEmpty(paint, "path");
        } else if (std::strcmp(type, "asset_video") == 0) {
            out.kind = BRV_PAINT_ASSET_VIDEO;
            out.key = textOrEmpty(paint, "asset");
        } else if (std::strcmp(type, "text") == 0) {
            // The key stays null here, since it depends on the layer and clip that hold the paint;
            // readLayer and readClip fill it in.
            out.kind = BRV_PAINT_TEXT;
        }
        return out;
    }

    static uint32_t easingOf(const cJSON* keyframe) {
        const char* word = stringOrNull(keyframe, "easing");
        if (!word) {
            return BRV_EASE_LINEAR;
        }
        // The position plus one is the value returned, so the order here must follow the BRV_EASE_
        // constants: "easeInOut" gives 3. An unknown word means linear.
        static constexpr const char* names[] = {"easeIn", "easeOut", "easeInOut", "hold"};
        for (uint32_t i = 0; i < 4; ++i) {
            if (std::strcmp(word, names[i]) == 0) {
                return i + 1;
            }
        }
        return BRV_EASE_LINEAR;
    }

    // The position in the list is the band number, so "mid" gives 2. A missing or unknown source
    // gives -1, which makes readLayer drop the modulation.
    static int32_t bandOf(const cJSON* modulation) {
        const char* word = stringOrNull(modulation, "source");
        if (!word) {
            return -1;
        }
        static constexpr const char* names[] = {"level", "bass", "mid", "high", "beat"};
        for (int32_t i = 0; i < 5; ++i) {
            if (std::strcmp(word, names[i]) == 0) {
                return i;
            }
        }
        return -1;
    }

    // A missing or unknown kind is taken as a quad, so the shape's vertices are still used.
    static int32_t shapeKindOf(const cJSON* shape) {
        const char* word = stringOrNull(shape, "kind");
        if (!word) {
            return BRV_SHAPE_QUAD;
        }
        if (std::strcmp(word, "ellipse") == 0) {
            return BRV_SHAPE_ELLIPSE;
        }
        if (std::strcmp(word, "triangle") == 0) {
            return BRV_SHAPE_TRIANGLE;
        }
        if (std::strcmp(word, "polygon") == 0) {
            return BRV_SHAPE_POLYGON;
        }
        return BRV_SHAPE_QUAD;
    }

    // Builds the key of a text paint from its owner: layer "intro" gives "text:intro" for its own
    // paint, with a negative clipIndex, and "text:intro#2" for its clip at index 2. Code that
    // looks up text by key depends on this exact form.
    char* textKey(const char* layerId, int32_t clipIndex) {
        std::string key = "text:";
        key += layerId;
        if (clipIndex >= 0) {
            key += '#';
            key += std::to_string(clipIndex);
        }
        return arena_.text(key);
    }

    void readLayers(const cJSON* mappings) {
        scene_.layers = readArray<brv_layer>(mappings, scene_.layer_count,
                                             [this](const cJSON* element, brv_layer& layer, int32_t) {
                                                 readLayer(element, layer);
                                                 return true;
                                             });
    }

    void readLayer(const cJSON* json, brv_layer& layer) {
        // The id has to be read first: the text keys of the layer's paint and clips are built from
        // it.
        layer.id = textOrEmpty(json, "id");
        layer.group_id = textOrNull(json, "groupId");
        layer.output_id = textOrNull(json, "output");

        // A "shape" object takes precedence; the plain "corners" array is read only without one,
        // and then shape_kind keeps the value the slot came with.
        if (const cJSON* shape = member(json, "shape"); cJSON_IsObject(shape)) {
            layer.shape_kind = shapeKindOf(shape);
            layer.vertices = readVertices(arrayMember(shape, "vertices"), layer.vertex_count);
        } else {
            layer.vertices = readVertices(arrayMember(json, "corners"), layer.vertex_count);
        }

        layer.paint = readPaint(member(json, "paint"));
        if (layer.paint.kind == BRV_PAINT_TEXT) {
            layer.paint.key = textKey(layer.id, -1);
        }
        layer.opacity = numberOr(json, "opacity", 1.0);
        layer.visible = flagOr(json, "visible", 1);
        layer.luma_key = flagOr(json, "lumaKey", 0);

        const cJSON* content = member(json, "content");
        // content may be null here; the layer then gets offset 0, scale 1 and rotation 0.
        layer.content_x = numberOr(content, "x", 0);
        layer.content_y = numberOr(content, "y", 0);
        layer.content_scale = numberOr(content, "scale", 1.0);
        layer.content_rotation = numberOr(content, "rotation", 0);

        layer.keyframes = readArray<brv_keyframe>(
            arrayMember(json, "keyframes"), layer.keyframe_count,
            [this](const cJSON* element, brv_keyframe& keyframe, int32_t) {
                keyframe.prop = textOrEmpty(element, "prop");
                keyframe.time_ms = saturatingInt64(numberOr(element, "timeMs", 0));
                keyframe.value = numberOr(element, "value", 0);
                keyframe.easing = easingOf(element);
                return true;
            });

        layer.clips = readArray<brv_clip>(arrayMember(json, "clips"), layer.clip_count,
                                          [this, &layer](const cJSON* element, brv_clip& clip, int32_t index) {
                                              // No clip is rejected, so this index equals the
                                              // clip's position in the JSON array, and the text
                                              // key stays tied to that position.
                                              readClip(element, clip, layer.id, index);
                                              return true;
                                          });

        if (const cJSON* mask = member(json, "mask"); cJSON_IsObject(mask)) {
            // A mask object counts as a mask even if it has no vertices.
            layer.has_mask = 1;
            layer.mask_vertices = readVertices(arrayMember(mask, "vertices"), layer.mask_vertex_count);
            layer.mask_feather = numberOr(mask, "feather", 0);
            layer.mask_inverted = flagOr(mask, "inverted", 0);
        }

        readEffects(member(json, "effects"), layer);

        layer.modulations = readArray<brv_modulation>(
            arrayMember(json, "modulations"), layer.modulation_count,
            [this](const cJSON* element, brv_modulation& modulation, int32_t) {
                const int32_t band = bandOf(element);
                // Dropping the modulation moves later ones down by one. The envelopes given to
                // brv_layer_modulate follow these packed positions, not the positions in the JSON.
                if (band < 0) {
                    return false;
                }
                modulation.id = textOrEmpty(element, "id");
                modulation.band = band;
                modulation.prop = textOrEmpty(element, "prop");
                modulation.mode_add = stringIs(element, "mode", "add") ? 1 : 0;
                modulation.min = numberOr(element, "min", 0);
                modulation.max = numberOr(element, "max", 1.0);
                modulation.attack_ms = numberOr(element, "attackMs", 10);
                modulation.release_ms = numberOr(element, "releaseMs", 250);
                modulation.enabled = flagOr(element, "enabled", 1);
                modulation.track = textOrNull(element, "track");
                return true;
            });

        readMesh(member(json, "mesh"), layer);
    }

    void readClip(const cJSON* json, brv_clip& clip, const char* layerId, int32_t index) {
        clip.start_ms = saturatingInt64(numberOr(json, "startMs", 0));
        clip.length_ms = saturatingInt64(numberOr(json, "lengthMs", 0));
        clip.paint = readPaint(member(json, "paint"));
        if (clip.paint.kind == BRV_PAINT_TEXT) {
            clip.paint.key = textKey(layerId, index);
        }
        clip.opacity = numberOr(json, "opacity", 1.0);
        clip.fade_in_ms = saturatingInt64(numberOr(json, "fadeInMs", 0));
        clip.fade_out_ms = saturatingInt64(numberOr(json, "fadeOutMs", 0));
        clip.trim_start_ms = saturatingInt64(numberOr(json, "trimStartMs", 0));
        clip.speed = numberOr(json, "speed", 1.0);
        clip.loop = flagOr(json, "loop", 0);
        // The flag keeps an unknown duration apart from a duration of 0. applyClip loops a movie
        // only when the duration is given and lies beyond the trim point.
        if (const cJSON* duration = member(json, "mediaDurationMs"); cJSON_IsNumber(duration)) {
            clip.has_media_duration = 1;
            clip.media_duration_ms = saturatingInt64(duration->valuedouble);
        }
    }

    // The has_ flags alone tell which effects are on; the numbers are filled in either way,
    // because a lookup in a missing object gives the default. An empty "stroke" object therefore
    // turns on a stroke of width 6 in opaque white, and an empty "shadow" one in black with alpha
    // 0x99, or 60 percent.
    void readEffects(const cJSON* effects, brv_layer& layer) {
        const cJSON* stroke = member(effects, "stroke");
        const cJSON* shadow = member(effects, "shadow");
        const cJSON* glow = member(effects, "glow");
        const cJSON* bevel = member(effects, "bevel");
        layer.has_stroke = cJSON_IsObject(stroke) ? 1 : 0;
        layer.has_shadow = cJSON_IsObject(shadow) ? 1 : 0;
        layer.has_glow = cJSON_IsObject(glow) ? 1 : 0;
        layer.has_bevel = cJSON_IsObject(bevel) ? 1 : 0;
        layer.stroke_width = numberOr(stroke, "width", 6.0);
        layer.stroke_argb = saturatingArgb(numberOr(stroke, "argb", 0xFFFFFFFFu));
        layer.shadow_dx = numberOr(shadow, "dx", 0);
        layer.shadow_dy = numberOr(shadow, "dy", 0);
        layer.shadow_blur = numberOr(shadow, "blur", 0);
        layer.shadow_argb = saturatingArgb(numberOr(shadow, "argb", 0x99000000u));
        layer.glow_radius = numberOr(glow, "radius", 24.0);
        layer.glow_argb = saturatingArgb(numberOr(glow, "argb", 0xFF42C8F5u));
        layer.bevel_depth = numberOr(bevel, "depth", 8.0);
        layer.bevel_highlight = saturatingArgb(numberOr(bevel, "highlight", 0xB3FFFFFFu));
        layer.bevel_shadow = saturatingArgb(numberOr(bevel, "shadow", 0xB3000000u));
    }

    // Reads a grid of cols by rows cells with one offset for each grid point. The sizes and the
    // offset array are set even without a mesh object, so has_mesh is what tells whether there is
    // one.
    void readMesh(const cJSON* mesh, brv_layer& layer) {
        layer.has_mesh = cJSON_IsObject(mesh) ? 1 : 0;
        const auto size = [mesh](const char* key) {
            // The limits keep the point count small and above zero: the default of 3 by 3 cells
            // has 16 points and the largest, 12 by 12, has 169.
            return std::clamp(saturatingInt32(numberOr(mesh, key, 3)), 1, 12);
        };
        layer.mesh.cols = size("cols");
        layer.mesh.rows = size("rows");
        const int points = (layer.mesh.cols + 1) * (layer.mesh.rows + 1);
        layer.mesh.offsets = arena_.array<brv_point>(static_cast<std::size_t>(points));
        const cJSON* offsets = arrayMember(mesh, "offsets");
        // The list must match the grid exactly. A list of another length is ignored as a whole,
        // since its entries could not be matched to points, and the offsets stay as allocated.
        if (!offsets || cJSON_GetArraySize(offsets) != points) {
            return;
        }
        int index = 0;
        for (const cJSON* element = offsets->child; element && index < points; element = element->next, ++index) {
            pairOf(element, layer.mesh.offsets[index].x, layer.mesh.offsets[index].y);
        }
    }

    void readGroups(const cJSON* groups) {
        scene_.groups = readArray<brv_group>(groups, scene_.group_count,
                                             [this](const cJSON* element, brv_group& group, int32_t) {
                                                 group.id = textOrEmpty(element, "id");
                                                 group.visible = flagOr(element, "visible", 1);
                                                 group.opacity = numberOr(element, "opacity", 1.0);
                                                 return true;
                                             });
    }

    // Each dimension separately: a positive number, else 1920 x 1080.
    static void readResolution(const cJSON* object, double& width, double& height) {
        width = 1920;
        height = 1080;
        const cJSON* resolution = arrayMember(object, "resolution");
        if (!resolution || !resolution->child || !resolution->child->next) {
            return;
        }
        const cJSON* w = resolution->child;
        const cJSON* h = resolution->child->next;
        // A resolution of [0, 720] gives 1920 x 720: the bad width falls back and the good height
        // stays.
        if (cJSON_IsNumber(w) && w->valuedouble > 0) {
            width = w->valuedouble;
        }
        if (cJSON_IsNumber(h) && h->valuedouble > 0) {
            height = h->valuedouble;
        }
    }

    // Leaves the scene with at least one output, so later code can count on a first one. An output
    // without an id is called "main".
    void readOutputs(const cJSON* root) {
        scene_.outputs = readArray<brv_output>(arrayMember(root, "outputs"), scene_.output_count,
                                               [this](const cJSON* element, brv_output& output, int32_t) {
                                                   const char* id = stringOrNull(element, "id");
                                                   output.id = arena_.text(id ? id : "main");
                                                   readResolution(element, output.width, output.height);
                                                   return true;
                                               });
        // With no "outputs" list, or an empty one, a single output "main" takes its resolution
        // from the root object.
        if (scene_.output_count == 0) {
            scene_.output_count = 1;
            scene_.outputs = arena_.array<brv_output>(1);
            scene_.outputs[0].id = arena_.text("main");
            readResolution(root, scene_.outputs[0].width, scene_.outputs[0].height);
        }
    }

    void readAudioTracks(const cJSON* tracks) {
        scene_.audio_tracks = readArray<brv_audio_track>(
            tracks, scene_.audio_track_count, [this](const cJSON* element, brv_audio_track& track, int32_t) {
                track.id = textOrEmpty(element, "id");
                track.muted = flagOr(element, "muted", 0);
                // Records only that an "input" object is there; nothing inside it is read.
                track.has_input = cJSON_IsObject(member(element, "input")) ? 1 : 0;
                track.clips = readArray<brv_audio_clip>(
                    arrayMember(element, "clips"), track.clip_count,
                    [this](const cJSON* json, brv_audio_clip& clip, int32_t) {
                        clip.start_ms = saturatingInt64(numberOr(json, "startMs", 0));
                        clip.length_ms = saturatingInt64(numberOr(json, "lengthMs", 0));
                        clip.trim_start_ms = saturatingInt64(numberOr(json, "trimStartMs", 0));
                        clip.fade_in_ms = saturatingInt64(numberOr(json, "fadeInMs", 0));
                        clip.fade_out_ms = saturatingInt64(numberOr(json, "fadeOutMs", 0));
                        clip.path = textOrEmpty(json, "path");
                        return true;
                    });
                return true;
            });
    }

    SceneData& scene_;
    Arena& arena_;
};

// Cuts the text to fit and always ends it with a zero byte. A null buffer or a size of zero or
// less means the caller wants no message.
void writeError(char* error, int32_t size, const char* text) {
    if (error && size > 0) {
        std::snprintf(error, static_cast<std::size_t>(size), "%s", text);
    }
}

}  // namespace

// A scene built by readOutputs has a first output with an id; the fallback covers one that was
// filled in some other way.
const char* firstOutputId(const brv_scene& scene) {
    return scene.output_count > 0 && scene.outputs[0].id ? scene.outputs[0].id : "main";
}

}  // namespace brv

extern "C" {

// Returns a new scene that the caller must release with brv_scene_free, or null with a message in
// error if json is null or malformed. On success error is not touched. Valid JSON of the wrong
// shape is no failure: "[]" gives a scene without layers and with one 1920 x 1080 output "main".
brv_scene* brv_scene_parse(const char* json, char* error, int32_t error_size) {
    return brv::guarded<brv_scene*>(nullptr, [&]() -> brv_scene* {
        if (!json) {
            brv::writeError(error, error_size, "argumentos inválidos");
            return nullptr;
        }
        const char* stop = nullptr;
        const brv::Json root = brv::parseJson(json, &stop);
        if (!root) {
            char text[80];
            // The quoted piece is limited to 40 bytes, so the whole message fits in the buffer.
            std::snprintf(text, sizeof text, "JSON inválido perto de: %.40s", stop ? stop : "");
            brv::writeError(error, error_size, text);
            return nullptr;
        }
        // The scene is owned here until it is complete, so an exception while reading frees what
        // was built so far.
        auto scene = std::make_unique<brv::SceneData>();
        brv::Reader(*scene).read(root.get());
        return scene.release();
    });
}

void brv_scene_free(brv_scene* scene) {
    // The object was created as a SceneData, so it must be deleted as one; scene has to come from
    // brv_scene_parse. Null does nothing.
    delete static_cast<brv::SceneData*>(scene);
}

// Gives the first track with this id, or null if there is none. The track belongs to the scene and
// must not be used after the scene is freed.
const brv_audio_track* brv_scene_audio_track(const brv_scene* scene, const char* id) {
    if (!scene || !id) {
        return nullptr;
    }
    for (int32_t i = 0; i < scene->audio_track_count; ++i) {
        if (std::strcmp(scene->audio_tracks[i].id, id) == 0) {
            return &scene->audio_tracks[i];
        }
    }
    return nullptr;
}

// The gain of an audio clip at time t: 0 outside the clip, 1 in its middle and a straight ramp
// across each fade. The fades follow the same rule as in applyClip, so sound and picture with
// equal times fade together.
double brv_audio_clip_ramp(const brv_audio_clip* clip, double t) {
    if (!clip) {
        return 0;
    }
    const double start = static_cast<double>(clip->start_ms);
    const double end = start + static_cast<double>(clip->length_ms);
    const double fadeIn = static_cast<double>(clip->fade_in_ms);
    const double fadeOut = static_cast<double>(clip->fade_out_ms);
    // Written as a negation so that a t that is not a number also gives silence. The end is
    // exclusive, so clips that touch don't sound together.
    if (!(t >= start) || t >= end) {
        return 0;
    }
    double r = 1;
    if (fadeIn >= 1 && t - start < fadeIn) {
        r = (t - start) / fadeIn;
    }
    if (fadeOut >= 1 && end - t < fadeOut) {
        // For a clip ending at 3000 with a fade-out of 400, t = 2900 gives 0.25. If a fade-in is
        // still running, the lower of the two counts.
        r = std::min(r, (end - t) / fadeOut);
    }
    return r;
}

}  // extern "C"
