// One layer at one time: keyframes, the active clip, its group, and audio modulations.
#include "brivon_engine.h"
#include "brv_guard.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace brv {
namespace {

// Works out what a layer looks like at a time t in milliseconds, written to a brv_resolved and to
// the caller's slot of vertex coordinates. brv_layer_resolve starts from the layer's static
// values, lets brv_animated replace the keyframed ones, then applies the active clip and last the
// group. brv_layer_modulate changes that result in place from an array of envelopes, so it must
// run after the resolve, and once for each resolve. brv_envelope_step moves one envelope towards
// its target by the time passed.
double eased(uint32_t easing, double u) {
    switch (easing) {
    case BRV_EASE_IN:
        return u * u;
    case BRV_EASE_OUT:
        return 1 - (1 - u) * (1 - u);
    case BRV_EASE_IN_OUT:
        // The halves meet at u = 0.5 with the value 0.5: u = 0.25 gives 0.125 and u = 0.75 gives 1
        // - 0.5 * 0.5 * 0.5 = 0.875.
        return u < 0.5 ? 2 * u * u : 1 - 0.5 * (2 - 2 * u) * (2 - 2 * u);
    case BRV_EASE_HOLD:
        // Progress stays at 0 until t reaches the next keyframe, which then becomes the one before
        // t, so the value jumps there.
        return 0;
    default:
        return u;
    }
}

bool hasKeyframeOf(const brv_layer& layer, const char* prop) {
    for (int32_t i = 0; i < layer.keyframe_count; ++i) {
        if (std::strcmp(layer.keyframes[i].prop, prop) == 0) {
            return true;
        }
    }
    return false;
}

// Vertex keyframes are named "c<i>x" / "c<i>y"; most layers have none, so skip the per-vertex
// lookups unless some keyframe could be one.
bool mayHaveVertexKeyframes(const brv_layer& layer) {
    for (int32_t i = 0; i < layer.keyframe_count; ++i) {
        const char* prop = layer.keyframes[i].prop;
        // Names such as "contentX" also begin with 'c', so the digit is what tells a vertex
        // keyframe apart.
        if (prop[0] == 'c' && std::isdigit(static_cast<unsigned char>(prop[1]))) {
            return true;
        }
    }
    return false;
}

// Leaves field untouched when prop has no keyframe, so the static value must already be in it.
void animate(const brv_layer& layer, const char* prop, double& field, double t) {
    brv_animated(&layer, prop, &field, t);
}

const brv_group* groupById(const brv_scene* scene, const char* id) {
    if (!scene || !id) {
        return nullptr;
    }
    for (int32_t i = 0; i < scene->group_count; ++i) {
        if (std::strcmp(scene->groups[i].id, id) == 0) {
            return &scene->groups[i];
        }
    }
    return nullptr;
}

bool isMovie(uint32_t kind) {
    return kind == BRV_PAINT_VIDEO || kind == BRV_PAINT_ASSET_VIDEO;
}

// Replaces the layer's paint and opacity with the clip's while the clip is active. The layer's
// opacity counts only if it has opacity keyframes: then out.opacity, already animated by the
// caller, multiplies the clip's. Because opacity is overwritten here, the group's factor has to
// come later.
void applyClip(const brv_layer& layer, const brv_clip& clip, brv_resolved& out, double t) {
    const double start = static_cast<double>(clip.start_ms);
    const double end = start + static_cast<double>(clip.length_ms);
    const double fadeIn = static_cast<double>(clip.fade_in_ms);
    const double fadeOut = static_cast<double>(clip.fade_out_ms);
    double fade = 1;
    // A fade under 1 ms is no fade, which also keeps zero out of the division. With start 1000,
    // length 2000 and fade-in 500, t = 1250 gives 0.5; where both fades overlap, the smaller one
    // counts.
    if (fadeIn >= 1 && t - start < fadeIn) {
        fade = (t - start) / fadeIn;
    }
    if (fadeOut >= 1 && end - t < fadeOut) {
        fade = std::min(fade, (end - t) / fadeOut);
    }
    double opacity = std::clamp(clip.opacity * fade, 0.0, 1.0);
    if (hasKeyframeOf(layer, "opacity")) {
        opacity *= out.opacity;
    }
    out.opacity = opacity;
    out.paint = clip.paint;
    if (isMovie(clip.paint.kind)) {
        const double trim = static_cast<double>(clip.trim_start_ms);
        const double played = (t - start) * clip.speed;
        double media = trim + played;
        const double duration = static_cast<double>(clip.media_duration_ms);
        // Repeats only the part after the trim. With trim 1000, duration 5000 and speed 2, 2500 ms
        // into the clip played is 5000, the loop length 4000, the remainder 1000 and the media
        // time 2000.
        if (clip.loop && clip.has_media_duration && duration > trim) {
            const double loopLength = duration - trim;
            media = trim + std::fmod(played, loopLength);
            // fmod keeps the sign of played, so a negative speed lands before the trim point and
            // is moved up by one loop length.
            if (media < trim) {
                media += loopLength;
            }
        }
        out.has_media_time = 1;
        out.media_time = media;
        out.media_speed = clip.speed;
    }
}

// Reads a modulation's vertex property as sscanf("c%d%c") would: 'c', a decimal index (leading
// blanks and a sign allowed) and one more character, x or y; anything after it is ignored.
bool vertexTarget(const char* prop, long long& index, char& axis) {
    if (prop[0] != 'c') {
        return false;
    }
    const char* p = prop + 1;
    while (std::isspace(static_cast<unsigned char>(*p))) {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (!std::isdigit(static_cast<unsigned char>(*p))) {
        return false;
    }
    long long value = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        // The cap keeps a long run of digits from overflowing, and is still far above an int32_t
        // vertex count, so the range check in modulatedField rejects it.
        value = std::min(value * 10 + (*p - '0'), 1LL << 40);
        ++p;
    }
    if (*p != 'x' && *p != 'y') {
        return false;
    }
    index = negative ? -value : value;
    axis = *p;
    return true;
}

// Finds the number in state that prop names, or null if there is nothing to change: an unknown
// name, an effect the layer doesn't have, or a vertex out of range. The pointer leads into state
// or its vertex slot, so writing through it changes the resolved layer.
double* modulatedField(const brv_layer& layer, const char* prop, brv_resolved& state) {
    struct Named {
        const char* name;
        double brv_resolved::*field;
        uint8_t brv_resolved::*presence;
    };
    static constexpr Named fields[] = {
        {"opacity", &brv_resolved::opacity, nullptr},
        {"contentX", &brv_resolved::content_x, nullptr},
        {"contentY", &brv_resolved::content_y, nullptr},
        {"contentScale", &brv_resolved::content_scale, nullptr},
        {"contentRotation", &brv_resolved::content_rotation, nullptr},
        {"strokeWidth", &brv_resolved::stroke_width, &brv_resolved::has_stroke},
        {"shadowX", &brv_resolved::shadow_dx, &brv_resolved::has_shadow},
        {"shadowY", &brv_resolved::shadow_dy, &brv_resolved::has_shadow},
        {"shadowBlur", &brv_resolved::shadow_blur, &brv_resolved::has_shadow},
        {"glowRadius", &brv_resolved::glow_radius, &brv_resolved::has_glow},
        {"bevelDepth", &brv_resolved::bevel_depth, &brv_resolved::has_bevel},
    };
    for (const Named& named : fields) {
        if (std::strcmp(prop, named.name) == 0) {
            if (named.presence && !(state.*named.presence)) {
                return nullptr;
            }
            return &(state.*named.field);
        }
    }
    long long index = 0;
    char axis = 0;
    // The slot holds x and y by turns, so "c2y" is entry 5. The vertex count comes from layer,
    // which must be the one state was resolved from.
    if (state.vertices && vertexTarget(prop, index, axis) && index >= 0 && index < layer.vertex_count) {
        return &state.vertices[index * 2 + (axis == 'x' ? 0 : 1)];
    }
    return nullptr;
}

}  // namespace
}  // namespace brv

