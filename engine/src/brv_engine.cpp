// The engine handle: one per output window. It keeps a parsed scene, the layers of its output,
// their live envelopes and the track signals they follow.
#include "brv_cache.h"
#include "brv_error.h"
#include "brv_guard.h"
#include "brv_media_path.h"
#include "brv_numbers.h"
#include "brv_render.h"
#include "brv_scene_data.h"
#include "brv_size.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <unistd.h>

namespace brv {
namespace {

// Modulations past this number in a layer are handed on with an envelope of -1.
constexpr int32_t modulationsPerLayer = 64;
// The limit on distinct live sources read in one step, equal to the number of slots in the source
// table of brv_audio.cpp.
constexpr std::size_t liveSourcesPerStep = 16;
constexpr double signalStepMs = 10;
constexpr double shortestWindowMs = 10;
constexpr double longestWindowMs = 8000;
// Steps of one offline envelope: the longest window on the 10 ms grid, and one more.
constexpr int maxSignalSteps = static_cast<int>(longestWindowMs / signalStepMs) + 2;

struct CacheDeleter {
    void operator()(brv_cache* cache) const noexcept { brv_cache_free(cache); }
};
struct SignalsDeleter {
    void operator()(brv_signals* signals) const noexcept { brv_signals_free(signals); }
};
using SignalsPtr = std::unique_ptr<brv_signals, SignalsDeleter>;

// The layers of the engine's output, bottom to top, each with its own run of the vertex buffer.
struct Selection {
    // These point into the scene, so a selection has to be replaced together with the scene it was
    // built from.
    std::vector<const brv_layer*> layers;
    std::vector<std::size_t> firstVertex;
    std::vector<double> vertices;
    int32_t maxVertices = 0;

    Selection(const brv_scene& scene, const std::string& outputId) {
        const char* first = firstOutputId(scene);
        std::size_t total = 0;
        for (int32_t i = 0; i < scene.layer_count; ++i) {
            const brv_layer& layer = scene.layers[i];
            // A layer that names no output belongs to the scene's first one.
            if (outputId != (layer.output_id ? layer.output_id : first)) {
                continue;
            }
            layers.push_back(&layer);
            // Layers with 4, 0 and 6 vertices start at 0, 4 and 4, and the buffer then holds 10
            // vertices, two doubles each.
            firstVertex.push_back(total);
            total += static_cast<std::size_t>(layer.vertex_count);
            maxVertices = std::max(maxVertices, layer.vertex_count);
        }
        // Never empty, so slot has storage to point at even when no layer has vertices.
        vertices.assign(std::max<std::size_t>(total, 1) * 2, 0.0);
    }

    double* slot(std::size_t i) { return vertices.data() + firstVertex[i] * 2; }
};

}  // namespace
}  // namespace brv

// Members are initialised in declaration order, and the output id and selection read the scene, so
// scene must stay declared before both.
struct brv_engine {
    brv_engine(brv::ScenePtr parsed, int32_t w, int32_t h, const char* output)
        : scene(std::move(parsed)),
          width(w),
          height(h),
          outputId(output && *output ? output : brv::firstOutputId(*scene)),
          selection(*scene, outputId),
          cache(brv_cache_create(0)) {
        // A throw here skips the destructor, which loses nothing: builder and sources are still
        // empty, and the other members release themselves.
        if (!cache) {
            throw std::bad_alloc();
        }
    }
    ~brv_engine() {
        // Runs before the members are destroyed, so the builder lets go of its records while the
        // cache and scene still exist.
        brv_draw_builder_free(&builder);
        brv_sources_free(&sources);
    }
    // The builder and the sources table own plain C memory, which a copy would free twice.
    brv_engine(const brv_engine&) = delete;
    brv_engine& operator=(const brv_engine&) = delete;

    brv::ScenePtr scene;
    brv_sources sources{};
    const int32_t width;
    const int32_t height;
    const std::string outputId;
    // Below 1, rendering uses one job for each online processor.
    int32_t jobs = 0;
    brv::Selection selection;
    // Kept for the draw-list path from its first use after a selection until the next one.
    std::vector<brv_resolved> resolved;
    // Owns the draw list handed out and the preparation records behind it.
    brv_draw_builder builder{};
    std::unique_ptr<brv_cache, brv::CacheDeleter> cache;
    // Envelopes of live modulations by modulation id; rebuilt by every step.
    std::unordered_map<std::string, double> liveEnvelopes;
    // Track signals by clip path; null remembers a file that failed to load.
    std::unordered_map<std::string, brv::SignalsPtr> trackSignals;
    // Unset is treated as an empty root when a signals path is worked out.
    std::optional<std::string> mediaRoot;
    // The time used by modulations that follow audio files; while negative, they use the time of
    // the frame being drawn.
    double audioTimeMs = -1;
};

