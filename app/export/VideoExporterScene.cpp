// What the exporter derives from the scene: the audio clip list the host mixes, and the scene
// moved to the export's start.
#include "VideoExporter.h"

#include "media/MediaStore.h"

#include <algorithm>

namespace brivon {

namespace {

constexpr qint64 longestMs = qint64(1) << 40;

qint64 wholeMs(Duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// How long a clip sounds from t: to its end, or to where its media ends, whichever is first.
Duration videoAudioLength(const Clip& clip, Duration t) {
    Duration end = clip.end();
    // Media time trimStart plays at clip.start, so the file runs out at start + mediaDuration -
    // trimStart. With start 10 s, trimStart 2 s and 5 s of media that is 13 s, even if the clip
    // goes on to 20 s. Without a mediaDuration the clip's own end stands.
    if (clip.mediaDuration) end = std::min(end, *clip.mediaDuration + clip.start - clip.trimStart);
    const Duration from = std::max(t, clip.start);
    return from >= end ? Duration(0) : end - from;
}

ui::ChannelValue::Map entry(const QString& file, Duration clipStart, Duration exportStart, Duration exportEnd,
                            Duration length, Duration trim, double volume, Duration fadeIn, Duration fadeOut,
                            Duration clipLength) {
    // The sound never outlasts the video.
    const Duration untilEnd = exportEnd - std::max(exportStart, clipStart);
    // At most one of startMs and skipMs is above zero: in an export from 10 s, a clip at 12 s gets
    // start 2000 and skip 0, one at 7 s gets start 0 and skip 3000. The fades and clipLengthMs
    // describe the uncut clip, lengthMs the part of it left in the export.
    return {{"path", file},
            {"startMs", std::clamp<qint64>(wholeMs(clipStart - exportStart), 0, longestMs)},
            {"lengthMs", wholeMs(std::min(length, untilEnd))},
            {"skipMs", std::clamp<qint64>(wholeMs(exportStart - clipStart), 0, longestMs)},
            {"fileOffsetMs", wholeMs(trim)},
            {"volume", std::clamp(volume, 0.0, 1.0)},
            {"fadeInMs", wholeMs(fadeIn)},
            {"fadeOutMs", wholeMs(fadeOut)},
            {"clipLengthMs", wholeMs(clipLength)}};
}

}  // namespace

ui::ChannelValue::List VideoExporter::audioClips(const Scene& scene, Duration start, Duration end,
                                                 const MediaStore& store) {
    ui::ChannelValue::List clips;
    // Both comparisons are strict: a clip that ends exactly at the export's start, or begins
    // exactly at its end, is left out.
    const auto wanted = [&](Duration clipStart, Duration clipEnd) { return start < clipEnd && clipStart < end; };
    for (const AudioTrackPtr& track : scene.audioTracks) {
        if (track->muted) continue;
        for (const AudioClipPtr& clip : track->clips) {
            if (!wanted(clip->start, clip->end())) continue;
            const std::optional<QString> file = store.resolve(clip->path);
            if (!file) continue;
            // This length runs to the clip's own end; entry cuts it at the export's. The two
            // volumes multiply before entry clamps them, so 0.8 × 1.5 is sent as 1.
            clips.emplace_back(entry(*file, clip->start, start, end, clip->end() - std::max(start, clip->start),
                                     clip->trimStart, clip->volume * track->volume, clip->fadeIn, clip->fadeOut,
                                     clip->length));
        }
    }
    for (const QuadMappingPtr& layer : scene.mappings) {
        if (!layer->visible) continue;
        for (const ClipPtr& clip : layer->clips) {
            const auto* video = clip->paint ? clip->paint->as<VideoPaint>() : nullptr;
            if (!video || !(clip->volume > 0) || clip->speed != 1.0 || !wanted(clip->start, clip->end())) continue;
            const Duration length = videoAudioLength(*clip, start);
            // A clip that overlaps the range can still be silent when its media ran out before the
            // export's start.
            if (length <= Duration(0)) continue;
            const std::optional<QString> file = store.resolve(video->path);
            if (!file) continue;
            clips.emplace_back(entry(*file, clip->start, start, end, length, clip->trimStart, clip->volume, clip->fadeIn,
                                     clip->fadeOut, clip->length));
        }
    }
    return clips;
}

// Times are not clamped: moved by 10 s, a clip at 7 s starts at -3 s. Since audio tracks keep
// their times, audioClips needs the scene as it was before a shift, or layers and tracks would be
// measured from different origins.
ScenePtr VideoExporter::shift(const ScenePtr& scene, Duration by) {
    if (by == Duration(0)) return scene;
    std::vector<QuadMappingPtr> layers;
    layers.reserve(scene->mappings.size());
    for (const QuadMappingPtr& layer : scene->mappings) {
        std::vector<ClipPtr> clips;
        clips.reserve(layer->clips.size());
        for (const ClipPtr& clip : layer->clips) clips.push_back(clip->copyWith({.start = clip->start - by}));
        std::vector<Keyframe> keyframes;
        keyframes.reserve(layer->keyframes.size());
        for (const Keyframe& keyframe : layer->keyframes) keyframes.push_back(keyframe.copyWith({.time = keyframe.time - by}));
        layers.push_back(layer->copyWith({.clips = std::move(clips), .keyframes = std::move(keyframes)}));
    }
    return scene->copyWith({.mappings = std::move(layers)});
}

}  // namespace brivon
