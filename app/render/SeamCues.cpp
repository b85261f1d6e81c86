#include "SeamCues.h"

#include "VideoPool.h"

#include "model/QuadMapping.h"

namespace brivon {

namespace {

bool playsVideo(const Clip& clip, const QString& key) {
    const std::optional<VideoSource> source = videoSourceOf(clip.paint.get());
    return source && source->key == key;
}

// Whether the clip shows the media position somewhere along its span.
bool holdsPosition(const Clip& clip, Duration position) {
    if (position < clip.trimStart) return false;
    if (clip.loop && clip.mediaDuration && clip.trimStart < *clip.mediaDuration) return position < *clip.mediaDuration;
    return position <= clip.mediaPositionAt(clip.end());
}

}  // namespace

std::optional<qint64> seamCueUs(const std::vector<ClipPtr>& clips, const QString& key, qint64 positionUs) {
    for (const ClipPtr& playing : clips) {
        if (!playsVideo(*playing, key) || !holdsPosition(*playing, Duration(positionUs))) continue;
        for (const ClipPtr& next : clips) {
            if (next == playing || next->start != playing->end() || !playsVideo(*next, key)) continue;
            // Runs on into the next clip without a seek.
            if (!playing->loop && next->trimStart == playing->mediaPositionAt(playing->end())) continue;
            return next->trimStart.count();
        }
    }
    return std::nullopt;
}

QHash<QString, qint64> seamCues(const Scene& scene, const QHash<QString, qint64>& positionsMs) {
    QHash<QString, qint64> cues;
    for (const QuadMappingPtr& layer : scene.mappings) {
        // A seam takes two clips.
        if (layer->clips.size() < 2) continue;
        for (auto it = positionsMs.constBegin(); it != positionsMs.constEnd(); ++it) {
            if (cues.contains(it.key())) continue;
            if (const std::optional<qint64> cue = seamCueUs(layer->clips, it.key(), it.value() * 1000))
                cues.insert(it.key(), *cue);
        }
    }
    return cues;
}

}  // namespace brivon
