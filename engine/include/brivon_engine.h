/* The Brivon render engine's C interface. Every function bears the brv_ prefix; handles are
 * opaque and records are plain. Functions that can fail return 0 on success, -1 for a null handle
 * or a null or out-of-range argument and -2 for a parse error or a bad stride; functions that
 * create return NULL on failure. Only the failures documented here write brv_last_error.
 *
 * Times cross the interface as signed 64-bit microseconds (t_us); inside they are milliseconds
 * as doubles. Every record owns copies of its texts and arrays; pointers handed out by an engine
 * stay valid until that engine's next scene change, next draw list or destruction. */
#ifndef BRIVON_ENGINE_H
#define BRIVON_ENGINE_H

#include <stdint.h>

#if defined(BRV_BUILDING_ENGINE)
#define BRV_API __attribute__((visibility("default")))
#else
#define BRV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------------------------ */
/* Scene records (brv_scene_parse)                                                             */

enum {
    BRV_SHAPE_QUAD = 0,
    BRV_SHAPE_ELLIPSE = 1,
    BRV_SHAPE_TRIANGLE = 2,
    BRV_SHAPE_POLYGON = 3
};

enum {
    BRV_PAINT_NONE = 0,
    BRV_PAINT_COLOR = 1,
    BRV_PAINT_IMAGE = 2,
    BRV_PAINT_VIDEO = 3,
    BRV_PAINT_ASSET_VIDEO = 4,
    BRV_PAINT_TEXT = 5
};

enum {
    BRV_EASE_LINEAR = 0,
    BRV_EASE_IN = 1,
    BRV_EASE_OUT = 2,
    BRV_EASE_IN_OUT = 3,
    BRV_EASE_HOLD = 4
};

/* Audio bands, in the order of brv_audio_state and of brv_signals frames. */
enum {
    BRV_BAND_LEVEL = 0,
    BRV_BAND_BASS = 1,
    BRV_BAND_MID = 2,
    BRV_BAND_HIGH = 3,
    BRV_BAND_BEAT = 4
};

typedef struct brv_point {
    double x;
    double y;
} brv_point;

/* A vertex normalised to the output; handles are offsets from the vertex. */
typedef struct brv_vertex {
    double x;
    double y;
    uint8_t has_in;
    uint8_t has_out;
    double in_dx;
    double in_dy;
    double out_dx;
    double out_dy;
} brv_vertex;

/* key: the source key of an image, video, asset video or text paint, else NULL. */
typedef struct brv_paint {
    uint32_t kind;
    uint32_t argb;
    char* key;
} brv_paint;

typedef struct brv_keyframe {
    char* prop;
    int64_t time_ms;
    double value;
    uint32_t easing;
} brv_keyframe;

typedef struct brv_clip {
    int64_t start_ms;
    int64_t length_ms;
    brv_paint paint;
    double opacity;
    int64_t fade_in_ms;
    int64_t fade_out_ms;
    int64_t trim_start_ms;
    double speed;
    uint8_t loop;
    uint8_t has_media_duration;
    int64_t media_duration_ms;
} brv_clip;

/* track: NULL follows the default live input. */
typedef struct brv_modulation {
    char* id;
    int32_t band;
    char* prop;
    uint8_t mode_add;
    double min;
    double max;
    double attack_ms;
    double release_ms;
    uint8_t enabled;
    char* track;
} brv_modulation;

/* (cols + 1) x (rows + 1) control-point offsets, row-major: column i of row j is
 * offsets[j * (cols + 1) + i]. */
typedef struct brv_mesh {
    int32_t cols;
    int32_t rows;
    brv_point* offsets;
} brv_mesh;

