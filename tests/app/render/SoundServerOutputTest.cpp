// Video sound and timeline audio while the sound server goes away, comes back or stops answering.
#include "ClipMaker.h"
#include "MakeMedia.h"
#include "PlayedLevel.h"
#include "TestSoundServer.h"
#include "TestSupport.h"

#include "audio/FfmpegAudioPlayer.h"
#include "audio/SoundOutput.h"
#include "render/video/FfmpegVideoPlayer.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace brivon::testing {
namespace {

QStringList playbackStreamsOfThisProcess() {
    return serverEntriesOfThisProcess(QStringLiteral("sink-inputs"));
}

// RMS of what one playback stream (a server entry) plays over a quarter of a second; -1 when
// nothing could be recorded.
double streamLevel(const QString& entry) {
    static const QRegularExpression number(QStringLiteral("^Sink Input #(\\d+)"));
    const QRegularExpressionMatch match = number.match(entry.trimmed());
    if (!match.hasMatch()) return -1;
    QProcess recorder;
    recorder.start("parec", {"--monitor-stream=" + match.captured(1), "--raw", "--format=s16le", "--channels=1", "--rate=48000"});
    if (!recorder.waitForStarted()) return -1;
    QByteArray data;
    runUntil([&] {
        data += recorder.readAllStandardOutput();
        return data.size() >= 24000 || recorder.state() == QProcess::NotRunning;
    });
    recorder.kill();
    recorder.waitForFinished();
    const auto* samples = reinterpret_cast<const qint16*>(data.constData());
    const qsizetype count = data.size() / 2;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i) sum += double(samples[i]) * samples[i];
    return count > 0 ? std::sqrt(sum / double(count)) / 32768 : -1;
}

// Both players' streams are at the server and each carries its sound.
bool bothSound() {
    const QStringList streams = playbackStreamsOfThisProcess();
    return streams.size() == 2 && std::all_of(streams.begin(), streams.end(), [](const QString& entry) { return streamLevel(entry) > 0.03; });
}

struct Media {
    QTemporaryDir folder;
    QString video = folder.filePath(QStringLiteral("tone.mkv"));
    QString sound = folder.filePath(QStringLiteral("sine.wav"));
    Media() {
        ClipWriter::write(video, {.seconds = 6, .audio = true});
        makeMedia(sound, {"-f", "lavfi", "-i", "sine=frequency=660:duration=60", "-c:a", "pcm_s16le"});
    }
};

// Killed and started again on the same socket, several times: each time both players make their
// streams again and are heard, without being touched.
TEST(SoundServerReturn, VideoSoundAndTimelineAudioComeBackWithTheServer) {
    const Media media;
    const auto output = std::make_shared<SoundOutput>(std::chrono::milliseconds(100));
    FfmpegVideoPlayer video(media.video, FfmpegVideoPlayer::Sound::played, output);
    await(video.initialise());
    video.setLooping(true);
    video.setVolume(1);
    video.play();
    FfmpegAudioPlayer timeline(output);
    await(timeline.load(media.sound));
    timeline.play();
    ASSERT_TRUE(runUntil(bothSound)) << playbackStreamsOfThisProcess().join("\n\n").toStdString();

    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(TestSoundServer::kill());
        ASSERT_TRUE(TestSoundServer::startAgain());
        EXPECT_TRUE(runUntil(bothSound)) << "round " << round << ": "
                                          << playbackStreamsOfThisProcess().join("\n\n").toStdString();
        EXPECT_GT(PlayedSound().loudest(0.08), 0.08) << "round " << round;
    }
    await(video.release());
    await(timeline.dispose());
}

// Starting, seeking, pausing and ending sound never waits for a server that does not answer (a
// wait in the server's client library lasts 30 s); once it answers again the sound plays.
// Thaws the frozen server if the steps made meanwhile have not ended within a hang's bound, below
// libpulse's own 30 s: steps that end while it is still frozen waited for nothing of it.
class ThawIfStuck {
public:
    ThawIfStuck()
        : watch_([this] {
              std::unique_lock locked(lock_);
              if (!over_.wait_for(locked, stuckBound, [this] { return done_; })) {
                  thawed_ = true;
                  TestSoundServer::thaw();
              }
          }) {}
    ~ThawIfStuck() {
        {
            const std::lock_guard locked(lock_);
            done_ = true;
        }
        over_.notify_all();
        watch_.join();
    }
    ThawIfStuck(const ThawIfStuck&) = delete;
    ThawIfStuck& operator=(const ThawIfStuck&) = delete;

    bool thawed() {
        const std::lock_guard locked(lock_);
        return thawed_;
    }

private:
    static constexpr std::chrono::seconds stuckBound{20};
    std::mutex lock_;
    std::condition_variable over_;
    bool done_ = false;
    bool thawed_ = false;
    std::thread watch_;
};

TEST(SoundServerFrozen, PlayingNeverWaitsForAFrozenServer) {
    const Media media;
    const auto output = std::make_shared<SoundOutput>(std::chrono::milliseconds(100));
    auto video = std::make_unique<FfmpegVideoPlayer>(media.video, FfmpegVideoPlayer::Sound::played, output);
    await(video->initialise());
    video->setLooping(true);
    video->setVolume(1);
    auto timeline = std::make_unique<FfmpegAudioPlayer>(output);
    await(timeline->load(media.sound));
    ASSERT_TRUE(runUntil([] { return playbackStreamsOfThisProcess().size() == 1; }));

    ASSERT_TRUE(TestSoundServer::freeze());
    auto thaw = qScopeGuard([] { TestSoundServer::thaw(); });
    {
        ThawIfStuck stuck;
        for (int i = 0; i < 3; ++i) {
            video->play();
            timeline->play();
            video->seekToUs(1'000'000);
            timeline->seekTo(2'000);
            runUntil([] { return false; }, std::chrono::milliseconds(50));
            video->pause();
            timeline->pause();
            video->setVolume(0);
            video->setVolume(1);
        }
        video->play();
        timeline->play();
        EXPECT_FALSE(stuck.thawed()) << "a step waited for the frozen server";
    }

    thaw.dismiss();
    TestSoundServer::thaw();
    EXPECT_TRUE(runUntil(bothSound)) << playbackStreamsOfThisProcess().join("\n\n").toStdString();
    TestSoundServer::freeze();
    {
        ThawIfStuck stuck;
        video.reset();
        timeline.reset();
        EXPECT_FALSE(stuck.thawed()) << "ending the sound waited for the frozen server";
    }
    TestSoundServer::thaw();
}

}  // namespace
}  // namespace brivon::testing
