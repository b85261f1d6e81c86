/*
 * Checks waveform decoding at three levels: the static functions of WaveformPlugin on files, the
 * same work asked for through the method channel of an engine, and WaveformCache, which reads and
 * writes a JSON sidecar next to the media. The fixture's tests write their own media below a
 * temporary documents folder. The cache is given names relative to that folder, while the plugin
 * and the channel take full paths. Answers from the channel and the cache are asynchronous, so the
 * tests pass them through await before looking at them.
 */
#include "AudioTestSupport.h"
#include "audio/WaveformCache.h"
#include "audio/WaveformChannel.h"
#include "uiengine/MethodChannel.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>

#include <cstring>

using namespace brivon;
using brivon::host::WaveformPlugin;
using brivon::testing::AudioEngineHarness;
using brivon::testing::await;
using brivon::testing::makeMedia;
using brivon::testing::writeFloatWav;

namespace {

// gtest builds a new fixture object for each test, so the folder is new each time and no test
// finds media or sidecars left by another.
class Waveforms : public ::testing::Test {
protected:
    // A subfolder of the temporary folder, so outputs such as out.pcm, written directly into dir,
    // lie outside the documents.
    QString root() const { return dir.filePath("documents"); }
    QString file(const QString& media) const { return root() + "/" + media; }

    // The suffix goes after the full media name, extension included: library/kept.wav gets
    // library/kept.wav.peaks.json. The folder is made first because QFile creates none. A failed
    // ASSERT leaves only this helper, not the calling test.
    void writeSidecar(const QString& media, const QByteArray& json) {
        QDir().mkpath(QFileInfo(file(media)).path());
        QFile out(file(media) + ".peaks.json");
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(json);
    }

    QTemporaryDir dir;
};

// One second of silence with four marks, each placed to show a different rule of the bucket
// calculation.
std::vector<float> oneSecondWithMarks() {
    // At 22050 Hz and 1000 buckets a bucket holds 22 samples; the last one also takes the 72 that
    // are left over.
    std::vector<float> samples(22050, 0.0f);
    // Bucket 10 covers samples 220 to 241, so 225 and 226 share it. The weaker mark of opposite
    // sign must not reduce the 0.5.
    samples[22 * 10 + 5] = 0.5f;
    samples[22 * 10 + 6] = -0.25f;
    // Negative and beyond full scale. The expected peak is 1.0, so the magnitude counts and is
    // capped.
    samples[22 * 500 + 3] = -1.3f;
    // 1000 buckets of 22 end at sample 21999, so this mark lies in the remainder. If the remainder
    // were dropped, bucket 999 would stay 0.
    samples[22040] = 0.75f;
    return samples;
}

}  // namespace

TEST_F(Waveforms, PeaksAreTheLargestMagnitudePerBucketAndTheLastBucketTakesTheRest) {
    writeFloatWav(file("library/marks.wav"), 22050, oneSecondWithMarks());
    const auto peaks = WaveformPlugin::peaks(file("library/marks.wav"), 1000);
    ASSERT_TRUE(peaks);
    EXPECT_NEAR(peaks->durationSeconds, 1.0, 1e-3);
    ASSERT_EQ(peaks->peaks.size(), 1000u);
    for (std::size_t i = 0; i < peaks->peaks.size(); ++i) {
        const double expected = i == 10 ? 0.5 : i == 500 ? 1.0 : i == 999 ? 0.75 : 0.0;
        EXPECT_NEAR(peaks->peaks[i], expected, 1e-6) << "bucket " << i;
    }

    writeFloatWav(file("library/silence.wav"), 22050, std::vector<float>(44100, 0.0f));
    // A request for 5 buckets is raised to the minimum of 16. The length is 44100 / 22050 = 2
    // seconds.
    const auto silence = WaveformPlugin::peaks(file("library/silence.wav"), 5);
    ASSERT_TRUE(silence);
    EXPECT_NEAR(silence->durationSeconds, 2.0, 1e-3);
    EXPECT_EQ(silence->peaks, std::vector<double>(16, 0.0));
}