typedef struct brv_layer {
    char* id;
    char* group_id;  /* NULL: no group */
    char* output_id; /* NULL: the scene's first output */
    int32_t shape_kind;
    int32_t vertex_count;
    brv_vertex* vertices;
    brv_paint paint;
    double opacity;
    uint8_t visible;
    uint8_t luma_key;
    double content_x;
    double content_y;
    double content_scale;
    double content_rotation;
    int32_t keyframe_count;
    brv_keyframe* keyframes;
    int32_t clip_count;
    brv_clip* clips;
    uint8_t has_mask;
    int32_t mask_vertex_count;
    brv_vertex* mask_vertices;
    double mask_feather;
    uint8_t mask_inverted;
    uint8_t has_mesh;
    brv_mesh mesh;
    uint8_t has_stroke;
    uint8_t has_shadow;
    uint8_t has_glow;
    uint8_t has_bevel;
    double stroke_width;
    uint32_t stroke_argb;
    double shadow_dx;
    double shadow_dy;
    double shadow_blur;
    uint32_t shadow_argb;
    double glow_radius;
    uint32_t glow_argb;
    double bevel_depth;
    uint32_t bevel_highlight;
    uint32_t bevel_shadow;
    int32_t modulation_count;
    brv_modulation* modulations;
} brv_layer;

typedef struct brv_group {
    char* id;
    uint8_t visible;
    double opacity;
} brv_group;

typedef struct brv_output {
    char* id;
    double width;
    double height;
} brv_output;

typedef struct brv_audio_clip {
    int64_t start_ms;
    int64_t length_ms;
    int64_t trim_start_ms;
    int64_t fade_in_ms;
    int64_t fade_out_ms;
    char* path; /* relative to the media root, or absolute */
} brv_audio_clip;

typedef struct brv_audio_track {
    char* id;
    uint8_t muted;
    uint8_t has_input; /* the track's id then names a live audio source */
    int32_t clip_count;
    brv_audio_clip* clips;
} brv_audio_track;

typedef struct brv_scene {
    int32_t layer_count;
    brv_layer* layers;
    int32_t group_count;
    brv_group* groups;
    int32_t output_count; /* at least 1 */
    brv_output* outputs;
    int32_t audio_track_count;
    brv_audio_track* audio_tracks;
} brv_scene;

/* Reads a NUL-terminated scene JSON text. Only a JSON syntax error fails: NULL, and error
 * (error_size bytes) receives "JSON inválido perto de: " and the text where parsing stopped. */
BRV_API brv_scene* brv_scene_parse(const char* json, char* error, int32_t error_size);
BRV_API void brv_scene_free(brv_scene* scene);
/* The first audio track with that id, or NULL. */
BRV_API const brv_audio_track* brv_scene_audio_track(const brv_scene* scene, const char* id);
/* Gain 0..1 of an audio clip at t ms, with its fades. */
BRV_API double brv_audio_clip_ramp(const brv_audio_clip* clip, double t_ms);

/* ------------------------------------------------------------------------------------------ */
/* Layer resolution and modulation                                                              */

/* One layer at one time. paint.key belongs to the scene; vertices point into the engine's
 * vertex buffer (x, y per vertex of the layer). */
typedef struct brv_resolved {
    const brv_layer* layer;
    brv_paint paint;
    double opacity;
    uint8_t visible;
    uint8_t has_media_time;
    double media_time;
    double media_speed;
    double* vertices;
    double content_x;
    double content_y;
    double content_scale;
    double content_rotation;
    uint8_t has_stroke;
    uint8_t has_shadow;
    uint8_t has_glow;
    uint8_t has_bevel;
    double stroke_width;
    uint32_t stroke_argb;
    double shadow_dx;
    double shadow_dy;
    double shadow_blur;
    uint32_t shadow_argb;
    double glow_radius;
    uint32_t glow_argb;
    double bevel_depth;
    uint32_t bevel_highlight;
    uint32_t bevel_shadow;
} brv_resolved;

/* 1 and the keyframed value at t in *out when the layer has a keyframe of prop, else 0. */
BRV_API int32_t brv_animated(const brv_layer* layer, const char* prop, double* out, double t_ms);
/* Fills *out completely and writes the layer's vertex positions at t into slot
 * (2 * vertex_count doubles). */
