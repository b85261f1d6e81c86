/*
 * Runs the decoder and the player on small generated clips. The main clip lasts four seconds at 25
 * frames per second and changes colour each second, so the colour at the centre of a picture tells
 * which second it belongs to. Decoder tests pull items one after another, while player tests wait
 * with await and runUntil for work that finishes later. A player is initialised before it is
 * played or sought, and most tests release it at the end.
 */
#include "ClipMaker.h"
#include "RenderTestSupport.h"
#include "TestSupport.h"

#include "render/video/FfmpegVideoPlayer.h"
#include "render/video/VideoDecoder.h"

#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>

using namespace brivon;
using brivon::testing::await;
using brivon::testing::clipColour;
using brivon::testing::makeMedia;
using brivon::testing::runUntil;

namespace {

class VideoPlayback : public ::testing::Test {
protected:
    // Runs once for the whole suite, so the tests share one clip and must not overwrite it. The
    // folder has to exist first, because clip() builds its path from it.
    static void SetUpTestSuite() {
        folder = new QTemporaryDir;
        brivon::testing::ClipWriter::write(clip(), {.seconds = 4, .audio = true});
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    static QString clip() { return folder->filePath("clip.mkv"); }
    // The file is closed and flushed when f goes out of scope, so the content is on disk before
    // the caller opens the returned path.
    static QString file(const QString& name, const QByteArray& content) {
        QFile f(folder->filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return f.fileName();
    }

    // Deleted in the suite's teardown, which removes the clip and all files that the tests added.
    static inline QTemporaryDir* folder = nullptr;
};

// A null image gives an invalid colour, which looksLike rejects; polling before the first picture
// therefore just goes on.
QColor colourOf(const QImage& image) {
    return image.isNull() ? QColor() : QColor(image.pixel(image.width() / 2, image.height() / 2));
}

// Allows each channel to be off by up to 39, as lossy coding and colour conversion shift the
// values a little.
bool looksLike(const QColor& actual, const QColor& expected) {
    return actual.isValid() && std::abs(actual.red() - expected.red()) < 40 && std::abs(actual.green() - expected.green()) < 40 &&
           std::abs(actual.blue() - expected.blue()) < 40;
}

}  // namespace

TEST_F(VideoPlayback, DecoderReadsEveryFrameAndTheSoundInTime) {
    auto decoder = VideoDecoder::open(clip().toStdString(), {.audio = true, .audioRate = 48000, .audioChannels = 2});
    EXPECT_EQ(decoder->width(), 64);
    EXPECT_EQ(decoder->height(), 36);
    EXPECT_NEAR(static_cast<double>(decoder->durationUs()), 4e6, 5e4);
    EXPECT_NEAR(decoder->frameRate(), 25, 0.01);

    int frames = 0;
    std::int64_t lastTime = -1;
    std::size_t samples = 0;
    // RGB32 has the byte order B, G, R, X on little-endian machines, so the decoder can write
    // straight into the image.
    QImage picture(64, 36, QImage::Format_RGB32);
    for (VideoDecoder::Item item = decoder->next(); item != VideoDecoder::Item::end; item = decoder->next()) {
        if (item == VideoDecoder::Item::audioChunk) {
            // The samples of both channels are interleaved, so half the count is the number of
            // sample pairs.
            samples += decoder->audioSamples().size() / 2;
            continue;
        }
        EXPECT_GT(decoder->frameTimeUs(), lastTime);
        lastTime = decoder->frameTimeUs();
        // Picture 60 is at 2.4 seconds and so has the colour of second 2.
        if (frames == 60) {
            decoder->copyFrame(picture.bits(), static_cast<int>(picture.bytesPerLine()));
            EXPECT_TRUE(looksLike(colourOf(picture), clipColour(2)));
        }
        ++frames;
    }
    EXPECT_EQ(frames, 100);
    // The last of 100 pictures, 40 ms apart: 99 × 40,000 µs.
    EXPECT_EQ(lastTime, 3'960'000);
    EXPECT_NEAR(static_cast<double>(samples), 4 * 48000, 4096);

    // Seeking lands on the key frame before the target; every second starts with one.
    decoder->seek(2'500'000);
    // Sound may come before the first picture after a seek, so audio chunks are passed over.
    VideoDecoder::Item item = decoder->next();
    while (item != VideoDecoder::Item::videoFrame) item = decoder->next();
    EXPECT_EQ(decoder->frameTimeUs(), 2'000'000);
}

TEST_F(VideoPlayback, DecoderOpensOnlyPlainMediaFiles) {
    EXPECT_THROW(VideoDecoder::open(folder->filePath("absent.mp4").toStdString(), {}), DecodeError);
    EXPECT_THROW(VideoDecoder::open(file("notes.mp4", "not a video").toStdString(), {}), DecodeError);
    // Playlists and concatenation lists would make the decoder open other files.
    const QString playlist = file("list.mp4", "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\nclip.mkv\n#EXT-X-ENDLIST\n");
    // The listed clip.mkv does exist in this folder, so the refusal cannot come from a missing
    // entry.
    EXPECT_THROW(VideoDecoder::open(playlist.toStdString(), {}), DecodeError);
    const QString concat = file("concat.mp4", "ffconcat version 1.0\nfile 'clip.mkv'\n");
    EXPECT_THROW(VideoDecoder::open(concat.toStdString(), {}), DecodeError);
    // A named pipe would keep the decoder waiting for a writer.
    const QString pipe = folder->filePath("pipe.mp4");
    // Nobody opens the pipe for writing, so a decoder that tried to read it would hang here
    // instead of failing.
    ASSERT_EQ(mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    EXPECT_THROW(VideoDecoder::open(pipe.toStdString(), {}), DecodeError);
}

TEST_F(VideoPlayback, PlayerShowsThePictureOfItsClock) {
    FfmpegVideoPlayer player(clip());
    EXPECT_FALSE(player.value().initialised);
    await(player.initialise());
    const VideoPlayerValue opened = player.value();
    EXPECT_TRUE(opened.initialised);
    EXPECT_EQ(opened.size, QSize(64, 36));
    EXPECT_NEAR(static_cast<double>(opened.durationMs), 4000, 50);
    EXPECT_FALSE(opened.playing);

    EXPECT_TRUE(runUntil([&] { return looksLike(colourOf(player.currentFrame()), clipColour(0)); }));
    player.seekTo(2500);
    // The position is the target right after the call, while the picture follows only once it is
    // decoded.
    EXPECT_EQ(player.currentPosition(), 2500);
    EXPECT_TRUE(runUntil([&] { return looksLike(colourOf(player.currentFrame()), clipColour(2)); }));

    // Without an audio device the sound is dropped, never the video.
    player.setVolume(1);
    // At double speed the 600 ms from 2500 to 3100 pass in about 300 ms.
    player.setSpeed(2);
    player.play();
    EXPECT_TRUE(runUntil([&] { return player.currentPosition().value_or(0) >= 3100; }));
    player.pause();
    // Where it stops depends on how busy the machine is; the picture of that second stays, at
    // most a tenth of a second behind.
    const qint64 paused = *player.currentPosition();
    // A position of 3100 gives second 3. A stop at 4000 also gives 3, where plain division would
    // give a second 4 that the clip does not have.
    const int second = int((paused - 100) / 1000);
    EXPECT_TRUE(runUntil([&] { return looksLike(colourOf(player.currentFrame()), clipColour(second)); }));
    EXPECT_EQ(player.currentPosition(), paused);
    await(player.release());
    EXPECT_FALSE(player.value().initialised);
}

TEST_F(VideoPlayback, TheUpcomingPictureIsTheOneShownNext) {
    FfmpegVideoPlayer player(clip(), FfmpegVideoPlayer::Sound::none);
    await(player.initialise());
    ASSERT_TRUE(runUntil([&] { return !player.currentFrame().isNull() && !player.upcomingFrame().isNull(); }));
    // Copies of a QImage share their cache key, so equal keys mean the very same picture and not
    // just one that looks alike.
    const qint64 shown = player.currentFrame().cacheKey();
    const QImage next = player.upcomingFrame();
    EXPECT_NE(next.cacheKey(), shown);
    // Slow enough that no picture is passed over between two looks.
    player.setSpeed(0.05);
    player.play();
    ASSERT_TRUE(runUntil([&] { return player.currentFrame().cacheKey() != shown; }));
    EXPECT_EQ(player.currentFrame().cacheKey(), next.cacheKey());

    // Pictures decoded before a seek are not the next ones.
    player.pause();
    player.seekToUs(2'500'000);
    // Checked right after the seek, without waiting: the queued pictures must be gone at once.
    EXPECT_TRUE(player.upcomingFrame().isNull());
    EXPECT_TRUE(runUntil([&] { return looksLike(colourOf(player.currentFrame()), clipColour(2)); }));
    await(player.release());
}

TEST_F(VideoPlayback, LoopingPlayerWrapsToTheStart) {
    FfmpegVideoPlayer player(clip());
    await(player.initialise());
    player.setLooping(true);
    // Leaves 200 ms to play before the wrap.
    player.seekTo(3800);
    player.play();
    // A missing position counts as 4000, so it is not mistaken for a wrap.
    EXPECT_TRUE(runUntil([&] { return player.currentPosition().value_or(4000) < 1000; }));
    EXPECT_TRUE(runUntil([&] { return looksLike(colourOf(player.currentFrame()), clipColour(0)); }));
}

// Without looping the end is where it stays: its position is the end, never a next pass's start,
// and the picture is its last one, whatever it had decoded ahead while it looped.
TEST_F(VideoPlayback, APlayerThatDoesNotLoopHoldsItsLastPictureAtItsEnd) {
    struct Case {
        const char* what;
        // Brings an initialised player to its end in one particular way; the checks afterwards are
        // the same for all cases.
        std::function<void(FfmpegVideoPlayer&, qint64 endMs)> reachEnd;
    };
    const Case cases[] = {
        {"told while it had the next pass's start ready",
         [](FfmpegVideoPlayer& player, qint64 endMs) {
             player.setLooping(true);
             // While the clock stands the decoder fills its queue and waits: counted before the seek,
             // no picture of the seek's can be in the count.
             ASSERT_TRUE(runUntil([&] { return player.frameSerial() >= FfmpegVideoPlayer::queuedFrames; }));
             const quint64 sought = player.frameSerial();
             player.seekTo(endMs - 100);
             // Its last pictures and the first ones of the next pass.
             ASSERT_TRUE(runUntil([&] { return player.frameSerial() >= sought + FfmpegVideoPlayer::queuedFrames; }));
             // The queue now reaches into the next pass, and with looping off those pictures must
             // not be shown.
             player.setLooping(false);
             player.play();
         }},
        {"sought to its end", [](FfmpegVideoPlayer& player, qint64 endMs) { player.seekTo(endMs); }},
        {"sought past its end", [](FfmpegVideoPlayer& player, qint64 endMs) { player.seekTo(endMs + 500); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FfmpegVideoPlayer player(clip(), FfmpegVideoPlayer::Sound::none);
        await(player.initialise());
        // The first second's colour is on show before the case starts, so the last second's colour
        // can only come from reaching the end.
        ASSERT_TRUE(runUntil([&] { return looksLike(colourOf(player.currentFrame()), clipColour(0)); }));
        const qint64 endMs = player.value().durationMs;
        c.reachEnd(player, endMs);
        // Both conditions are needed, as the position can already be the target while the seek is
        // still running.
        const auto atEnd = [&] { return !player.seeking() && player.currentPosition() == endMs; };
        EXPECT_TRUE(runUntil([&] { return atEnd() && looksLike(colourOf(player.currentFrame()), clipColour(3)); }));
        EXPECT_EQ(player.currentPosition(), endMs);
        // The value object must agree with currentPosition, also for the seek 500 ms past the end.
        EXPECT_EQ(player.value().positionMs, endMs);
        EXPECT_TRUE(looksLike(colourOf(player.currentFrame()), clipColour(3)));
        await(player.release());
    }
}

TEST_F(VideoPlayback, APlayerOfAFileThatCannotBePlayedFailsToInitialise) {
    // Constructing a player for a missing file succeeds; the error arrives with initialise.
    FfmpegVideoPlayer player(folder->filePath("absent.mkv"));
    EXPECT_THROW(await(player.initialise()), DecodeError);
    EXPECT_FALSE(player.value().initialised);
}

TEST_F(VideoPlayback, AFileWithoutAPictureItCanShowFailsToOpen) {
    const struct {
        const char* name;
        void (*make)(const QString&);
    } cases[] = {{"y411.avi", brivon::testing::makeUnconvertibleVideo}, {"no-frame.avi", brivon::testing::makeFramelessVideo}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make(folder->filePath(c.name));
        FfmpegVideoPlayer player(folder->filePath(c.name));
        EXPECT_THROW(await(player.initialise()), DecodeError);
        EXPECT_FALSE(player.value().initialised);
        // After a failed start there is no position at all, rather than zero, and release must
        // still complete.
        EXPECT_EQ(player.currentPosition(), std::nullopt);
        await(player.release());
    }
}

TEST_F(VideoPlayback, AStreamThatDoesNotTellItsLengthLoopsAtItsEnd) {
    // Red for a second, then blue, in a WebM without a duration.
    const QString live = folder->filePath("live.webm");
    makeMedia(live, {"-f", "lavfi", "-i",
                     "color=c=red:s=64x36:r=25:d=1[a];color=c=blue:s=64x36:r=25:d=1[b];[a][b]concat=n=2[out0]",
                     "-c:v", "libvpx", "-live", "1"});
    FfmpegVideoPlayer player(live);
    await(player.initialise());
    // Zero stands for a length that is not known yet.
    EXPECT_EQ(player.value().durationMs, 0);
    player.setLooping(true);
    player.play();
    qint64 furthest = 0;
    // Each poll also records the position, so furthest covers every moment at which the picture
    // was looked at.
    const auto shows = [&](const QColor& colour) {
        furthest = std::max(furthest, player.currentPosition().value_or(0));
        return looksLike(colourOf(player.currentFrame()), colour);
    };
    // Blue, red and blue again can only follow each other if the stream went back to its start.
    EXPECT_TRUE(runUntil([&] { return shows(Qt::blue); }));
    EXPECT_TRUE(runUntil([&] { return shows(Qt::red); }));
    EXPECT_TRUE(runUntil([&] { return shows(Qt::blue); }));
    // Once the end has been reached, the player knows the length: two colours of one second each.
    EXPECT_NEAR(static_cast<double>(player.value().durationMs), 2000, 50);
    EXPECT_LT(furthest, 2000);
    await(player.release());
}
