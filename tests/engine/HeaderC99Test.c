/* The engine's header as a C99 caller sees it, with the record layouts it relies on. */
#include "brivon_engine.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

typedef char audio_state_is_32_bytes[sizeof(brv_audio_state) == 32 ? 1 : -1];
typedef char fresh_is_last[offsetof(brv_audio_state, fresh) == 28 ? 1 : -1];
typedef char media_need_in_order[offsetof(brv_media_need, speed) == 16 ? 1 : -1];
/* Records hashed byte for byte: a vertex is 56 bytes, and the effect block of a resolved layer
 * runs 88 bytes from has_stroke to the end of bevel_shadow. */
typedef char vertex_is_56_bytes[sizeof(brv_vertex) == 56 ? 1 : -1];
typedef char effect_block_starts[offsetof(brv_resolved, has_stroke) == 96 ? 1 : -1];
typedef char effect_block_is_88_bytes[offsetof(brv_resolved, bevel_shadow) + 4 - offsetof(brv_resolved, has_stroke) == 88 ? 1 : -1];
typedef char draw_list_in_order[offsetof(brv_draw_list, image_count) == 40 ? 1 : -1];
typedef char mask_ref_in_order[offsetof(brv_mask_ref, hash) == 16 && sizeof(brv_mask_ref) == 24 ? 1 : -1];

int main(void) {
    brv_engine* engine = brv_engine_create("{\"mappings\": [{\"id\": \"a\"}]}", 64, 32, NULL);
    brv_media_need needs[4];
    brv_audio_state state;
    int failures = 0;
    if (!engine || brv_engine_layer_count(engine) != 1) {
        ++failures;
    }
    if (brv_engine_media_at(engine, 0, needs, 4) != 0) {
        ++failures;
    }
    brv_audio_source_read("c99", &state);
    if (state.fresh != 0 || state.beats != 0) {
        ++failures;
    }
    if (strcmp(brv_version(), "0.1.0") != 0) {
        ++failures;
    }
    {
        const brv_draw_list* list = brv_engine_draw_list(engine, 0);
        if (!list || list->cmd_count != 0) {
            ++failures;
        }
    }
    brv_engine_destroy(engine);
    if (failures) {
        fprintf(stderr, "%d checks failed\n", failures);
    }
    return failures;
}