BRV_API void brv_layer_resolve(const brv_scene* scene, const brv_layer* layer, double* slot,
                               brv_resolved* out, double t_ms);
/* The next attack/release envelope value toward target (clamped to 0..1) after dt ms. */
BRV_API double brv_envelope_step(const brv_modulation* modulation, double current, double target,
                                 double dt_ms);
/* Applies the layer's modulations; envelopes holds one value per modulation, below 0 = none. */
BRV_API void brv_layer_modulate(const brv_layer* layer, const double* envelopes, brv_resolved* state);

/* ------------------------------------------------------------------------------------------ */
/* Live audio sources and analyser                                                              */

/* 32 bytes: the app allocates one and the engine fills it. */
typedef struct brv_audio_state {
    float level;
    float bass;
    float mid;
    float high;
    float beat; /* 1 at a beat, falling to 0 within 0.15 s */
    float bpm;  /* 0 until known */
    uint32_t beats;
    int32_t fresh; /* 1 when the source was fed within the last 250 ms */
} brv_audio_state;

/* Named sources: NULL names the default source (""). At most 16 run at once; names are at most
 * 63 bytes (a longer name is refused). All take one process-wide lock, except the gain. */
BRV_API void brv_audio_source_start(const char* name, int32_t sample_rate);
BRV_API void brv_audio_source_stop(const char* name);
BRV_API void brv_audio_source_push(const char* name, const float* samples, int32_t count);
BRV_API void brv_audio_source_read(const char* name, brv_audio_state* state);
/* A gain <= 0 (or not a number) means 1. */
BRV_API void brv_audio_set_gain(float gain);
BRV_API void brv_audio_start(int32_t sample_rate);
BRV_API void brv_audio_stop(void);
BRV_API void brv_audio_read(brv_audio_state* state);
/* Averages the channels of interleaved frames and pushes them to the default source. */
BRV_API void brv_audio_push(const float* interleaved, int32_t frames, int32_t channels);

/* A stand-alone analyser: one 1024-point analysis every 512 samples. It takes no lock. */
typedef struct brv_audio brv_audio;
BRV_API brv_audio* brv_audio_create(int32_t sample_rate);
BRV_API void brv_audio_destroy(brv_audio* audio);
BRV_API void brv_audio_feed(brv_audio* audio, const float* samples, int32_t count);
BRV_API void brv_audio_get(const brv_audio* audio, brv_audio_state* state);

/* ------------------------------------------------------------------------------------------ */
/* Track signals: "<media file>.signals", magic "BRVS", version 1, little-endian              */

typedef struct brv_signals {
    float frames_per_second;
    float offset_ms;
    float tempo;
    uint32_t frame_count;
    uint8_t* frames; /* 5 bytes a frame: level, bass, mid, high, beat */
} brv_signals;

/* Analyses raw 32-bit float mono PCM into a track-signals file, written whole under a temporary
 * name and then renamed. Result: the frame count, or -1. */
BRV_API int32_t brv_signals_analyze_file(const char* pcm_path, int32_t sample_rate, const char* out_path);
/* The same, under the name the app binds at run time. */
BRV_API int32_t brv_audio_analyze_file(const char* pcm_path, int32_t sample_rate, const char* out_path);
/* Copies the bytes; NULL when they are not a track-signals file. */
BRV_API brv_signals* brv_signals_parse(const uint8_t* bytes, int32_t length);
BRV_API brv_signals* brv_signals_load(const char* path);
BRV_API void brv_signals_free(brv_signals* signals);
/* The five signals (0..1) at t ms; zeros outside the file. */
BRV_API void brv_signals_at(const brv_signals* signals, float out[5], double t_ms);

/* ------------------------------------------------------------------------------------------ */
/* Render cache and named sources                                                               */

