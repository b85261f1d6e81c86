/*
 * Reduces a scene to counts and lengths and hands them to the analytics as one event. One pass
 * over the layers gathers the per-layer sums, another over the audio tracks adds up their clips,
 * and the rest are sizes and lengths asked of the scene itself. Apart from `via`, the event
 * carries numbers only.
 */
#include "TrackProjectClosed.h"

#include "Analytics.h"
#include "model/AudioTrack.h"
#include "model/LibraryPaint.h"
#include "model/QuadMapping.h"

namespace brivon {

namespace {

// A missing paint shows no video. A library paint is judged by its libraryKind, because its own
// kind is not one of the two tested before.
bool showsVideo(const PaintSourcePtr& paint) {
    if (!paint) return false;
    if (paint->kind() == PaintKind::video || paint->kind() == PaintKind::assetVideo) return true;
    const auto* library = paint->as<LibraryPaint>();
    return library && library->libraryKind == LibraryKind::video;
}

}  // namespace

void trackProjectClosed(Analytics& analytics, const Scene& scene, std::chrono::milliseconds editing, const QString& via) {
    qint64 clips = 0, keyframes = 0, masks = 0, meshes = 0, texts = 0, videos = 0, audioClips = 0;
    for (const QuadMappingPtr& layer : scene.mappings) {
        clips += static_cast<qint64>(layer->clips.size());
        keyframes += static_cast<qint64>(layer->keyframes.size());
        if (layer->mask) ++masks;
        if (layer->mesh) ++meshes;
        if (layer->paint && layer->paint->kind() == PaintKind::text) ++texts;
        if (showsVideo(layer->paint)) ++videos;
    }
    for (const AudioTrackPtr& track : scene.audioTracks) audioClips += static_cast<qint64>(track->clips.size());
    // The integer division drops the last three digits first: a count of 1234567 becomes 1234 and
    // then 1.234.
    const auto seconds = [](Duration length) { return static_cast<double>(length.count() / 1000) / 1000.0; };
    // The editing time is cut to whole seconds, 1999 ms being sent as 1, while both scene lengths
    // keep their thousandths.
    analytics.track(QStringLiteral("project.close"),
                    {{QStringLiteral("via"), via},
                     {QStringLiteral("timeline_s"), seconds(scene.timelineLength())},
                     {QStringLiteral("content_s"), seconds(scene.contentLength())},
                     {QStringLiteral("editing_s"), static_cast<qint64>(editing.count() / 1000)},
                     {QStringLiteral("layers"), static_cast<qint64>(scene.mappings.size())},
                     {QStringLiteral("groups"), static_cast<qint64>(scene.groups.size())},
                     {QStringLiteral("outputs"), static_cast<qint64>(scene.outputs.size())},
                     {QStringLiteral("clips"), clips},
                     {QStringLiteral("audio_clips"), audioClips},
                     {QStringLiteral("markers"), static_cast<qint64>(scene.markers.size())},
                     {QStringLiteral("keyframes"), keyframes},
                     {QStringLiteral("masks"), masks},
                     {QStringLiteral("meshes"), meshes},
                     {QStringLiteral("texts"), texts},
                     {QStringLiteral("videos"), videos}});
}

}  // namespace brivon
