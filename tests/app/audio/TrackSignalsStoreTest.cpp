/*
 * Follows a media file from decoding by the host, through analysis by the native engine, to the
 * signals kept in a sidecar beside it. Tests ask a `TrackSignalsStore` through `ensure`, which
 * answers with a future: the signals, or null when there are none. Most of them run a whole app
 * with a real host handler; others take away the host, the engine library or the store itself to
 * see how a load ends. The fixture gives each test its own temporary folder, so that decoded files
 * left behind can be seen.
 */
#include "AudioTestSupport.h"
#include "LogCapture.h"
#include "audio/BrivonEngineBindings.h"
#include "audio/TrackSignalsStore.h"

#include <QSignalSpy>

using namespace brivon;
using brivon::testing::AudioEngineHarness;
using brivon::testing::await;
using brivon::testing::LogCapture;
using brivon::testing::makeMedia;

namespace {

// Filters by the store's own message, so unrelated log lines do not count as failures.
QStringList analysisFailures(const LogCapture& log) {
    return log.lines().filter(QStringLiteral("[brivon] análise de áudio falhou"));
}

class TrackSignalsEndToEnd : public ::testing::Test {
protected:
    TrackSignalsEndToEnd() {
        // The raw PCM files go under the system's temporary folder: a private one here, so the
        // test sees what is left behind.
        previousTmp_ = qgetenv("TMPDIR");
        // `dir` already exists by now, under the outer temporary folder, so only what is created
        // later is redirected into it.
        qputenv("TMPDIR", temporary().toUtf8());
        QDir().mkpath(temporary());
        QDir().mkpath(root());
    }
    ~TrackSignalsEndToEnd() override { qputenv("TMPDIR", previousTmp_); }

