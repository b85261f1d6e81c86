/* The Brivon render engine's C interface. Every function bears the brv_ prefix; handles are
 * opaque and records are plain. Functions return 0 on success and a negative code on failure
 * (-1 bad arguments, -2 parse error); brv_last_error then holds the text. */
#ifndef BRIVON_ENGINE_H
#define BRIVON_ENGINE_H

#if defined(BRV_BUILDING_ENGINE)
#define BRV_API __attribute__((visibility("default")))
#else
#define BRV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Text of the last failure of any engine call (a 256-byte buffer shared by all handles). */
BRV_API const char* brv_last_error(void);

#ifdef __cplusplus
}
#endif

#endif
