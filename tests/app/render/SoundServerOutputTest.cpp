// Video sound and timeline audio while the sound server goes away, comes back or stops answering.
#include "ClipMaker.h"
#include "HeardCuts.h"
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

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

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

// Time codes on one channel each, as the sink's monitor hears them: the timeline's on the left, the
// video's on the right. A sample's value tells its media time (0.05 + 0.9 · t / length); silence
// reads as none.
struct CodedMedia {
    static constexpr double videoSeconds = 8;
    // Longer than the test may run (its ctest timeout): the show's place never passes its end.
    static constexpr double timelineSeconds = 1200;
    QTemporaryDir folder;
    QString video = folder.filePath(QStringLiteral("coded.mkv"));
    QString sound = folder.filePath(QStringLiteral("coded.wav"));

    static QString code(double seconds) { return QStringLiteral("0.05+0.9*t/%1").arg(seconds); }
    CodedMedia() {
        makeMedia(video, {"-f", "lavfi", "-i", QStringLiteral("testsrc=size=64x36:rate=25:duration=%1").arg(videoSeconds),
                          "-f", "lavfi", "-i",
                          QStringLiteral("aevalsrc=exprs=0|%1:s=48000:d=%2").arg(code(videoSeconds)).arg(videoSeconds),
                          "-c:v", "mpeg4", "-c:a", "pcm_s16le"});
        // A ramp needs few samples: the player makes 48 kHz of it.
        makeMedia(sound, {"-f", "lavfi", "-i",
                          QStringLiteral("aevalsrc=exprs=%1|0:s=1000:d=%2").arg(code(timelineSeconds)).arg(timelineSeconds),
                          "-c:a", "pcm_s16le"});
    }
    static std::optional<double> timeOf(qint16 sample, double seconds) {
        const double value = sample / 32768.0;
        if (value < 0.03) return std::nullopt;
        return (value - 0.05) / 0.9 * seconds;
    }
};

// The places of the media the sink's monitor plays, read as it plays them, while its server runs.
class HeardPlaces {
public:
    HeardPlaces() {
        recorder_.start("parec", {"-d", "test_out.monitor", "--raw", "--format=s16le", "--channels=2", "--rate=48000",
                                  "--latency-msec=20"});
        recorder_.waitForStarted();
    }
    ~HeardPlaces() {
        recorder_.kill();
        recorder_.waitForFinished();
    }
    HeardPlaces(const HeardPlaces&) = delete;
    HeardPlaces& operator=(const HeardPlaces&) = delete;

    // Each channel's media time in the last frame recorded; none where it is silent.
    std::pair<std::optional<double>, std::optional<double>> latest() {
        data_ += recorder_.readAllStandardOutput();
        const qsizetype frames = data_.size() / 4;
        if (frames == 0) return {};
        const auto* samples = reinterpret_cast<const qint16*>(data_.constData()) + (frames - 1) * 2;
        const std::pair places{CodedMedia::timeOf(samples[0], CodedMedia::timelineSeconds),
                               CodedMedia::timeOf(samples[1], CodedMedia::videoSeconds)};
        data_.remove(0, (frames - 1) * 4);
        return places;
    }

    // Each channel's first sound since the recording began: its media time and when it was heard.
    struct Heard {
        double place = 0;
        std::chrono::steady_clock::time_point at;
    };
    std::pair<std::optional<Heard>, std::optional<Heard>> first() {
        const QByteArray more = recorder_.readAllStandardOutput();
        const auto now = std::chrono::steady_clock::now();
        const qsizetype frames = more.size() / 4;
        const auto* samples = reinterpret_cast<const qint16*>(more.constData());
        for (qsizetype i = 0; i < frames; ++i) {
            // The last frame read was heard about now; each before it 1/48000 s earlier.
            const auto at = now - std::chrono::microseconds((frames - 1 - i) * 1'000'000 / 48000);
            if (!firstTimeline_)
                if (const auto t = CodedMedia::timeOf(samples[2 * i], CodedMedia::timelineSeconds)) firstTimeline_ = Heard{*t, at};
            if (!firstVideo_)
                if (const auto t = CodedMedia::timeOf(samples[2 * i + 1], CodedMedia::videoSeconds)) firstVideo_ = Heard{*t, at};
        }
        return {firstTimeline_, firstVideo_};
    }

private:
    QProcess recorder_;
    QByteArray data_;
    std::optional<Heard> firstTimeline_;
    std::optional<Heard> firstVideo_;
};

