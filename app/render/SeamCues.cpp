#include "SeamCues.h"

#include "VideoPool.h"

#include "model/QuadMapping.h"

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

// The latest time within the clip at which it shows the media position, if it shows it at all.
std::optional<Duration> timeShowing(const Clip& clip, Duration position) {
    if (position < clip.trimStart) return std::nullopt;
    const double speed = clip.playbackSpeed();
    Duration elapsed = scaleDuration(position - clip.trimStart, 1.0 / speed);
    if (clip.loop && clip.mediaDuration && clip.trimStart < *clip.mediaDuration) {
        if (position >= *clip.mediaDuration) return std::nullopt;
        const Duration pass = scaleDuration(*clip.mediaDuration - clip.trimStart, 1.0 / speed);
        if (pass > Duration(0) && elapsed < clip.length) elapsed += (clip.length - Duration(1) - elapsed) / pass * pass;
    }
    if (elapsed >= clip.length) return std::nullopt;
    return clip.start + elapsed;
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

// The in-point of the seam after the clip shown at t: the clip shown from there on plays the same
// video from another place, and the seam is near enough.
std::optional<qint64> seamAfter(const std::vector<ClipPtr>& clips, const Clip& playing, const QString& key, Duration t) {
    const Duration seam = seamOf(clips, playing, t);
    if (seam - t > seamCueAhead) return std::nullopt;
    const Clip* next = shownAt(clips, seam);
    if (!next || !playsVideo(*next, key)) return std::nullopt;
    const Duration inPoint = next->mediaPositionAt(seam);
    // Runs on into the next clip without a seek.
    if (!playing.loop && inPoint == playing.mediaPositionAt(seam)) return std::nullopt;
    return inPoint.count();
}

}  // namespace

std::optional<qint64> seamCueUs(const std::vector<ClipPtr>& clips, const QString& key, qint64 positionUs,
                                std::optional<Duration> at) {
    if (at) {
        const Clip* playing = shownAt(clips, *at);
        if (!playing || !playsVideo(*playing, key)) return std::nullopt;
        return seamAfter(clips, *playing, key, *at);
    }
    std::optional<qint64> cue;
    Duration soonest = Duration::max();
    for (const ClipPtr& clip : clips) {
        if (!playsVideo(*clip, key)) continue;
        const std::optional<Duration> t = timeShowing(*clip, Duration(positionUs));
        if (!t || shownAt(clips, *t) != clip.get() || clip->end() - *t >= soonest) continue;
        if (const std::optional<qint64> found = seamAfter(clips, *clip, key, *t)) {
            cue = found;
            soonest = clip->end() - *t;
        }
    }
    return cue;
}

QHash<QString, qint64> seamCues(const Scene& scene, const QHash<QString, qint64>& positionsMs, bool playing,
                                std::optional<Duration> at) {
    QHash<QString, qint64> cues;
    if (!playing) return cues;
    for (const QuadMappingPtr& layer : scene.mappings) {
        // A seam takes two clips.
        if (layer->clips.size() < 2) continue;
        for (auto it = positionsMs.constBegin(); it != positionsMs.constEnd(); ++it) {
            if (cues.contains(it.key())) continue;
            if (const std::optional<qint64> cue = seamCueUs(layer->clips, it.key(), it.value() * 1000, at))
                cues.insert(it.key(), *cue);
        }
    }
    return cues;
}

}  // namespace brivon
