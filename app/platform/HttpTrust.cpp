/*
 * Keeps the process's extra certificate authority behind a mutex, so threads can set and read it
 * concurrently.
 */
#include "HttpTrust.h"

#include <mutex>

namespace brivon::httptrust {

namespace {
std::mutex mutex;
QByteArray extra;
}  // namespace

void setExtraAuthority(const QByteArray& pem) {
    std::lock_guard lock(mutex);
    extra = pem;
}

QByteArray extraAuthority() {
    std::lock_guard lock(mutex);
    return extra;
}

}  // namespace brivon::httptrust