// The show's place: where media started at `startUs` is after the time since, by the wall clock.
struct ShowPlace {
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    double at(double startSeconds, double loopSeconds = 0,
              std::chrono::steady_clock::time_point when = std::chrono::steady_clock::now()) const {
        const double place = startSeconds + std::chrono::duration<double>(when - started).count();
        return loopSeconds > 0 ? std::fmod(place, loopSeconds) : place;
    }
};

// How far heard sound may lag the show's place: what the output holds ahead and the recorder's
// own delay, well below the time the server stays away.
constexpr double heardLagSeconds = 1.0;
constexpr std::chrono::milliseconds serverAway{2000};

// Heard within the lag behind the show's place (and never ahead of it), a loop's wrap counted.
bool inStep(std::optional<double> heard, double show, double loopSeconds = 0) {
    if (!heard) return false;
    double lag = show - *heard;
    if (loopSeconds > 0 && lag < -loopSeconds / 2) lag += loopSeconds;
    return lag > -0.1 && lag < heardLagSeconds;
}

// Killed and started again on the same socket, several times: each time, once the server is ready,
// both players make their streams again without being touched, and the sink plays each from the
// show's place (not from where it was at the kill): however long the server took to start.
TEST(SoundServerReturn, VideoSoundAndTimelineAudioComeBackWithTheServerFromTheShowsPlace) {
    const CodedMedia media;
    const auto output = std::make_shared<SoundOutput>(std::chrono::milliseconds(100));
    FfmpegVideoPlayer video(media.video, FfmpegVideoPlayer::Sound::played, output);
    await(video.initialise());
    FfmpegAudioPlayer timeline(output);
    await(timeline.load(media.sound));
    video.setLooping(true);
    video.setVolume(1);
    const ShowPlace show;
    video.play();
    timeline.play();
    // Made anew with the server: it ends with it.
    auto monitor = std::make_unique<HeardPlaces>();
    const auto bothInStep = [&] {
        const auto [timelineHeard, videoHeard] = monitor->latest();
        return inStep(timelineHeard, show.at(0)) && inStep(videoHeard, show.at(0, CodedMedia::videoSeconds), CodedMedia::videoSeconds);
    };
    ASSERT_TRUE(runUntil(bothInStep)) << playbackStreamsOfThisProcess().join("\n\n").toStdString();

    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(TestSoundServer::kill());
        // Away long enough that sound from where it was at the kill would be heard late.
        runUntil([] { return false; }, serverAway);
        ASSERT_TRUE(TestSoundServer::startAgain());
        monitor = std::make_unique<HeardPlaces>();
        // From the server's readiness, as long as a hang takes: each player's first sound is judged,
        // once, against the show's place when it was heard.
        std::pair<std::optional<HeardPlaces::Heard>, std::optional<HeardPlaces::Heard>> first;
        ASSERT_TRUE(runUntil([&] { return (first = monitor->first()).first && first.second; }))
            << "round " << round << ": " << playbackStreamsOfThisProcess().join("\n\n").toStdString();
        const auto [timelineHeard, videoHeard] = first;
        EXPECT_TRUE(inStep(timelineHeard->place, show.at(0, 0, timelineHeard->at)))
            << "round " << round << ": the timeline's first sound at " << timelineHeard->place << " s, the show at "
            << show.at(0, 0, timelineHeard->at) << " s";
        EXPECT_TRUE(inStep(videoHeard->place, show.at(0, CodedMedia::videoSeconds, videoHeard->at), CodedMedia::videoSeconds))
            << "round " << round << ": the video's first sound at " << videoHeard->place << " s, the show at "
            << show.at(0, CodedMedia::videoSeconds, videoHeard->at) << " s";
    }
    await(video.release());
    await(timeline.dispose());
}

