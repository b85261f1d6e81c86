#include "ClipMaker.h"
#include "RenderTestSupport.h"
#include "TestSupport.h"

#include "render/video/FfmpegVideoPlayer.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>

using namespace brivon;
using brivon::testing::await;

namespace {

// RMS of what the default output (the test server's null sink) plays over half a second.
double playedLevel() {
    QProcess recorder;
    recorder.start("parec", {"-d", "test_out.monitor", "--raw", "--format=s16le", "--channels=1", "--rate=48000"});
    if (!recorder.waitForStarted()) return -1;
    QByteArray data;
    brivon::testing::runUntil(
        [&] {
            data += recorder.readAllStandardOutput();
            return data.size() >= 48000;
        },
        std::chrono::seconds(5));
    recorder.kill();
    recorder.waitForFinished();
    const auto* samples = reinterpret_cast<const qint16*>(data.constData());
    const qsizetype count = data.size() / 2;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return count > 0 ? std::sqrt(sum / static_cast<double>(count)) / 32768 : -1;
}

}  // namespace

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
    EXPECT_GT(playedLevel(), 0.08);

    player.setVolume(0);
    brivon::testing::runUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_LT(playedLevel(), 0.01);
    await(player.release());
}
