#pragma once

#include "uiengine/ChannelValue.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace brivon::host {

// One entry of an export's "audioClips": where a media file's first audio track sounds in the
// export, with its volume and fades. Times are whole milliseconds of the export, 0 being its
// first frame; a value of another type counts as absent.
struct ExportAudioClip {
    std::optional<QString> path;
    // A negative start counts as 0.
    qint64 startMs = 0;
    qint64 lengthMs = 0;
    double volume = 1;
    // How much of the clip lies before the export's start.
    qint64 skipMs = 0;
    // Where in the file the clip's own beginning lies.
    qint64 fileOffsetMs = 0;
    qint64 fadeInMs = 0;
    qint64 fadeOutMs = 0;
    // The clip's whole length; lengthMs + skipMs when absent.
    std::optional<qint64> clipLengthMs;

    static ExportAudioClip read(const ui::ChannelValue& record);
};

}  // namespace brivon::host