// While a video plays, the server stops (as a busy machine or a stalled device stops it) for
// 300 ms, three times. Each stall runs the output dry; within a second of it the sound is back where
// it stood against the clock before the first (within the output's slack of 40 ms), and nothing
// is heard twice. Where the sound stands against the clock is read from the sink's monitor: its
// samples come at the sink's steady rate, so a sample's media time less its place in the recording
// stays the same for as long as the sound is in step. Silence outside the stalls (a busy machine's
// underruns) is allowed a second of its own.
TEST(SoundServerStall, TheSoundIsBackInStepWithinASecondOfEachStall) {
    constexpr double playedSeconds = 16;
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("coded.mkv"));
    makeMedia(file, {"-f", "lavfi", "-i", QStringLiteral("testsrc=size=64x36:rate=25:duration=%1").arg(playedSeconds), "-f",
                     "lavfi", "-i", timeCode(playedSeconds, 0, playedSeconds), "-c:v", "mpeg4", "-c:a", "pcm_s16le"});
    const auto output = std::make_shared<SoundOutput>();
    FfmpegVideoPlayer player(file, FfmpegVideoPlayer::Sound::played, output);
    await(player.initialise());
    player.setVolume(1);
    ASSERT_TRUE(runUntil([&] { return !player.queuedSound().empty(); }));
    PlayedSound monitor;
    ASSERT_TRUE(monitor.ready());
    player.play();
    const auto clockSeconds = [&] { return double(player.positionUs().value_or(0)) / 1e6; };

    constexpr std::chrono::milliseconds stall{300};
    const std::vector<double> stallsAt{2.0, 5.5, 9.0};
    // The clock's place as each stall began and ended.
    std::vector<std::pair<double, double>> stalls;
    auto thaw = qScopeGuard([] { TestSoundServer::thaw(); });
    for (const double at : stallsAt) {
        ASSERT_TRUE(monitor.recordWhileWaiting([&] { return clockSeconds() >= at; }));
        const double frozenAt = clockSeconds();
        ASSERT_TRUE(TestSoundServer::freeze());
        // The stall's length is what the test makes, not a wait for something.
        std::this_thread::sleep_for(stall);
        TestSoundServer::thaw();
        stalls.emplace_back(frozenAt, clockSeconds());
    }
    thaw.dismiss();
    const double lastJudged = stalls.back().second + 2.5;
    const std::vector<qint16> heard = monitor.recordedUntil([&](qint16 sample) {
        const std::optional<double> t = timeOfSample(sample, playedSeconds);
        return t && *t >= lastJudged;
    });
    await(player.release());

    // Each heard sample's media time less its place in the recording, in ms, by its index.
    std::vector<std::pair<std::size_t, double>> places;
    std::vector<double> before;
    double previous = -1;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        const std::optional<double> t = timeOfSample(heard[i], playedSeconds);
        if (!t) continue;
        EXPECT_GE(*t, previous - 0.001) << "heard twice: " << *t << " s after " << previous << " s";
        if (*t < previous - 0.001) break;
        previous = *t;
        const double place = (*t - double(i) / monitorRate) * 1000;
        places.emplace_back(i, place);
        if (*t >= 0.5 && *t < stalls.front().first - 0.1) before.push_back(place);
    }
    ASSERT_GT(before.size(), std::size_t(monitorRate / 2)) << "too little sound before the first stall";
    std::nth_element(before.begin(), before.begin() + std::ptrdiff_t(before.size() / 2), before.end());
    const double inStep = before[before.size() / 2];

    std::size_t judgedInAll = 0;
    for (std::size_t k = 0; k < stalls.size(); ++k) {
        // From a second after the stall until the next one.
        const double from = stalls[k].second + 1.0;
        const double until = k + 1 < stalls.size() ? stalls[k + 1].first : lastJudged;
        std::size_t judged = 0;
        double worst = 0;
        std::size_t lastSilent = 0;
        std::size_t next = 0;
        for (const auto& [index, place] : places) {
            // Silence since the last sound heard: the stream ran dry there.
            if (index > next) lastSilent = index;
            next = index + 1;
            const double t = place / 1000 + double(index) / monitorRate;
            if (t < from || t >= until || index < lastSilent + monitorRate) continue;
            ++judged;
            if (std::abs(place - inStep) > std::abs(worst)) worst = place - inStep;
        }
        std::cout << "stall " << k + 1 << " (" << stalls[k].first << " s to " << stalls[k].second << " s): " << judged
                  << " samples judged, farthest " << worst << " ms from where the sound stood before\n";
        judgedInAll += judged;
        EXPECT_LE(std::abs(worst), 40) << "stall " << k + 1 << ": the sound stays away from the clock";
    }
    // A busy machine's underruns may leave a stall little to judge, never all of them.
    EXPECT_GT(judgedInAll, std::size_t(monitorRate)) << "too little sound judged";
    std::cout << "underruns " << output->underruns() << ", starved fills " << output->starvedFills() << "\n";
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
