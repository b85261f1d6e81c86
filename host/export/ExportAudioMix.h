#pragma once

#include "ExportAudioClip.h"

#include <QtGlobal>

#include <atomic>
#include <memory>
#include <vector>

namespace brivon {
class VideoDecoder;
}

namespace brivon::host {

// The sound of an export, mixed piece by piece as the video is written: each clip's first audio
// track read as stereo at 44.1 kHz (resampled by libswresample), placed at its start with its
// volume and fades, summed, and limited to [-1, 1]. A clip's file is open only while the mix
// passes through the clip; files open as regular files only, and one that cannot be read is left
// out. Used by one thread at a time.
class ExportAudioMix {
public:
    static constexpr int rate = 44100;

    // Milliseconds as frames at the mix rate, truncated.
    static qint64 framesOf(qint64 ms);
    // The latest start + length of the clips (those without a path too); 0 for none.
    static qint64 lengthMs(const std::vector<ExportAudioClip>& clips);

    // Interleaved left and right samples of the whole mix, cut at `limitMs`; empty when there is
    // nothing to mix or `stop` was raised. Raises std::bad_alloc when it does not fit in memory.
    static std::vector<float> mix(const std::vector<ExportAudioClip>& clips, qint64 limitMs,
                                  const std::atomic_bool& stop);

    explicit ExportAudioMix(const std::vector<ExportAudioClip>& clips);
    ~ExportAudioMix();
    ExportAudioMix(const ExportAudioMix&) = delete;
    ExportAudioMix& operator=(const ExportAudioMix&) = delete;

    // Frames mixed so far.
    qint64 position() const { return position_; }
    // The frames of the whole mix: up to the latest end of a clip.
    qint64 length() const { return length_; }
    // The frames of the mix from position() up to `frame` (at most length()), interleaved. Empty
    // when that is not beyond position() or `stop` was raised.
    std::vector<float> next(qint64 frame, const std::atomic_bool& stop);

private:
    struct Voice;

    std::vector<std::unique_ptr<Voice>> voices_;
    qint64 position_ = 0;
    qint64 length_ = 0;
};

}  // namespace brivon::host