extern "C" {

// Interpolates prop at time t from its nearest keyframes on either side; the keyframes may be in
// any order. Before the first or after the last keyframe that keyframe's value holds. Returns 0
// and leaves *out alone when prop has none.
int32_t brv_animated(const brv_layer* layer, const char* prop, double* out, double t) {
    if (!layer || !prop || !out) {
        return 0;
    }
    const brv_keyframe* before = nullptr;
    const brv_keyframe* after = nullptr;
    for (int32_t i = 0; i < layer->keyframe_count; ++i) {
        const brv_keyframe& key = layer->keyframes[i];
        if (std::strcmp(key.prop, prop) != 0) {
            continue;
        }
        const double time = static_cast<double>(key.time_ms);
        if (time <= t) {
            // Of keyframes at the same time, the last listed wins here, while the first listed
            // wins as the next one.
            if (!before || key.time_ms >= before->time_ms) {
                before = &key;
            }
        } else if (!after || key.time_ms < after->time_ms) {
            after = &key;
        }
    }
    if (!before && !after) {
        return 0;
    }
    if (!after) {
        *out = before->value;
    } else if (!before) {
        *out = after->value;
    } else {
        // before is at or before t and after strictly later, so the divisor is positive and u lies
        // from 0 up to 1. From 0 at 0 ms to 10 at 1000 ms with BRV_EASE_IN, t = 500 gives u = 0.5,
        // eased 0.25, value 2.5.
        const double u = (t - static_cast<double>(before->time_ms)) /
                         (static_cast<double>(after->time_ms) - static_cast<double>(before->time_ms));
        *out = before->value + (after->value - before->value) * brv::eased(before->easing, u);
    }
    return 1;
}

// Fills out completely, so nothing from an earlier resolve survives. The slot needs room for two
// doubles per vertex and must live as long as out->vertices is used; with a null slot, vertices
// are left out.
void brv_layer_resolve(const brv_scene* scene, const brv_layer* layer, double* slot, brv_resolved* out, double t) {
    if (!layer || !out) {
        return;
    }
    brv::guarded([&] {
        using brv::animate;
        // Zeroed byte for byte, padding included, so that records of equal values hash alike.
        std::memset(static_cast<void*>(out), 0, sizeof *out);
        out->layer = layer;
        out->vertices = slot;
        out->paint = layer->paint;
        out->opacity = layer->opacity;
        out->visible = layer->visible;
        out->content_x = layer->content_x;
        out->content_y = layer->content_y;
        out->content_scale = layer->content_scale;
        out->content_rotation = layer->content_rotation;
        if (slot) {
            for (int32_t i = 0; i < layer->vertex_count; ++i) {
                slot[2 * i] = layer->vertices[i].x;
                slot[2 * i + 1] = layer->vertices[i].y;
            }
        }

        if (brv_animated(layer, "opacity", &out->opacity, t)) {
            out->opacity = std::clamp(out->opacity, 0.0, 1.0);
        }
        animate(*layer, "contentX", out->content_x, t);
        animate(*layer, "contentY", out->content_y, t);
        animate(*layer, "contentScale", out->content_scale, t);
        animate(*layer, "contentRotation", out->content_rotation, t);

        out->has_stroke = layer->has_stroke;
        out->has_shadow = layer->has_shadow;
        out->has_glow = layer->has_glow;
        out->has_bevel = layer->has_bevel;
        out->stroke_width = layer->stroke_width;
        out->stroke_argb = layer->stroke_argb;
        out->shadow_dx = layer->shadow_dx;
        out->shadow_dy = layer->shadow_dy;
        out->shadow_blur = layer->shadow_blur;
        out->shadow_argb = layer->shadow_argb;
        out->glow_radius = layer->glow_radius;
        out->glow_argb = layer->glow_argb;
        out->bevel_depth = layer->bevel_depth;
        out->bevel_highlight = layer->bevel_highlight;
        out->bevel_shadow = layer->bevel_shadow;
        if (layer->has_stroke) {
            animate(*layer, "strokeWidth", out->stroke_width, t);
        }
        if (layer->has_shadow) {
            animate(*layer, "shadowX", out->shadow_dx, t);
            animate(*layer, "shadowY", out->shadow_dy, t);
            animate(*layer, "shadowBlur", out->shadow_blur, t);
        }
        if (layer->has_glow) {
            animate(*layer, "glowRadius", out->glow_radius, t);
        }
        if (layer->has_bevel) {
            animate(*layer, "bevelDepth", out->bevel_depth, t);
        }

        if (slot && brv::mayHaveVertexKeyframes(*layer)) {
            char name[32];
            for (int32_t i = 0; i < layer->vertex_count; ++i) {
                std::snprintf(name, sizeof name, "c%dx", i);
                animate(*layer, name, slot[2 * i], t);
                std::snprintf(name, sizeof name, "c%dy", i);
                animate(*layer, name, slot[2 * i + 1], t);
            }
        }

        const brv_clip* active = nullptr;
        for (int32_t i = 0; i < layer->clip_count; ++i) {
            const brv_clip& clip = layer->clips[i];
            const double start = static_cast<double>(clip.start_ms);
            // The end is exclusive, so of two clips that touch, the second owns the shared instant
            // and a clip of zero length is never active. Where clips overlap, the last listed
            // wins.
            if (start <= t && t < start + static_cast<double>(clip.length_ms)) {
                active = &clip;
            }
        }
        if (active) {
            brv::applyClip(*layer, *active, *out, t);
        } else if (brv::isMovie(layer->paint.kind)) {
            // Without an active clip, the layer's own movie runs on the scene's time at normal
            // speed.
            out->has_media_time = 1;
            out->media_time = t;
            out->media_speed = 1;
        }

        if (const brv_group* group = brv::groupById(scene, layer->group_id)) {
            out->visible = out->visible && group->visible;
            out->opacity *= group->opacity;
        }
    });
}

// Moves current towards target exponentially, with attack_ms as the time constant when rising and
// release_ms otherwise. From 0 to 1 with a constant of 10, a dt of 10 gives 1 - exp(-1), about
// 0.63.
double brv_envelope_step(const brv_modulation* modulation, double current, double target, double dt) {
    // The result is always finite: a target that is not a number reads as 0, a current value
    // that is not finite as 0, and a step that is not a number or goes back moves nothing.
    target = target > 0 ? std::min(target, 1.0) : 0.0;
    if (!modulation) {
        return target;
    }
    current = std::isfinite(current) ? current : 0.0;
    dt = dt > 0 ? dt : 0.0;
    const double constant = target > current ? modulation->attack_ms : modulation->release_ms;
    // A constant that is zero, negative or not a number means no smoothing: the envelope jumps to
    // the target.
    if (!(constant > 0)) {
        return target;
    }
    const double next = current + (target - current) * (1 - std::exp(-dt / constant));
    // An infinite dt over an infinite constant is not a number; the target stands in for it.
    return std::isfinite(next) ? next : target;
}

// Applies the modulations in their listed order, so several on one field build on each other.
// envelopes must have an entry for each modulation, at the same index; a negative one, or one that
// is not a number, skips its modulation.
void brv_layer_modulate(const brv_layer* layer, const double* envelopes, brv_resolved* state) {
    if (!layer || !state || !envelopes) {
        return;
    }
    for (int32_t i = 0; i < layer->modulation_count; ++i) {
        const brv_modulation& modulation = layer->modulations[i];
        const double envelope = envelopes[i];
        if (!modulation.enabled || !(envelope >= 0)) {
            continue;
        }
        double* field = brv::modulatedField(*layer, modulation.prop, *state);
        if (!field) {
            continue;
        }
        // With min 0.5 and max 1.5, an envelope of 0.25 gives 0.75. A min above max turns the
        // response around.
        const double value = modulation.min + (modulation.max - modulation.min) * std::min(envelope, 1.0);
        // Unless the mode is add, opacity is scaled, so fades and group opacity still show, while
        // other fields are replaced.
        const bool isOpacity = field == &state->opacity;
        if (modulation.mode_add) {
            *field += value;
        } else if (isOpacity) {
            *field *= value;
        } else {
            *field = value;
        }
        if (isOpacity) {
            *field = std::clamp(*field, 0.0, 1.0);
        }
    }
}

}  // extern "C"