namespace brv {
namespace {

// Failed loads are tried again after a new scene or media root.
void forgetFailedSignals(brv_engine& engine) {
    // Only the null entries go. Signals that did load stay, whether they came from a file or from
    // brv_engine_set_track_signals.
    std::erase_if(engine.trackSignals, [](const auto& entry) { return !entry.second; });
}

void putSignals(brv_engine& engine, const std::string& key, SignalsPtr signals) {
    // Replaces and frees an earlier entry for the key, so pointers from signalsFor must not be
    // kept across a call that sets the same key.
    engine.trackSignals[key] = std::move(signals);
}

// The signals file beside the media file a clip path names below the media root; none for a path
// the media rules refuse (the engine knows no asset folder, so "assets/" paths are refused too).
std::optional<std::string> signalsPath(const brv_engine& engine, const std::string& key) {
    std::optional<std::string> media = resolveMediaPath(engine.mediaRoot.value_or(""), "", key);
    if (media) {
        *media += ".signals";
    }
    return media;
}

const brv_signals* signalsFor(brv_engine& engine, const char* key) {
    const std::string name(key);
    // An entry already in the map wins, so signals set by the caller take the place of the file,
    // and a remembered failure is not read from disk again for every frame.
    if (auto found = engine.trackSignals.find(name); found != engine.trackSignals.end()) {
        return found->second.get();
    }
    const std::optional<std::string> path = signalsPath(engine, name);
    SignalsPtr loaded(path ? brv_signals_load(path->c_str()) : nullptr);
    // Taken before the move. The pointer stays good as the map grows, because the map moves only
    // the owning pointers.
    const brv_signals* signals = loaded.get();
    putSignals(engine, name, std::move(loaded));
    return signals;
}

// The live source a modulation listens to: "" for the default input, a track id for a track
// with a live input; nothing for a modulation that follows an audio file (or a missing track).
std::optional<std::string_view> liveSourceOf(const brv_scene& scene, const brv_modulation& modulation) {
    if (!modulation.track) {
        return std::string_view();
    }
    const brv_audio_track* track = brv_scene_audio_track(&scene, modulation.track);
    // The view points into the scene, so a caller that keeps the name beyond the scene's life must
    // copy it.
    if (track && track->has_input) {
        return std::string_view(track->id);
    }
    return std::nullopt;
}

// The envelope of a modulation that follows an audio-file track, recomputed from the track's
// signals over the window before t; -1 when the track or a clip's signals are missing.
double trackEnvelope(brv_engine& engine, const brv_modulation& modulation, double t) {
    const brv_audio_track* track = brv_scene_audio_track(engine.scene.get(), modulation.track);
    if (!track) {
        return -1;
    }
    // Every clip's signals are gathered before any stepping, so one missing file makes the whole
    // envelope unavailable instead of giving a partial one.
    std::vector<const brv_signals*> signals(static_cast<std::size_t>(track->clip_count));
    for (int32_t i = 0; i < track->clip_count; ++i) {
        if (!(signals[i] = signalsFor(engine, track->clips[i].path))) {
            return -1;
        }
    }
    // Five times the slower of attack and release: 20 ms and 300 ms give a window of 1500 ms.
    const double window =
        std::clamp(5 * std::max(modulation.attack_ms, modulation.release_ms), shortestWindowMs, longestWindowMs);
    // The start is snapped down to the 10 ms grid, so neighbouring frames sample the signals at
    // the same instants. At t = 1234 with a window of 1500 it is -270, and the last step is a
    // short one of 4 ms.
    double s = std::floor((t - window) / signalStepMs) * signalStepMs;
    // Starting from 0 on every call makes the value independent of frames drawn earlier, so
    // seeking and playing through agree.
    double envelope = 0;
    // The step count is bounded too: far from zero a 10 ms step can vanish in the rounding.
    for (int steps = 0; s < t && steps < maxSignalSteps; ++steps) {
        const double dt = std::min(t - s, signalStepMs);
        if (!(s + dt > s)) {
            break;
        }
        s += dt;
        std::array<float, 5> bands{};
        // A muted track still steps, on zero bands, so its envelope is that of silence and not the
        // -1 of a missing one.
        if (!track->muted) {
            for (int32_t i = 0; i < track->clip_count; ++i) {
                const brv_audio_clip& clip = track->clips[i];
                const double ramp = brv_audio_clip_ramp(&clip, s);
                if (!(ramp > 0)) {
                    continue;
                }
                float values[5];
                // From scene time to time in the file: a clip starting at 2000 with 500 trimmed
                // off reads 800 when s is 2300.
                brv_signals_at(signals[i], values,
                               s - static_cast<double>(clip.start_ms) + static_cast<double>(clip.trim_start_ms));
                for (int k = 0; k < 5; ++k) {
                    // Overlapping clips combine by the loudest value in each band, not by their
                    // sum.
                    bands[k] = std::max(bands[k], static_cast<float>(values[k] * ramp));
                }
            }
        }
        envelope = brv_envelope_step(&modulation, envelope, bands[modulation.band], dt);
    }
    return envelope;
}

// -1 means that the last step left no envelope for this modulation.
double liveEnvelope(const brv_engine& engine, const brv_modulation& modulation) {
    const auto found = engine.liveEnvelopes.find(modulation.id);
    return found == engine.liveEnvelopes.end() ? -1 : found->second;
}

// Live modulations return what the last audio step stored, whatever the time. Only those that
// follow a file depend on the audio time or t.
double envelopeOf(brv_engine& engine, const brv_modulation& modulation, double t) {
    if (liveSourceOf(*engine.scene, modulation)) {
        return liveEnvelope(engine, modulation);
    }
    return trackEnvelope(engine, modulation, engine.audioTimeMs >= 0 ? engine.audioTimeMs : t);
}

// Every selected layer at t, with its modulations applied.
void resolveAll(brv_engine& engine, brv_resolved* out, double t) {
    std::vector<double> envelopes;
    Selection& selection = engine.selection;
    for (std::size_t i = 0; i < selection.layers.size(); ++i) {
        const brv_layer& layer = *selection.layers[i];
        brv_layer_resolve(engine.scene.get(), &layer, selection.slot(i), &out[i], t);
        if (layer.modulation_count == 0) {
            continue;
        }
        // -1 marks an envelope as missing; entries past the limit keep it, while the array still
        // covers every modulation of the layer.
        envelopes.assign(static_cast<std::size_t>(layer.modulation_count), -1.0);
        for (int32_t m = 0; m < std::min(layer.modulation_count, modulationsPerLayer); ++m) {
            envelopes[m] = envelopeOf(engine, layer.modulations[m], t);
        }
        brv_layer_modulate(&layer, envelopes.data(), &out[i]);
    }
}

std::vector<brv_resolved> resolvedAt(brv_engine& engine, int64_t tUs) {
    std::vector<brv_resolved> resolved(std::max<std::size_t>(engine.selection.layers.size(), 1));
    // Microseconds to milliseconds: 2,500,000 becomes 2500.
    resolveAll(engine, resolved.data(), static_cast<double>(tUs) * 0.001);
    return resolved;
}

float bandOf(const float signals[5], int32_t band) {
    // A band outside 0 to 4 reads as silence.
    return band >= 0 && band < 5 ? signals[band] : 0.0f;
}

// Rebuilds the live envelopes; a modulation whose values are missing loses its envelope.
// valuesFor(source, values) gives the five band values of a source, or false to skip.
template <class ValuesFor>
void stepLive(brv_engine& engine, double dt, ValuesFor valuesFor) {
    // Built beside the old map, which still supplies the previous values and stays whole if
    // something throws before the swap.
    std::unordered_map<std::string, double> stepped;
    for (const brv_layer* layer : engine.selection.layers) {
        for (int32_t m = 0; m < layer->modulation_count; ++m) {
            const brv_modulation& modulation = layer->modulations[m];
            const std::optional<std::string_view> source = liveSourceOf(*engine.scene, modulation);
            // A modulation id met twice is stepped once, otherwise its envelope would advance by
            // dt twice.
            if (!source || stepped.contains(modulation.id)) {
                continue;
            }
            float values[5];
            if (!valuesFor(*source, values)) {
                continue;
            }
            // A modulation without an envelope, whether new or back after a gap, starts from 0.
            double previous = liveEnvelope(engine, modulation);
            previous = previous < 0 ? 0 : previous;
            stepped.emplace(modulation.id,
                            brv_envelope_step(&modulation, previous, bandOf(values, modulation.band), dt));
        }
    }
    engine.liveEnvelopes.swap(stepped);
}

void stepFromSources(brv_engine& engine, double dt) {
    // Each source is read once in a step, so all modulations listening to it see the same values
    // even while a capture thread keeps pushing.
    std::vector<std::pair<std::string, brv_audio_state>> readings;
    stepLive(engine, dt, [&readings](std::string_view source, float values[5]) {
        auto reading = std::find_if(readings.begin(), readings.end(),
                                    [source](const auto& entry) { return entry.first == source; });
        if (reading == readings.end()) {
            // Sources beyond the limit are skipped, so modulations listening to them lose their
            // envelope.
            if (readings.size() >= liveSourcesPerStep) {
                return false;
            }
            brv_audio_state state{};
            std::string name(source);
            brv_audio_source_read(name.c_str(), &state);
            reading = readings.insert(readings.end(), {std::move(name), state});
        }
        const brv_audio_state& state = reading->second;
        // A source that has stopped receiving samples yields no values, so its envelopes disappear
        // instead of fading. The reading is already stored, so it is not asked again in this step.
        if (!state.fresh) {
            return false;
        }
        // This order is what a modulation's band number indexes.
        const float read[5] = {state.level, state.bass, state.mid, state.high, state.beat};
        std::copy(read, read + 5, values);
        return true;
    });
}

// Names the layers a frame left out in brv_last_error; false when there are none.
bool reportLost(const Selection& selection, const bool* lost) {
    char text[256];
    int used = std::snprintf(text, sizeof text, "camadas não desenhadas por falta de memória:");
    bool any = false;
    for (std::size_t i = 0; i < selection.layers.size(); ++i) {
        if (!lost[i]) {
            continue;
        }
        // snprintf returns the length it wanted, so used can pass 256 once the text is cut.
        // Without this test the remaining size would wrap to a huge number.
        if (used >= 0 && static_cast<std::size_t>(used) < sizeof text) {
            used += std::snprintf(text + used, sizeof text - static_cast<std::size_t>(used), "%s \"%s\"",
                                  any ? "," : "", selection.layers[i]->id);
        }
        any = true;
    }
    if (any) {
        setLastError(text);
    }
    return any;
}

int32_t processorsOnline() {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 when it cannot tell, which counts as one processor.
    return online < 1 ? 1 : static_cast<int32_t>(std::min<long>(online, INT32_MAX));
}

}  // namespace
}  // namespace brv

