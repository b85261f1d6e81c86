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