TEST_F(Waveforms, TheBucketCountIsAWholeNumberWithinBounds) {
    struct Case {
        ui::ChannelValue requested;
        int count;
    };
    // Whole numbers are held between 16 and 4000. Null, the text "200" and the floating-point
    // 250.0 are not converted but give the default of 1000.
    const Case cases[] = {{5, 16}, {1000, 1000}, {10000, 4000}, {ui::ChannelValue(), 1000}, {"200", 1000}, {250.0, 1000}};
    for (const Case& c : cases) EXPECT_EQ(WaveformPlugin::peakCount(c.requested), c.count) << c.requested.asDouble().value_or(-1);
}

TEST_F(Waveforms, PcmIsMonoFloatAt44100ReplacingTheOutputFile) {
    makeMedia(file("library/tone.wav"), {"-f", "lavfi", "-i", "sine=frequency=441:sample_rate=44100:duration=1", "-c:a", "pcm_s16le"});
    const QString out = dir.filePath("out.pcm");
    QFile junk(out);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // The junk is 1048576 bytes, longer than the 176400 expected, so a decoder that wrote over the
    // old file without shortening it would fail the size check.
    junk.write(QByteArray(1 << 20, 'x'));
    // Closing flushes the junk now; a later flush could land on top of the decoded samples.
    junk.close();

    EXPECT_EQ(WaveformPlugin::pcm(file("library/tone.wav"), out), 44100);
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // One channel of 4-byte floats for one second; a stereo result would be twice as long.
    ASSERT_EQ(bytes.size(), 44100 * 4);
    std::vector<float> samples(44100);
    std::memcpy(samples.data(), bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // ffmpeg's sine source has amplitude 1/8; 441 Hz repeats every 100 samples.
    const float loudest = *std::max_element(samples.begin(), samples.end());
    EXPECT_NEAR(loudest, 0.125, 0.01);
    // The two samples are exactly one period apart, which holds only if the output really runs at
    // 44100 Hz.
    EXPECT_NEAR(samples[1025], samples[1125], 1e-3);
}

TEST_F(Waveforms, FilesWithoutSoundGiveNothing) {
    makeMedia(file("library/video.mp4"), {"-f", "lavfi", "-i", "color=c=red:s=64x36:d=1", "-c:v", "mpeg4"});
    for (const QString& path : {file("library/video.mp4"), file("library/missing.wav")}) {
        EXPECT_FALSE(WaveformPlugin::pcm(path, dir.filePath("out.pcm")));
        EXPECT_FALSE(WaveformPlugin::peaks(path, 100));
    }
    // Neither failure may leave an output file behind, not even an empty one.
    EXPECT_FALSE(QFile::exists(dir.filePath("out.pcm")));

    // A plugin that goes away stops its running decodes: they give nothing rather than a part.
    makeMedia(file("library/tone.wav"), {"-f", "lavfi", "-i", "sine=frequency=441:sample_rate=44100:duration=1", "-c:a", "pcm_s16le"});
    // Shows that this file decodes when nothing stops it, so the empty results below come from the
    // flag alone.
    ASSERT_TRUE(WaveformPlugin::peaks(file("library/tone.wav"), 100));
    // Set before the calls start, so the outcome does not depend on how fast the decode runs.
    const std::atomic_bool stop{true};
    EXPECT_FALSE(WaveformPlugin::pcm(file("library/tone.wav"), dir.filePath("out.pcm"), stop));
    EXPECT_FALSE(WaveformPlugin::peaks(file("library/tone.wav"), 100, stop));
}

TEST_F(Waveforms, TheChannelAnswersOnlyCallsWithTheirTexts) {
    writeFloatWav(file("library/marks.wav"), 22050, oneSecondWithMarks());
    AudioEngineHarness app(root());
    const ui::MethodChannel channel(waveformChannelName, app.engine().appMessenger());
    using Map = ui::ChannelValue::Map;
    // Four ways to be refused: "out" missing, "out" a number, arguments that are no map, and an
    // unknown method. The caller sees the same exception for each.
    for (const auto& [method, arguments] : std::vector<std::pair<QString, ui::ChannelValue>>{
             {"pcm", Map{{"path", file("library/marks.wav")}}},
             {"pcm", Map{{"path", file("library/marks.wav")}, {"out", 3}}},
             {"peaks", ui::ChannelValue("not a map")},
             {"thumbnail", Map{{"path", file("library/marks.wav")}}}}) {
        SCOPED_TRACE(method.toStdString());
        EXPECT_THROW(await(channel.invokeMethod(method, arguments)), ui::MethodNotImplemented);
    }
    const ui::ChannelValue reply =
        await(channel.invokeMethod("peaks", Map{{"path", file("library/marks.wav")}, {"count", 10000}}));
    // The channel applies the same upper bound as peakCount: 10000 becomes 4000.
    EXPECT_EQ(reply.value("peaks").list().size(), 4000u);
    EXPECT_NEAR(reply.value("duration").asDouble().value_or(0), 1.0, 1e-3);
    // A well-formed call for a file that cannot be decoded is answered with null, unlike the
    // malformed calls above, which throw.
    EXPECT_TRUE(await(channel.invokeMethod("peaks", Map{{"path", file("library/missing.wav")}})).isNull());

    const QString out = dir.filePath("marks.pcm");
    const ui::ChannelValue pcm = await(channel.invokeMethod("pcm", Map{{"path", file("library/marks.wav")}, {"out", out}}));
    EXPECT_EQ(pcm, (ui::ChannelValue(Map{{"sampleRate", 44100}})));
    // The source has 22050 samples, so the size also shows the resampling to 44100.
    EXPECT_EQ(QFileInfo(out).size(), 44100 * 4);
}

TEST_F(Waveforms, TheHostDecodesWhileOtherBackgroundWorkHoldsEverySharedThread) {
    writeFloatWav(file("library/marks.wav"), 22050, oneSecondWithMarks());
    AudioEngineHarness app(root());
    QThreadPool* shared = QThreadPool::globalInstance();
    const int busy = shared->maxThreadCount();
    QSemaphore finish;
    // One blocked task for each thread the global pool may use. A decode queued on that pool would
    // wait behind them and the reply would not come.
    for (int i = 0; i < busy; ++i) shared->start([&finish] { finish.acquire(); });
    // The guard also runs when await throws. It is declared after the semaphore and so runs before
    // it is destroyed; waitForDone is needed because the tasks hold a reference to it.
    const auto release = qScopeGuard([&] {
        finish.release(busy);
        shared->waitForDone();
    });
    const ui::MethodChannel channel(waveformChannelName, app.engine().appMessenger());
    const ui::ChannelValue reply =
        await(channel.invokeMethod("peaks", ui::ChannelValue::Map{{"path", file("library/marks.wav")}}));
    EXPECT_EQ(reply.value("peaks").list().size(), 1000u);
}

TEST_F(Waveforms, TheCacheReadsSidecarsWithoutAskingTheHost) {
    // Only sidecars are written, no media, so the peaks read below can come from nowhere else.
    writeSidecar("library/kept.wav", R"({"duration": 2.5, "peaks": [0, 0.5, 1]})");
    writeSidecar("library/partial.wav", R"({"peaks": [0, 0.5, 1]})");
    AudioEngineHarness app(root(), false);
    const auto cache = app.container().read(waveformCacheProvider);
    const WaveformPtr kept = await(cache->of("library/kept.wav"));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->peaks, (std::vector<double>{0, 0.5, 1}));
    EXPECT_EQ(kept->durationMs, 2500);
    // A sidecar without a duration is not accepted in part: the answer is null.
    EXPECT_EQ(await(cache->of("library/partial.wav")), nullptr);
}

