/*
 * Keeps one process-wide error text, overwritten by each new one.
 */
#include "brv_error.h"

#include <cstdio>
#include <mutex>

namespace {
char g_error[256] = {0};
std::mutex g_errorMutex;
}  // namespace

namespace brv {

void setLastError(const char* text) {
    std::lock_guard lock(g_errorMutex);
    // Null clears the text.
    std::snprintf(g_error, sizeof g_error, "%s", text ? text : "");
}

}  // namespace brv

extern "C" const char* brv_last_error(void) {
    // A later setLastError changes the text behind this pointer.
    return g_error;
}
