/*
 * Forwards to the shared hold table through a weak pointer, so a hold that outlives the table does
 * nothing.
 */
#include "MediaHold.h"

#include "MediaHolds.h"

namespace brivon {

MediaHold::~MediaHold() {
    release();
}

void MediaHold::add(const QString& id) {
    if (const auto holds = holds_.lock()) holds->add(key_, id);
}

void MediaHold::release() {
    if (const auto holds = holds_.lock()) holds->release(key_);
}

}  // namespace brivon