TEST_F(Waveforms, TheCacheAsksTheHostOnceAndKeepsWhatItGetsEvenWhenItCannotBeStored) {
    // 27219 samples at 22050 Hz: 1.23442 s.
    writeFloatWav(file("library/short.wav"), 22050, std::vector<float>(27219, 0.25f));
    // A name so long that nothing can be stored beside it.
    const QString longName = "library/" + QString(250, 'a') + ".wav";
    // The name has 254 characters, which fits the usual limit of 255 bytes for a file name; with
    // the 11 of ".peaks.json" it no longer does.
    writeFloatWav(file(longName), 22050, std::vector<float>(22050, 0.5f));
    AudioEngineHarness app(root());
    const auto cache = app.container().read(waveformCacheProvider);

    QFuture<WaveformPtr> first = cache->of("library/short.wav");
    // Asked before the first answer is awaited, so both requests are open together.
    QFuture<WaveformPtr> second = cache->of("library/short.wav");
    const WaveformPtr waveform = await(first);
    ASSERT_NE(waveform, nullptr);
    // Compares the pointers, not the contents: both callers get the same object.
    EXPECT_EQ(await(second), waveform);
    EXPECT_EQ(waveform->durationMs, 1234);
    EXPECT_EQ(waveform->peaks.size(), 1000u);
    QFile sidecar(file("library/short.wav") + ".peaks.json");
    ASSERT_TRUE(sidecar.open(QIODevice::ReadOnly));
    const WaveformPtr stored = WaveformCache::fromJson(sidecar.readAll());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->durationMs, 1234);
    EXPECT_EQ(stored->peaks, waveform->peaks);
    // The first readAll left the position at the end, so the raw text needs a rewind.
    EXPECT_TRUE(sidecar.seek(0));
    EXPECT_TRUE(sidecar.readAll().startsWith(R"({"duration":1.234,)"));

    // Failing to write the sidecar does not fail the request; the decoded waveform is still handed
    // out.
    const WaveformPtr unstored = await(cache->of(longName));
    ASSERT_NE(unstored, nullptr);
    EXPECT_EQ(unstored->durationMs, 1000);
    EXPECT_FALSE(QFile::exists(file(longName) + ".peaks.json"));
}

