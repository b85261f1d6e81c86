#include "SeamCues.h"

#include "VideoPool.h"

namespace brivon {

namespace {

bool playsVideo(const Clip& clip, const QString& key) {
    const std::optional<VideoSource> source = videoSourceOf(clip.paint.get());
    return source && source->key == key;
}

// The clip a layer shows at t: the last one in list order that contains it.
const Clip* shownAt(const std::vector<ClipPtr>& clips, Duration t) {
    const Clip* shown = nullptr;
    for (const ClipPtr& clip : clips)
        if (clip->contains(t)) shown = clip.get();
    return shown;
}

// Where the clip shown at t gives way: at its end, or earlier where a clip listed after it (drawn
// over it) begins.
Duration seamOf(const std::vector<ClipPtr>& clips, const Clip& playing, Duration t) {
    Duration seam = playing.end();
    bool after = false;
    for (const ClipPtr& clip : clips) {
        if (after && clip->start > t && clip->start < seam) seam = clip->start;
        after = after || clip.get() == &playing;
    }
    return seam;
}

// The in-point of the seam after the clip shown at t: the clip shown from there on (from 0 when
// the seam is the looping timeline's end) plays the same video from another place, and the seam
// is near enough.
std::optional<qint64> seamAfter(const std::vector<ClipPtr>& clips, const Clip& playing, const QString& key, Duration t,
                                Duration wrapAt) {
    const Duration seam = seamOf(clips, playing, t);
    const bool wraps = wrapAt > Duration(0) && seam >= wrapAt;
    if ((wraps ? wrapAt : seam) - t > seamCueAhead) return std::nullopt;
    const Duration from = wraps ? Duration(0) : seam;
    const Clip* next = shownAt(clips, from);
    if (!next || !playsVideo(*next, key)) return std::nullopt;
    const Duration inPoint = next->mediaPositionAt(from);
    // Runs on into the next clip without a seek.
    if (!playing.loop && inPoint == playing.mediaPositionAt(seam)) return std::nullopt;
    return inPoint.count();
}

}  // namespace

std::optional<qint64> seamCueUs(const std::vector<ClipPtr>& clips, const QString& key, Duration at, Duration wrapAt) {
    const Clip* playing = shownAt(clips, at);
    if (!playing || !playsVideo(*playing, key)) return std::nullopt;
    return seamAfter(clips, *playing, key, at, wrapAt);
}

}  // namespace brivon
