#pragma once

#include <QString>

namespace brivon {

// What a received command changes, so that queued commands can be merged.
struct OscTarget {
    enum class Kind {
        // Changes nothing (an unknown root, command, layer or property, or a missing value).
        ignored,
        // Transport and cue commands: run in their order, never merged, and nothing merges across them.
        ordered,
        // Sets `key` to the message's value: a later value for the same key may replace it.
        value,
        // Changes `key` without a value (a flip, a fade): never merged, and no value merges across it.
        single,
    };

    Kind kind = Kind::ignored;
    // The holder or the layer's property: "master", "mode", "layer/<id>/<property>"; empty for
    // ordered commands.
    QString key;
};

}  // namespace brivon