TEST_F(Waveforms, ASidecarCutOffByAnEarlierWriteIsReplacedByTheHostsPeaks) {
    writeFloatWav(file("library/cut.wav"), 22050, std::vector<float>(22050, 0.5f));
    // The text ends in the middle of a number, so it is not valid JSON and must count as no
    // sidecar at all.
    writeSidecar("library/cut.wav", R"({"duration":1.0,"peaks":[0.5,0.5,0.)");
    AudioEngineHarness app(root());
    const WaveformPtr waveform = await(app.container().read(waveformCacheProvider)->of("library/cut.wav"));
    ASSERT_NE(waveform, nullptr);
    EXPECT_EQ(waveform->peaks.size(), 1000u);
    QFile sidecar(file("library/cut.wav") + ".peaks.json");
    ASSERT_TRUE(sidecar.open(QIODevice::ReadOnly));
    // Parsing the file again shows that the damaged text was overwritten and not just ignored.
    const WaveformPtr stored = WaveformCache::fromJson(sidecar.readAll());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->peaks, waveform->peaks);
}

TEST(WaveformCache, WithoutAMediaStoreTheRequestFails) {
    // The store getter gives a null pointer. Calling of() inside the expectation covers a throw
    // from the call itself as well as one from its future.
    WaveformCache cache({.mediaStore = [] { return std::shared_ptr<const MediaStore>(); }});
    EXPECT_THROW(await(cache.of("library/a.wav")), MediaStoreNotReady);
}
