#pragma once

#include "AudioClip.h"
#include "AudioTrackInput.h"
#include "SharedRecord.h"

#include <QString>

#include <optional>
#include <vector>

namespace brivon {

// A timeline audio track: audio clips, or a live input when it has one.
struct AudioTrack : SharedRecord<AudioTrack> {
    QString id;
    QString name;
    std::vector<AudioClipPtr> clips;
    bool muted = false;
    double volume = 1.0;
    std::optional<AudioTrackInput> input;

    // The id stays; an absent field keeps its value, so an input cannot be removed here. A volume
    // that is not finite keeps the old one.
    struct Changes {
        std::optional<QString> name;
        std::optional<std::vector<AudioClipPtr>> clips;
        std::optional<bool> muted;
        std::optional<double> volume;
        std::optional<AudioTrackInput> input;
    };
    Ptr copyWith(const Changes& changes) const;
};

using AudioTrackPtr = AudioTrack::Ptr;

}  // namespace brivon
