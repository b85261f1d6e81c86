#pragma once

#include "Duration.h"
#include "SharedRecord.h"

#include <QString>

#include <optional>

namespace brivon {

// One audio file placed on an audio track, covering [start, start + length). Edits build a new
// clip field by field.
struct AudioClip : SharedRecord<AudioClip> {
    QString id;
    std::optional<QString> name;
    Duration start{0};
    Duration length{0};
    // The audio file, relative to the media root.
    QString path;
    // The file time at which the clip begins.
    Duration trimStart{0};
    double volume = 1.0;
    Duration fadeIn{0};
    Duration fadeOut{0};

    Duration end() const { return start + length; }
    // volume × the fade factor, clamped to 0..1; 0 outside the clip.
    double gainAt(Duration t) const;
};

using AudioClipPtr = AudioClip::Ptr;

}  // namespace brivon
