/*
 * Hands each libFuzzer input unchanged to the shared geometry body.
 */
#include "FuzzBodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    brv_fuzz::geometry(data, size);
    return 0;
}
