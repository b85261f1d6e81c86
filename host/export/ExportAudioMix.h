#pragma once

#include "ExportAudioClip.h"

#include <QtGlobal>

#include <atomic>
#include <vector>

namespace brivon::host {

// The whole sound of an export in one pass: each clip's first audio track read as stereo at
// 44.1 kHz (resampled by libswresample), placed at its start with its volume and fades, summed,
// and limited to [-1, 1]. Files open as regular files only; one that cannot be read is left out.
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

private:
    static void addClip(std::vector<float>& mix, const ExportAudioClip& clip, const std::atomic_bool& stop);
};

}  // namespace brivon::host