typedef struct brv_cache brv_cache;
/* A budget of 0 means 96 MiB. */
BRV_API brv_cache* brv_cache_create(uint64_t budget);
BRV_API void brv_cache_free(brv_cache* cache);
BRV_API void brv_cache_begin_frame(brv_cache* cache);

/* pixels: RGBA8 rows packed at width * 4 bytes, or NULL when the source was only declared. */
typedef struct brv_source {
    char* key;
    uint8_t* pixels;
    int32_t width;
    int32_t height;
} brv_source;

typedef struct brv_sources {
    int32_t count;
    brv_source* entries;
} brv_sources;

BRV_API int32_t brv_sources_set(brv_sources* table, const char* key, const uint8_t* rgba, int32_t width,
                                int32_t height, int32_t stride);
BRV_API int32_t brv_sources_declare(brv_sources* table, const char* key, int32_t width, int32_t height);
BRV_API void brv_sources_free(brv_sources* table);

/* ------------------------------------------------------------------------------------------ */
/* The engine handle: one per output window                                                     */

typedef struct brv_engine brv_engine;
typedef struct brv_draw_list brv_draw_list;

/* A media position the GPU renderer should show; key belongs to the engine's scene. */
typedef struct brv_media_need {
    const char* key;
    int64_t media_us;
    double speed;
} brv_media_need;

/* output_id NULL or "": the scene's first output. Empties brv_last_error first. */
BRV_API brv_engine* brv_engine_create(const char* scene_json, int32_t width, int32_t height,
                                      const char* output_id);
BRV_API void brv_engine_destroy(brv_engine* engine);
/* -2 on a parse error, with the old scene kept whole. */
BRV_API int32_t brv_engine_set_scene(brv_engine* engine, const char* scene_json);
BRV_API void brv_engine_set_media_root(brv_engine* engine, const char* root);
/* Milliseconds of the audio clock that offline modulations follow; negative = unset. */
BRV_API void brv_engine_set_audio_time(brv_engine* engine, double ms);
/* Steps the live envelopes from the live sources over dt ms. */
BRV_API void brv_engine_step_audio(brv_engine* engine, double dt_ms);
/* Steps every live envelope with the given level, bass, mid, high and beat instead. */
BRV_API void brv_engine_set_signals(brv_engine* engine, const float signals[5], double dt_ms);
/* The envelope of a modulation now (live) or at t (offline), or -1 when it has none. */
BRV_API double brv_engine_envelope_at(brv_engine* engine, const char* modulation_id, int64_t t_us);
BRV_API int32_t brv_engine_set_track_signals(brv_engine* engine, const char* key, const uint8_t* bytes,
                                             int32_t length);
BRV_API int32_t brv_engine_layer_count(const brv_engine* engine);
/* Writes at most max distinct media positions; returns how many there are (may exceed max). */
BRV_API int32_t brv_engine_media_at(brv_engine* engine, int64_t t_us, brv_media_need* needs, int32_t max);
BRV_API const brv_draw_list* brv_engine_draw_list(brv_engine* engine, int64_t t_us);
BRV_API int32_t brv_engine_render(brv_engine* engine, int64_t t_us, uint8_t* rgba, int32_t stride);
/* 0 or less: one job per processor online. */
BRV_API void brv_engine_set_threads(brv_engine* engine, int32_t jobs);
BRV_API int32_t brv_engine_set_source(brv_engine* engine, const char* key, const uint8_t* rgba, int32_t width,
                                      int32_t height, int32_t stride);
BRV_API int32_t brv_engine_declare_source(brv_engine* engine, const char* key, int32_t width, int32_t height);
BRV_API const brv_sources* brv_engine_sources(const brv_engine* engine);

/* Text of the last failure of any engine call (a 256-byte buffer shared by all handles). */
BRV_API const char* brv_last_error(void);
/* "0.1.0" */
BRV_API const char* brv_version(void);

#ifdef __cplusplus
}
#endif

#endif
