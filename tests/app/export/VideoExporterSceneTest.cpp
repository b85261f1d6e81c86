/*
 * Checks what the exporter hands over as sound for a stretch of the timeline, and how it moves a
 * whole scene in time. The first two tests copy the default scene with audio tracks or layers of
 * their own and compare what `audioClips` gives with times worked out by hand. The last one calls
 * `shift` and looks at the times of a clip and a keyframe. Scenes are built in memory, and no test
 * creates a media file.
 */
#include "export/VideoExporter.h"
#include "media/MediaStore.h"
#include "model/Scene.h"

#include <gtest/gtest.h>

using namespace brivon;
using namespace std::chrono_literals;
using Map = ui::ChannelValue::Map;

namespace {

// Relative clip paths are resolved under this root: "library/song.wav" is expected back as
// "/media/library/song.wav".
const MediaStore store("/media");

QuadMappingPtr layerWith(std::vector<ClipPtr> clips, bool visible = true) {
    return QuadMapping::make({.id = "l", .paint = NonePaint::instance(), .visible = visible, .clips = std::move(clips),
                              .outputId = "out-1"},
                             QuadMapping::defaultCorners());
}

}  // namespace

TEST(VideoExporterScene, AudioTrackClipsAreTimedFromTheExportStart) {
    const auto clip = [](Duration start, Duration length, double volume = 1) {
        return AudioClip::make({.id = "a", .start = start, .length = length, .path = "library/song.wav",
                                .trimStart = 500ms, .volume = volume, .fadeIn = 100ms, .fadeOut = 200ms});
    };
    const auto track = [](std::vector<AudioClipPtr> clips, double volume = 1, bool muted = false) {
        return AudioTrack::make({.id = "t", .name = "t", .clips = std::move(clips), .muted = muted, .volume = volume});
    };
    const ScenePtr scene = Scene::defaultScene()->copyWith(
        {.audioTracks = std::vector<AudioTrackPtr>{track({clip(0s, 2s), clip(1s, 3s), clip(5s, 10s)}, 0.5),
                                                   track({clip(2s, 2s, 1)}, 1, true)}});
    // The two times are the start and the end of the export, not a start and a length: the clip
    // that begins at 5s is cut to 3000 ms, which ends at 8s.
    const ui::ChannelValue::List clips = VideoExporter::audioClips(*scene, 2s, 8s, store);
    // The first clip ends exactly at the export start and is left out; the muted track too.
    ASSERT_EQ(clips.size(), 2u);
    // The clip runs from 1s to 4s, so 1000 ms of it lie before the export and 2000 ms remain. The
    // 500 ms trim is sent apart from that skip, while the fades and the clip's full 3000 ms go
    // uncut. The volume is the clip's 1 times the track's 0.5.
    EXPECT_EQ(clips[0], (ui::ChannelValue(Map{{"path", "/media/library/song.wav"}, {"startMs", 0}, {"lengthMs", 2000},
                                               {"skipMs", 1000}, {"fileOffsetMs", 500}, {"volume", 0.5},
                                               {"fadeInMs", 100}, {"fadeOutMs", 200}, {"clipLengthMs", 3000}})));
    // Cut at the export's end, so that the sound never outlasts the pictures.
    EXPECT_EQ(clips[1].value("startMs"), ui::ChannelValue(3000));
    EXPECT_EQ(clips[1].value("lengthMs"), ui::ChannelValue(3000));
    EXPECT_EQ(clips[1].value("skipMs"), ui::ChannelValue(0));
    // A product of volumes above 1 is sent as 1.
    const ScenePtr loud = Scene::defaultScene()->copyWith({.audioTracks = std::vector<AudioTrackPtr>{track({clip(0s, 1s, 1)}, 2)}});
    EXPECT_EQ(VideoExporter::audioClips(*loud, 0s, 1s, store).front().value("volume"), ui::ChannelValue(1.0));
}

TEST(VideoExporterScene, OnlyPlainVideoClipsAtNormalSpeedOfShownLayersSound) {
    const auto video = [](Duration start, Duration length, double volume = 1, double speed = 1,
                          std::optional<Duration> media = std::nullopt, QString path = "library/v.mp4") {
        return Clip::make({.id = "c", .start = start, .length = length, .paint = VideoPaint::make(std::move(path)),
                           .trimStart = 1s, .speed = speed, .mediaDuration = media, .volume = volume});
    };
    const ScenePtr scene = Scene::defaultScene()->copyWith(
        {.mappings = std::vector<QuadMappingPtr>{
             layerWith({video(0s, 10s), video(0s, 10s, 0), video(0s, 10s, 1, 2), video(0s, 10s, 1, 1, 4s),
                        video(0s, 10s, 1, 1, std::nullopt, "../escape.mp4")}),
             layerWith({video(0s, 10s)}, false)}});
    // Of the first layer only the first and fourth clips remain: the others have volume 0, speed
    // 2, or a path that leads out of the media folder. The second layer is hidden, so its clip is
    // dropped although it matches the first one kept.
    const ui::ChannelValue::List clips = VideoExporter::audioClips(*scene, 1s, 20s, store);
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0].value("lengthMs"), ui::ChannelValue(9000));
    EXPECT_EQ(clips[0].value("skipMs"), ui::ChannelValue(1000));
    EXPECT_EQ(clips[0].value("fileOffsetMs"), ui::ChannelValue(1000));
    // The media ends 3 s into the clip (4 s long, trimmed by 1 s): so does the sound.
    EXPECT_EQ(clips[1].value("lengthMs"), ui::ChannelValue(2000));
}

TEST(VideoExporterScene, ShiftMovesClipsAndKeyframesOnly) {
    const ClipPtr clip = Clip::make({.id = "c", .start = 3s, .length = 2s, .paint = ColorPaint::make(0xFFFF0000)});
    const QuadMappingPtr layer = layerWith({clip})->withKeyframe(AnimProp::opacity(), 4s, 0.5);
    const ScenePtr scene = Scene::defaultScene()->copyWith({.mappings = std::vector<QuadMappingPtr>{layer}});
    EXPECT_EQ(VideoExporter::shift(scene, 0s), scene);
    const ScenePtr shifted = VideoExporter::shift(scene, 5s);
    // Times may go below zero and are not clamped: 3s less 5s gives -2s, and the keyframe at 4s
    // lands on -1s.
    EXPECT_EQ(shifted->mappings[0]->clips[0]->start, -2s);
    EXPECT_EQ(shifted->mappings[0]->clips[0]->length, 2s);
    EXPECT_EQ(shifted->mappings[0]->keyframes[0].time, -1s);
    EXPECT_EQ(shifted->mappings[0]->id, "l");
}
