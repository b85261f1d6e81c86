/*
 * Holds a timeline marker as a shared record, whose edits produce a new record.
 */
#pragma once

#include "Duration.h"
#include "SharedRecord.h"

#include <QString>

#include <optional>

namespace brivon {

// A named cue point on the timeline.
struct Marker : SharedRecord<Marker> {
    QString id;
    QString name;
    Duration time{0};

    struct Changes {
        std::optional<QString> name;
        std::optional<Duration> time;
    };
    Ptr copyWith(const Changes& changes) const {
        // The id is carried over and cannot be changed here, so a renamed or moved marker keeps
        // its identity.
        return make({.id = id, .name = changes.name.value_or(name), .time = changes.time.value_or(time)});
    }
};

using MarkerPtr = Marker::Ptr;

}  // namespace brivon
