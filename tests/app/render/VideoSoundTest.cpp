#include "ClipMaker.h"
#include "PlayedLevel.h"
#include "RenderTestSupport.h"
#include "TestSupport.h"

#include "render/video/FfmpegVideoPlayer.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QTemporaryDir>

using namespace brivon;
using brivon::testing::await;
using brivon::testing::playedLevel;

TEST(VideoSound, PlaysThroughTheDefaultOutputAtItsVolume) {
    ASSERT_FALSE(QMediaDevices::defaultAudioOutput().isNull()) << "the test's audio server is not running";
    QTemporaryDir folder;
    brivon::testing::ClipWriter::write(folder.filePath("tone.mkv"), {.seconds = 6, .audio = true});
    FfmpegVideoPlayer player(folder.filePath("tone.mkv"));
    await(player.initialise());
    player.setLooping(true);
    player.setVolume(1);
    player.play();
    // A 440 Hz tone at a quarter of full scale.
    EXPECT_GT(brivon::testing::PlayedSound().loudest(0.08), 0.08);

    player.setVolume(0);
    brivon::testing::runUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_LT(playedLevel(), 0.01);
    await(player.release());
}

// A seek served from the picture decoded ahead for a seam, while the video sounds: the sound queued
// for the output goes on from the in-point without a gap.
TEST(VideoSound, TheSoundGoesOnFromTheInPointOfASeekTheCueServes) {
    ASSERT_FALSE(QMediaDevices::defaultAudioOutput().isNull()) << "the test's audio server is not running";
    QTemporaryDir folder;
    const QString file = folder.filePath("numbered.mkv");
    brivon::testing::ClipWriter::write(file, {.seconds = 3, .fps = 30, .width = 96, .height = 36, .audio = true,
                                              .numbered = true});
    FfmpegVideoPlayer player(file);
    await(player.initialise());
    player.setLooping(false);
    player.setVolume(1);
    player.seekToUs(2'700'000);
    player.play();
    player.cue(500'000);
    ASSERT_TRUE(brivon::testing::runUntil([&] {
        player.currentFrame();
        return player.cued();
    }));
    // Held, so that the sound queued stays there.
    player.pause();
    player.seekToUs(500'000);
    ASSERT_FALSE(player.seeking()) << "served from the cue";
    ASSERT_TRUE(brivon::testing::runUntil([&] {
        const auto sound = player.queuedSound();
        return !sound.empty() && sound.back().second >= 600'000;
    }));
    const auto sound = player.queuedSound();
    EXPECT_LE(sound.front().first, 500'000);
    // The resampler may hold back a few samples between chunks.
    constexpr qint64 slackUs = 2'000;
    for (std::size_t i = 1; i < sound.size(); ++i)
        EXPECT_NEAR(sound[i].first, sound[i - 1].second, slackUs) << "chunk " << i;
    await(player.release());
}
