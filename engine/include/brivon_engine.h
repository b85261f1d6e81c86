/* The Brivon render engine's C interface. Every function bears the brv_ prefix; handles are
 * opaque and records are plain. Functions that can fail return 0 on success, -1 for a null handle
 * or a null or out-of-range argument, -2 for a parse error or a bad stride and -3 for a render
 * that had to leave a layer out; functions that create return NULL on failure. Only the failures
 * documented here write brv_last_error.
 *
 * Times cross the interface as signed 64-bit microseconds (t_us); inside they are milliseconds
 * as doubles. Every record owns copies of its texts and arrays; pointers handed out by an engine
 * stay valid until that engine's next scene change, next draw list or destruction. */
#ifndef BRIVON_ENGINE_H
#define BRIVON_ENGINE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(BRV_BUILDING_ENGINE)
#define BRV_API __attribute__((visibility("default")))
#else
#define BRV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The largest output or source the engine takes: at most BRV_MAX_SIDE pixels on a side and
 * BRV_MAX_PIXELS (2^28) pixels in all. A larger one is refused (-1, NULL or nothing drawn) with
 * its size in brv_last_error. */
enum {
    BRV_MAX_SIDE = 16384,
    BRV_MAX_PIXELS = 268435456
};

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
BRV_API void brv_signals_free(brv_signals* loaded);
/* The five signals (0..1) at t ms; zeros outside the file. */
BRV_API void brv_signals_at(const brv_signals* loaded, float out[5], double t_ms);

/* ------------------------------------------------------------------------------------------ */
/* Geometry and rasterising: stateless, callable from any thread                                */

/* Row-major [a b c; d e f; g h i]: (x, y) maps to ((a x + b y + c) / w, (d x + e y + f) / w)
 * with w = g x + h y + i. */
typedef struct brv_homography {
    double m[9];
} brv_homography;

/* The images of the unit-square corners (0, 0), (1, 0), (1, 1), (0, 1), in this order. */
typedef struct brv_quad {
    brv_point p[4];
} brv_quad;

BRV_API brv_homography brv_h_unit_to_quad(brv_quad quad);
BRV_API brv_point brv_h_apply(brv_homography h, double x, double y);
/* false, with *out untouched, when the matrix is singular. */
BRV_API bool brv_h_invert(brv_homography h, brv_homography* out);
/* The Catmull-Rom offset at (u, v) in cell units (0..cols across, 0..rows down). */
BRV_API brv_point brv_mesh_offset_at(const brv_mesh* mesh, double u, double v);
/* Sub-cells per cell side, 1..4. */
BRV_API int32_t brv_mesh_subdivisions(const brv_mesh* mesh);
/* The outline with each curved edge cut into 16 pieces. *out receives an array the caller
 * releases with free(); the result is the number of points in it. */
BRV_API int32_t brv_flatten(const brv_vertex* vertices, int32_t n, brv_point** out);

/* 8-bit images: w x h bytes, rows packed, changed in place. */
/* Anti-aliased even-odd coverage of a polygon in pixel units; the image is overwritten
 * (255 - coverage when inverting). */
BRV_API void brv_raster_polygon(const brv_point* points, int32_t n, uint8_t* image, int32_t w, int32_t h,
                                bool invert);
/* Three box blurs approximating a Gaussian of the given standard deviation. */
BRV_API void brv_blur8(uint8_t* image, int32_t w, int32_t h, double sigma);
/* Maximum (minimum) over a square window of side 2 * radius + 1. */
BRV_API void brv_dilate8(uint8_t* image, int32_t w, int32_t h, int32_t radius);
BRV_API void brv_erode8(uint8_t* image, int32_t w, int32_t h, int32_t radius);

/* ------------------------------------------------------------------------------------------ */
/* Render cache and named sources                                                               */

typedef struct brv_cache brv_cache;
/* A budget of 0 means 96 MiB. */
BRV_API brv_cache* brv_cache_create(uint64_t budget);
BRV_API void brv_cache_free(brv_cache* cache);
BRV_API void brv_cache_begin_frame(brv_cache* cache);
/* The buffer stored under key (and its size), or NULL. */
BRV_API void* brv_cache_get(brv_cache* cache, uint64_t key, uint64_t* size);
/* Offers a malloc'd buffer: returns the buffer to use from now on. *stored tells whether the
 * cache owns it (and frees it on eviction); an unstored buffer stays the caller's. Nothing used
 * in the current frame is evicted. */
BRV_API void* brv_cache_put(brv_cache* cache, uint64_t key, void* buffer, uint64_t size, bool* stored);
/* 64-bit FNV-1a from seed (0: the FNV offset basis); chain calls through the seed. */
BRV_API uint64_t brv_hash(uint64_t seed, const void* bytes, size_t length);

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