extern "C" {

// Returns null on failure, with the reason in the last error, which is emptied first so that an
// old message is not taken for a new one.
brv_engine* brv_engine_create(const char* scene_json, int32_t width, int32_t height, const char* output_id) {
    return brv::guarded<brv_engine*>(nullptr, [&]() -> brv_engine* {
        brv::setLastError("");
        if (!scene_json || width < 1 || height < 1) {
            brv::setLastError("argumentos inválidos");
            return nullptr;
        }
        if (!brv::withinLimits(width, height, "saída")) {
            return nullptr;
        }
        char error[256] = {0};
        brv::ScenePtr scene(brv_scene_parse(scene_json, error, sizeof error));
        if (!scene) {
            brv::setLastError(error);
            return nullptr;
        }
        return new brv_engine(std::move(scene), width, height, output_id);
    });
}

void brv_engine_destroy(brv_engine* engine) {
    delete engine;
}

// Returns -1 for null arguments and -2 for a scene that cannot be used, in which case the engine
// goes on with the old one.
int32_t brv_engine_set_scene(brv_engine* engine, const char* scene_json) {
    if (!engine || !scene_json) {
        return -1;
    }
    return brv::guarded<int32_t>(-2, [&] {
        char error[256] = {0};
        brv::ScenePtr scene(brv_scene_parse(scene_json, error, sizeof error));
        if (!scene) {
            brv::setLastError(error);
            return -2;
        }
        // Everything that can fail happens before the old scene is let go.
        brv::Selection selection(*scene, engine->outputId);
        // The old scene and selection end up in the locals and are freed on return, after the
        // builder has dropped its records.
        engine->scene.swap(scene);
        brv_draw_builder_reset(&engine->builder);
        std::swap(engine->selection, selection);
        // brv_engine_draw_list sizes this array only when it is empty, so a leftover one could be
        // too short for the new selection. Live envelopes are kept, so a modulation with the same
        // id carries on smoothly.
        engine->resolved.clear();
        brv::forgetFailedSignals(*engine);
        return 0;
    });
}

void brv_engine_set_media_root(brv_engine* engine, const char* root) {
    if (!engine) {
        return;
    }
    brv::guarded([&] {
        engine->mediaRoot = root ? std::optional<std::string>(root) : std::nullopt;
        brv::forgetFailedSignals(*engine);
    });
}

// A negative time goes back to following the time of each frame.
void brv_engine_set_audio_time(brv_engine* engine, double ms) {
    if (engine) {
        engine->audioTimeMs = ms;
    }
}

// Advances the live envelopes from the named sources. It rebuilds the same map as
// brv_engine_set_signals, so calling both for one frame advances them twice.
void brv_engine_step_audio(brv_engine* engine, double dt_ms) {
    if (!engine) {
        return;
    }
    brv::guarded([&] { brv::stepFromSources(*engine, dt_ms); });
}

// Reports, as flags, which kinds of audio the enabled modulations of this output use.
// BRV_AUDIO_LIVE is set only when a live source is delivering or has left an envelope.
int32_t brv_engine_audio_inputs(brv_engine* engine) {
    if (!engine) {
        return 0;
    }
    return brv::guarded<int32_t>(0, [&] {
        int32_t inputs = 0;
        for (const brv_layer* layer : engine->selection.layers) {
            for (int32_t m = 0; m < layer->modulation_count; ++m) {
                const brv_modulation& modulation = layer->modulations[m];
                if (!modulation.enabled) {
                    continue;
                }
                const std::optional<std::string_view> source = brv::liveSourceOf(*engine->scene, modulation);
                if (!source) {
                    inputs |= BRV_AUDIO_TRACK;
                    continue;
                }
                if (engine->liveEnvelopes.contains(modulation.id)) {
                    inputs |= BRV_AUDIO_LIVE;
                    continue;
                }
                // No envelope yet, as before the first audio step, so the source itself is asked
                // whether it has fresh samples.
                brv_audio_state state{};
                const std::string name(*source);
                brv_audio_source_read(name.c_str(), &state);
                if (state.fresh) {
                    inputs |= BRV_AUDIO_LIVE;
                }
            }
        }
        return inputs;
    });
}

// Gives the same five values to every live modulation, whichever source it names, without reading
// the sources.
void brv_engine_set_signals(brv_engine* engine, const float signals[5], double dt_ms) {
    if (!engine || !signals) {
        return;
    }
    brv::guarded([&] {
        brv::stepLive(*engine, dt_ms, [signals](std::string_view, float values[5]) {
            std::copy(signals, signals + 5, values);
            return true;
        });
    });
}

double brv_engine_envelope_at(brv_engine* engine, const char* modulation_id, int64_t t_us) {
    if (!engine || !modulation_id) {
        return -1;
    }
    return brv::guarded<double>(-1, [&]() -> double {
        const brv_scene& scene = *engine->scene;
        // Searches the whole scene, not just this output, and takes the first match. Only selected
        // layers get live envelopes, so a live modulation found on another output normally gives
        // -1.
        for (int32_t i = 0; i < scene.layer_count; ++i) {
            const brv_layer& layer = scene.layers[i];
            for (int32_t m = 0; m < layer.modulation_count; ++m) {
                if (std::strcmp(layer.modulations[m].id, modulation_id) == 0) {
                    return brv::envelopeOf(*engine, layer.modulations[m], static_cast<double>(t_us) * 0.001);
                }
            }
        }
        return -1;
    });
}

// The key is a clip path as the scene writes it. Bytes that do not parse return -2 and leave any
// earlier signals in place.
int32_t brv_engine_set_track_signals(brv_engine* engine, const char* key, const uint8_t* bytes, int32_t length) {
    if (!engine || !key) {
        return -1;
    }
    return brv::guarded<int32_t>(-2, [&] {
        brv::SignalsPtr signals(brv_signals_parse(bytes, length));
        if (!signals) {
            return -2;
        }
        brv::putSignals(*engine, key, std::move(signals));
        return 0;
    });
}

int32_t brv_engine_layer_count(const brv_engine* engine) {
    return engine ? static_cast<int32_t>(engine->selection.layers.size()) : 0;
}

// Lists each media key once, with the timing of the lowest visible layer that uses it. The result
// counts every key even past max: with five keys and room for three, three are filled and 5 is
// returned, so a call with null needs can size the array.
int32_t brv_engine_media_at(brv_engine* engine, int64_t t_us, brv_media_need* needs, int32_t max) {
    if (!engine) {
        return 0;
    }
    return brv::guarded<int32_t>(0, [&] {
        const std::vector<brv_resolved> resolved = brv::resolvedAt(*engine, t_us);
        std::unordered_set<std::string_view> seen;
        int32_t count = 0;
        for (std::size_t i = 0; i < engine->selection.layers.size(); ++i) {
            const brv_resolved& layer = resolved[i];
            if (!layer.visible || !layer.paint.key || !seen.insert(layer.paint.key).second) {
                continue;
            }
            if (needs && count < max) {
                brv_media_need& need = needs[count];
                need.key = layer.paint.key;
                // media_time is in milliseconds and the result in microseconds, rounded and kept
                // within 64 bits.
                need.media_us = layer.has_media_time ? brv::saturatingInt64(std::round(layer.media_time * 1000)) : 0;
                need.speed = layer.has_media_time ? layer.media_speed : 1.0;
            }
            ++count;
        }
        return count;
    });
}

const brv_draw_list* brv_engine_draw_list(brv_engine* engine, int64_t t_us) {
    if (!engine) {
        return nullptr;
    }
    const bool resolved = brv::guarded<bool>(false, [&] {
        if (engine->resolved.empty()) {
            engine->resolved.resize(std::max<std::size_t>(engine->selection.layers.size(), 1));
        }
        brv::resolveAll(*engine, engine->resolved.data(), static_cast<double>(t_us) * 0.001);
        return true;
    });
    if (!resolved) {
        // Nothing can be drawn this frame; the list handed out is empty rather than stale.
        brv_draw_builder_reset(&engine->builder);
        return &engine->builder.list;
    }
    // Starts a new frame before the build, so images used from here on are stamped with it and
    // cannot be evicted while the list is put together.
    brv_cache_begin_frame(engine->cache.get());
    return brv_draw_build(&engine->builder, engine->resolved.data(),
                          static_cast<int32_t>(engine->selection.layers.size()), &engine->sources, engine->width,
                          engine->height, engine->cache.get());
}

// Returns 0 on success, -1 for null arguments or a failure on the way, -2 for a short stride and
// -3 when some layers were left out for lack of memory.
int32_t brv_engine_render(brv_engine* engine, int64_t t_us, uint8_t* rgba, int32_t stride) {
    if (!engine || !rgba) {
        return -1;
    }
    // Compared in 64 bits, since width * 4 can overflow 32.
    if (stride < static_cast<int64_t>(engine->width) * 4) {
        brv::setLastError("stride menor que width*4");
        return -2;
    }
    return brv::guarded<int32_t>(-1, [&] {
        const std::vector<brv_resolved> resolved = brv::resolvedAt(*engine, t_us);
        const std::size_t count = engine->selection.layers.size();
        // Starts all false; renderFrame marks the layers it could not draw, and reportLost names
        // them.
        const std::unique_ptr<bool[]> lost(new bool[std::max<std::size_t>(count, 1)]());
        const int32_t jobs = engine->jobs >= 1 ? engine->jobs : brv::processorsOnline();
        brv_cache* cache = engine->cache.get();
        // Must come before the touches below: stamped with the previous frame number, the list's
        // images would count as evictable.
        brv_cache_begin_frame(cache);
        // The draw list handed out before stays valid until the next one: its cached images must
        // not be evicted by this frame.
        const brv_draw_builder& list = engine->builder;
        for (int32_t i = 0; i < list.image_count; ++i) {
            brv::cacheTouch(cache, list.images[i].pixels);
        }
        brv::renderFrame(resolved.data(), static_cast<int32_t>(count), &engine->sources, rgba, engine->width,
                         engine->height, stride, jobs, cache, lost.get());
        return brv::reportLost(engine->selection, lost.get()) ? -3 : 0;
    });
}

void brv_engine_set_threads(brv_engine* engine, int32_t jobs) {
    if (engine) {
        engine->jobs = jobs;
    }
}

int32_t brv_engine_set_source(brv_engine* engine, const char* key, const uint8_t* rgba, int32_t width, int32_t height,
                              int32_t stride) {
    return engine ? brv_sources_set(&engine->sources, key, rgba, width, height, stride) : -1;
}

int32_t brv_engine_declare_source(brv_engine* engine, const char* key, int32_t width, int32_t height) {
    return engine ? brv_sources_declare(&engine->sources, key, width, height) : -1;
}

// Points into the engine. A later call that adds a source may move the entries, so do not keep
// pointers to them.
const brv_sources* brv_engine_sources(const brv_engine* engine) {
    return engine ? &engine->sources : nullptr;
}

const char* brv_version(void) {
    return "0.1.0";
}

}  // extern "C"