    QString root() const { return dir.filePath("documents"); }
    QString temporary() const { return dir.filePath("tmp"); }
    QString file(const QString& media) const { return root() + "/" + media; }
    QStringList leftInTemporary() const {
        // Hidden entries count as well, or a leftover whose name begins with a dot would go
        // unnoticed.
        return QDir(temporary()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // Two seconds of silence, then two of a 440 Hz tone at half scale: AAC, stereo, 48 kHz.
    void makeTone(const QString& media) {
        // The commas inside the expression are escaped because a bare comma would end the filter
        // in ffmpeg's syntax. The quiet and loud halves let a test check that levels land at the
        // right time.
        makeMedia(file(media), {"-f", "lavfi", "-i", "aevalsrc=if(gte(t\\,2)\\,0.5*sin(2*PI*440*t)\\,0):s=48000:d=4",
                                "-ac", "2", "-c:a", "aac"});
    }

    QTemporaryDir dir;
    QByteArray previousTmp_;
};

}  // namespace

TEST_F(TrackSignalsEndToEnd, AFileIsDecodedByTheHostAnalysedOnceAndKeptBesideIt) {
    const QString tone = QStringLiteral("library/tone.m4a");
    makeTone(tone);
    AudioEngineHarness app(root());
    const std::shared_ptr<TrackSignalsStore> store = app.container().read(trackSignalsStoreProvider);
    QSignalSpy changes(store.get(), &TrackSignalsStore::changed);

    EXPECT_EQ(store->lookup(tone), nullptr);
    QFuture<TrackSignalsPtr> first = store->ensure(tone);
    // Asked while the first load is still running, so it must join that load: both futures give
    // the same object and `changed` fires once.
    QFuture<TrackSignalsPtr> second = store->ensure(tone);
    EXPECT_FALSE(first.isFinished());
    const TrackSignalsPtr analysed = await(first);
    ASSERT_NE(analysed, nullptr);
    EXPECT_EQ(await(second), analysed);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(store->peek(tone), analysed);
    EXPECT_EQ(store->lookup(tone), analysed);

    // 44100 / 512 frames a second, over the four seconds.
    EXPECT_NEAR(analysed->framesPerSecond(), 44100.0 / 512, 1e-3);
    // About 86.13 frames a second over four seconds makes 344.5; the leeway of three frames allows
    // for a decoded length that is not exact.
    EXPECT_NEAR(static_cast<double>(analysed->frameCount()), 4 * 44100.0 / 512, 3);
    // The times are in milliseconds: 1000 lies in the silence and 3000 in the tone.
    EXPECT_LT(analysed->at(1000).level, 0.02);
    EXPECT_GT(analysed->at(3000).level, 0.2);

    EXPECT_TRUE(QFile::exists(file(tone) + ".signals"));
    EXPECT_TRUE(leftInTemporary().isEmpty()) << leftInTemporary().join(", ").toStdString();

    // A later run reads the sidecar: no host is needed.
    AudioEngineHarness later(root(), false);
    // This app has no waveform handler and could not decode the file, so a result here has to come
    // from the sidecar.
    const TrackSignalsPtr again = await(later.container().read(trackSignalsStoreProvider)->ensure(tone));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->frames(), analysed->frames());
}

TEST_F(TrackSignalsEndToEnd, AnInvalidSidecarIsAnalysedAgainAndReplaced) {
    const QString tone = QStringLiteral("library/tone.m4a");
    makeTone(tone);
    QFile stale(file(tone) + ".signals");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    // The mark differs from a good file's "BRVS" in its last letter, so the store has to check the
    // whole of it before trusting the rest.
    stale.write("BRVX not a signals file");
    stale.close();

    AudioEngineHarness app(root());
    const auto store = app.container().read(trackSignalsStoreProvider);
    // The results keep the order of the request, and a file that does not exist gives null in its
    // place without failing the others.
    const QList<TrackSignalsPtr> results = await(store->ensureAll({tone, QStringLiteral("library/none.wav")}));
    ASSERT_EQ(results.size(), 2);
    ASSERT_NE(results[0], nullptr);
    EXPECT_EQ(results[1], nullptr);
    ASSERT_TRUE(stale.open(QIODevice::ReadOnly));
    EXPECT_TRUE(stale.read(4) == "BRVS");
}

TEST_F(TrackSignalsEndToEnd, FailuresStayFailedForTheRunAndOnlyUnexpectedOnesAreLogged) {
    makeMedia(file("library/silent-video.mp4"), {"-f", "lavfi", "-i", "color=c=red:s=64x36:d=1", "-c:v", "mpeg4"});
    makeTone(QStringLiteral("library/tone.m4a"));
    struct Case {
        const char* what;
        QString path;
        bool host;
        std::optional<QString> engineLibrary;
        bool logged;
    };
    // No sound and no host are ordinary situations and stay out of the log. A path that leaves the
    // media folders or a library that will not open is logged once. All four give the caller the
    // same null.
    const Case cases[] = {
        {"a video without sound", "library/silent-video.mp4", true, std::nullopt, false},
        {"no host handler", "library/tone.m4a", false, std::nullopt, false},
        {"a path outside the media folders", "../outside.wav", true, std::nullopt, true},
        {"an engine library that cannot be opened", "library/tone.m4a", true, QStringLiteral("/nonexistent/libbrivon_engine.so"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray previous = qgetenv(BrivonEngineBindings::libraryVariable);
        // Set before the app is built and kept until the load has ended, as the library may be
        // looked up at any point between.
        if (c.engineLibrary) qputenv(BrivonEngineBindings::libraryVariable, c.engineLibrary->toUtf8());
        LogCapture log;
        AudioEngineHarness app(root(), c.host);
        const auto store = app.container().read(trackSignalsStoreProvider);
        EXPECT_EQ(await(store->ensure(c.path)), nullptr);
        qputenv(BrivonEngineBindings::libraryVariable, previous);
        EXPECT_TRUE(store->hasFailed(c.path));
        EXPECT_EQ(analysisFailures(log).size(), c.logged ? 1 : 0) << analysisFailures(log).join("\n").toStdString();
        // Asked again in the same run: answered at once, without a new load.
        QFuture<TrackSignalsPtr> again = store->ensure(c.path);
        // No events have run since the call, so a finished future means the failure was remembered
        // and not worked out again.
        EXPECT_TRUE(again.isFinished());
        EXPECT_EQ(again.result(), nullptr);
        // A failure must leave no sidecar, or a later run would take it for a result.
        EXPECT_FALSE(QFile::exists(file(c.path) + ".signals"));
        EXPECT_TRUE(leftInTemporary().isEmpty());
    }
}

TEST(TrackSignalsStore, WithoutAMediaStoreALoadFailsWithTheStateError) {
    LogCapture log;
    // Built without any services, so there is no media store to ask. The load still ends in a null
    // result, and the reason appears only in the log.
    TrackSignalsStore store;
    EXPECT_EQ(await(store.ensure(QStringLiteral("library/a.wav"))), nullptr);
    EXPECT_TRUE(store.hasFailed(QStringLiteral("library/a.wav")));
    ASSERT_EQ(analysisFailures(log).size(), 1);
    EXPECT_TRUE(analysisFailures(log)[0].endsWith("MediaStore.init() não foi chamado"));
}

TEST_F(TrackSignalsEndToEnd, ALoadEndsWithNoneWhenTheStoreGoesFirst) {
    const QString tone = QStringLiteral("library/tone.m4a");
    makeTone(tone);
    AudioEngineHarness app(root());
    state::Container& container = app.container();
    // Gone before the load starts, and while the host decodes the file.
    for (const bool hostAsked : {false, true}) {
        SCOPED_TRACE(hostAsked ? "while the host decodes" : "before the load starts");
        // Made by hand, not read from the container, so that the test alone decides when it is
        // destroyed.
        auto store = std::make_unique<TrackSignalsStore>(TrackSignalsStore::Services{
            .messenger = container.read(hostMessengerProvider),
            .mediaStore = [&container] { return container.read(mediaStoreProvider); },
        });
        QFuture<TrackSignalsPtr> load = store->ensure(tone);
        // Running the pending events lets the request reach the host; without them the store goes
        // before its load has begun.
        if (hostAsked) brivon::testing::drainEvents();
        store.reset();
        ASSERT_TRUE(brivon::testing::runUntil([&] { return load.isFinished(); }));
        // Whoever awaits the load must get an ordinary null. A cancelled future holds no result,
        // so reading one from it would not work.
        EXPECT_FALSE(load.isCanceled());
        ASSERT_EQ(load.resultCount(), 1);
        EXPECT_EQ(load.result(), nullptr);
        // Polled instead of checked once, because the host may still be decoding after the store
        // is gone, and its file must be removed then too.
        EXPECT_TRUE(brivon::testing::runUntil([&] { return leftInTemporary().isEmpty(); }));
    }
}