/* -1 for a size below 1 or above the limits (the latter with a text in brv_last_error), -2 when
 * memory runs out. */
BRV_API int32_t brv_sources_set(brv_sources* table, const char* key, const uint8_t* rgba, int32_t width,
                                int32_t height, int32_t stride);
BRV_API int32_t brv_sources_declare(brv_sources* table, const char* key, int32_t width, int32_t height);
BRV_API void brv_sources_free(brv_sources* table);

/* BT.601 studio range. Chroma at (y >> 1) * row stride + (x >> 1) * pixel stride (pixel stride
 * 1 reads planar chroma, 2 interleaved). */
BRV_API void brv_yuv420_to_rgba(const uint8_t* y_plane, int32_t y_stride, const uint8_t* u_plane, int32_t u_stride,
                                int32_t u_pixel_stride, const uint8_t* v_plane, int32_t v_stride,
                                int32_t v_pixel_stride, int32_t width, int32_t height, uint8_t* rgba,
                                int32_t rgba_stride);
/* Chroma from the top-left pixel of each 2 x 2 block; alpha is ignored. */
BRV_API void brv_rgba_to_yuv420(const uint8_t* rgba, int32_t rgba_stride, int32_t width, int32_t height,
                                uint8_t* y_plane, int32_t y_stride, uint8_t* u_plane, int32_t u_stride,
                                int32_t u_pixel_stride, uint8_t* v_plane, int32_t v_stride, int32_t v_pixel_stride);

/* ------------------------------------------------------------------------------------------ */
/* Layer preparation: one resolved layer made ready for drawing into a W x H output             */

/* One warped cell of a layer. inverse maps an output pixel to a design point; w is the
 * homogeneous weight of the design-to-output map at each corner; bounds are output pixels
 * (x1, y1 exclusive); outline flags (top, right, bottom, left) mark edges on the layer's outline. */
typedef struct brv_cell {
    brv_homography inverse;
    brv_point dst[4];
    brv_point src[4];
    double w[4];
    int32_t x0;
    int32_t y0;
    int32_t x1;
    int32_t y1;
    uint8_t outline[4];
} brv_cell;

/* An effect image of width x height bytes whose first pixel lies at output pixel (x, y). */
typedef struct brv_fx {
    uint8_t* image;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    uint32_t argb;
    bool cached;
} brv_fx;

/* Images whose cached flag is set belong to the render cache; the others to the record. */
typedef struct brv_prep {
    const brv_resolved* resolved;
    const brv_source* source; /* NULL: solid */
    uint32_t argb;
    bool solid;
    double inv_content[6]; /* design (x, y) shows content (a x + b y + c, d x + e y + f) */
    double cover_scale;    /* content = (cover_x, cover_y) + cover_scale * source pixel */
    double cover_x;
    double cover_y;
    bool ellipse;
    uint8_t* mask; /* 1280 x 720, design pixels */
    bool mask_cached;
    bool luma;
    double opacity;
    int32_t cell_count;
    brv_cell* cells;
    bool polygon;
    double box_x; /* design pixel (u, v) lies at (box_x + u * box_scale, box_y + v * box_scale) */
    double box_y;
    double box_scale;
    uint8_t* silhouette;
    bool silhouette_cached;
    int32_t silhouette_x;
    int32_t silhouette_y;
    int32_t silhouette_width;
    int32_t silhouette_height;
    int32_t below_count;
    int32_t above_count;
    brv_fx below[2]; /* shadow, glow */
    brv_fx above[3]; /* bevel highlight, bevel shadow, stroke */
    bool group;
} brv_prep;

/* false: the layer is not drawn (call brv_prep_free and reuse the record). cache may be NULL. An
 * output above the size limits is refused with a text in brv_last_error. */
BRV_API bool brv_prepare(brv_prep* prep, const brv_resolved* layer, const brv_sources* sources, int32_t width,
                         int32_t height, brv_cache* cache);
BRV_API void brv_prep_free(brv_prep* prep);

/* ------------------------------------------------------------------------------------------ */
/* GPU draw list                                                                                */

enum {
    BRV_CMD_LAYER = 1,
    BRV_CMD_EFFECT = 2,
    BRV_CMD_GROUP_BEGIN = 3,
    BRV_CMD_GROUP_END = 4
};

/* Fields a kind does not use are 0, except image and clip, which are -1. */
typedef struct brv_draw_cmd {
    int32_t kind;
    const char* key; /* layer: source key, NULL for a solid colour */
    uint32_t argb;
    float inv_content[6];
    float cover_scale;
    float cover_x;
    float cover_y;
    int32_t image; /* layer: its 1280 x 720 mask; effect: its image */
    int32_t ellipse;
    int32_t luma;
    float opacity;
    int32_t first_vertex;
    int32_t vertex_count; /* 4 per quad */
    int32_t clip;         /* layer: polygon silhouette in output pixels */
    float clip_x;
    float clip_y;
    float fx_x;
    float fx_y;
} brv_draw_cmd;

/* hash: 64-bit content hash over every byte of the image. */
typedef struct brv_mask_ref {
    const uint8_t* pixels;
    int32_t width;
    int32_t height;
    uint64_t hash;
} brv_mask_ref;

/* Vertices are 5 floats: x, y (output pixels), u, v (design pixels), w (homogeneous weight);
 * every 4 form a quad drawn as the triangles (0, 1, 2) and (0, 2, 3). */
typedef struct brv_draw_list {
    brv_draw_cmd* cmds;
    int32_t cmd_count;
    float* vertices;
    int32_t vertex_count;
    brv_mask_ref* images;
    int32_t image_count;
} brv_draw_list;

typedef struct brv_draw_builder {
    brv_draw_cmd* cmds;
    int32_t cmd_count;
    int32_t cmd_capacity;
    float* vertices;
    int32_t vertex_count;
    int32_t vertex_capacity;
    brv_mask_ref* images;
    int32_t image_count;
    int32_t image_capacity;
    brv_prep* preps;
    int32_t prep_count;
    brv_draw_list list;
} brv_draw_builder;

/* The list stays valid until the builder's next build, reset or free. An output above the size
 * limits gives an empty list and a text in brv_last_error. */
BRV_API const brv_draw_list* brv_draw_build(brv_draw_builder* builder, const brv_resolved* layers, int32_t count,
                                            const brv_sources* sources, int32_t width, int32_t height,
                                            brv_cache* cache);
BRV_API void brv_draw_builder_reset(brv_draw_builder* builder);
BRV_API void brv_draw_builder_free(brv_draw_builder* builder);

/* ------------------------------------------------------------------------------------------ */
/* CPU frame renderer                                                                           */

/* Draws the layers, bottom to top, over opaque black into straight-alpha RGBA8 rows stride bytes
 * apart, on up to 32 row bands (threads: 0 or 1 draws on the calling thread). An output above the
 * size limits is left untouched, with a text in brv_last_error. */
BRV_API void brv_render_frame(const brv_resolved* layers, int32_t count, const brv_sources* sources, uint8_t* rgba,
                              int32_t width, int32_t height, int32_t stride, int32_t threads, brv_cache* cache);

/* ------------------------------------------------------------------------------------------ */
/* The engine handle: one per output window                                                     */

typedef struct brv_engine brv_engine;

/* A media position the GPU renderer should show; key belongs to the engine's scene. */
typedef struct brv_media_need {
    const char* key;
    int64_t media_us;
    double speed;
} brv_media_need;

/* output_id NULL or "": the scene's first output. Empties brv_last_error first; a size below 1 or
 * above the limits gives NULL and a text there. */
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
/* What of the audio can move the picture from one frame to the next: BRV_AUDIO_LIVE when a drawn
 * layer's enabled modulation follows a live source that is being fed, or still holds an envelope;
 * BRV_AUDIO_TRACK when one follows an audio file track (it moves with the audio clock). */
#define BRV_AUDIO_LIVE 1
#define BRV_AUDIO_TRACK 2
BRV_API int32_t brv_engine_audio_inputs(brv_engine* engine);
/* Steps every live envelope with the given level, bass, mid, high and beat (bands) instead. */
BRV_API void brv_engine_set_signals(brv_engine* engine, const float bands[5], double dt_ms);
/* The envelope of a modulation now (live) or at t (offline), or -1 when it has none. */
BRV_API double brv_engine_envelope_at(brv_engine* engine, const char* modulation_id, int64_t t_us);
BRV_API int32_t brv_engine_set_track_signals(brv_engine* engine, const char* key, const uint8_t* bytes,
                                             int32_t length);
BRV_API int32_t brv_engine_layer_count(const brv_engine* engine);
/* Writes at most max distinct media positions; returns how many there are (may exceed max). */
BRV_API int32_t brv_engine_media_at(brv_engine* engine, int64_t t_us, brv_media_need* needs, int32_t max);
BRV_API const brv_draw_list* brv_engine_draw_list(brv_engine* engine, int64_t t_us);
/* -3 when a layer could not be prepared (memory ran out): the others are drawn and brv_last_error
 * names the layers left out. */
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
