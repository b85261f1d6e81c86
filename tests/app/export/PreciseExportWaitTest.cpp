// A Precise export whose video decodes as slowly as the test lets it: every frame of the file is
// the picture of its time however long it took, and a picture that cannot come ends the export as
// failed, told in the dialog, with no file left behind.
#include "ExportDialogFixture.h"

#include "show/EditorClock.h"
#include "show/SharedVideoPool.h"
#include "render/VideoPool.h"

#include <QColor>
#include <QPromise>

#include <algorithm>
#include <stdexcept>

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;

namespace {

// A video of 25 pictures a second, each a flat grey of its own, whose decoding the test lets
// through one picture at a time. A seek starts decoding again two pictures before the one sought
// (where a keyframe would be), and each picture shows as soon as it is decoded: the seek is over
// with the first one, as in a player that shows its decoding.
class GatedPlayer : public VideoPlayer {
public:
    static constexpr qint64 pictureUs = 40'000;
    static constexpr qint64 durationUs = 1'000'000;

    explicit GatedPlayer(bool opens = true) : opens_(opens) {}

    QFuture<void> initialise() override {
        QPromise<void> opening;
        opening.start();
        if (opens_)
            initialised_ = true;
        else
            opening.setException(std::make_exception_ptr(std::runtime_error("arquivo ilegível")));
        opening.finish();
        return opening.future();
    }
    void setLooping(bool) override {}
    void setVolume(double) override {}
    void setSpeed(double) override {}
    void play() override { playing_ = true; }
    void pause() override { playing_ = false; }
    void seekTo(qint64 ms) override { seekToUs(ms * 1000); }
    void seekToUs(qint64 us) override {
        positionUs_ = std::clamp<qint64>(us, 0, durationUs - 1);
        next_ = std::max(numberAt(positionUs_) - 2, 0);
        landed_ = false;
        looks_ = 0;
    }
    std::optional<qint64> currentPosition() override { return positionUs_ / 1000; }
    std::optional<qint64> positionUs() const override { return positionUs_; }
    VideoPlayerValue value() const override {
        return {.initialised = initialised_, .playing = playing_, .volume = 0, .positionMs = positionUs_ / 1000,
                .durationMs = durationUs / 1000, .size = QSize(16, 16)};
    }
    QFuture<void> release() override {
        initialised_ = false;
        return QtFuture::makeReadyFuture();
    }
    QImage currentFrame() override {
        if (shown_ < 0) return {};
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(QColor(greyOf(shown_), greyOf(shown_), greyOf(shown_)));
        return picture;
    }
    quint64 frameSerial() const override { return decoded_; }
    bool seeking() const override { return initialised_ && !landed_; }
    bool showsPictureOfPosition() const override {
        ++looks_;
        return landed_ && shown_ == numberAt(positionUs_);
    }
    quint64 decodeProgress() const override { return decoded_; }

    static int numberAt(qint64 us) { return static_cast<int>(us / pictureUs); }
    static int greyOf(int number) { return 20 + 20 * number; }

    // Pictures are left to decode for the last seek, and the export has looked at what shows since
    // the last change at least twice (a drawn frame between).
    bool waitsLooked() const { return initialised_ && next_ <= numberAt(positionUs_) && looks_ >= 2; }
    void decodeOne() {
        shown_ = next_++;
        landed_ = true;
        ++decoded_;
        looks_ = 0;
    }
    // Decoding gives up: the player is no longer initialised.
    void fail() { initialised_ = false; }

private:
    bool opens_;
    bool initialised_ = false;
    bool playing_ = false;
    qint64 positionUs_ = 0;
    int next_ = 0;
    int shown_ = -1;
    bool landed_ = false;
    quint64 decoded_ = 0;
    mutable int looks_ = 0;
};

// What the editor is given, made before it.
struct GatedEditorParts {
    std::shared_ptr<GatedPlayer> player = std::make_shared<GatedPlayer>();
    // Whether the players the pool opens from now on open.
    bool opens = true;
    std::shared_ptr<VideoPool> pool = std::make_shared<VideoPool>([this](const VideoSource&) -> VideoPlayerPtr {
        return opens ? player : std::make_shared<GatedPlayer>(false);
    });
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
};

// The dialog over an editor whose video pool opens gated players, on a clock the test moves.
class PreciseExportWaitTest : protected GatedEditorParts, public ExportDialogTest {
protected:
    PreciseExportWaitTest()
        : ExportDialogTest({videoPoolProvider.overrideWithValue(pool), editorClockProvider.overrideWithValue(clock)}) {
        // A real file behind the clip, so that the export finds its media readable.
        makeMedia(media.filePath("library/gated.mp4"), {"-f", "lavfi", "-i", "testsrc2=s=64x36:r=25:d=1", "-pix_fmt", "yuv420p"});
        const ClipPtr clip = Clip::make({.id = "v", .length = 300ms, .paint = VideoPaint::make("library/gated.mp4"),
                                         .mediaDuration = 1s});
        container.notifier(sceneProvider).load(Scene::make(
            {.outputs = {OutputDef::make({.id = "out-1", .name = "Main", .resolution = QSizeF(320, 180)})},
             .mappings = std::vector<QuadMappingPtr>{QuadMapping::make(
                 {.id = "l", .paint = ColorPaint::make(0xFF000000), .clips = {clip}, .outputId = "out-1"},
                 std::vector<QPointF>{{0, 0}, {1, 0}, {1, 1}, {0, 1}})}}));
    }

    // Starts a Precise export of the clip's 0.3 s (9 frames at 30 fps) into `name`.
    void startPrecise(const QString& name) {
        open();
        setMode(ExportMode::precise);
        chosen = out.filePath(name);
        dialog->start();
    }

    int framesWritten() const {
        return dialog && dialog->shownProgress() ? static_cast<int>(std::lround(dialog->shownProgress()->fraction * 9)) : 0;
    }

    // Lets the player decode one picture at a time, each once the export has looked at the one
    // before, the clock moving on 10 s first: far past any bound of real time, never long without
    // progress. Returns when the export has ended, or when it waits on the seek of frame `holdAt`.
    void feed(int holdAt = 9) {
        for (;;) {
            ASSERT_TRUE(runUntil([&] { return exportEnded() || player->waitsLooked(); }, 120s));
            if (exportEnded() || framesWritten() >= holdAt) return;
            clock->advance(10s);
            player->decodeOne();
        }
    }

    // The picture number at the centre of every frame of a file.
    static std::vector<int> picturesOf(const QString& file) {
        const QByteArray rgb = decodedRgb(file);
        const qsizetype frameBytes = 320 * 180 * 3;
        std::vector<int> numbers;
        for (qsizetype at = 0; at + frameBytes <= rgb.size(); at += frameBytes)
            numbers.push_back(static_cast<int>(std::lround((static_cast<uchar>(rgb[at + (90 * 320 + 160) * 3]) - 20) / 20.0)));
        return numbers;
    }

    // The video pool follows the output state, as under the editor screen.
    state::Subscription sync = container.listen(sceneSyncProvider, [](bool) {});
};

TEST_F(PreciseExportWaitTest, EveryFrameIsThePictureOfItsTimeHoweverLongItsDecodingIsHeld) {
    startPrecise("held");
    feed();
    ASSERT_TRUE(runUntil([&] { return exportEnded(); }, 120s));
    EXPECT_EQ(dialog->shownProgress()->label, "Completed") << dialog->shownProgress()->error.value_or("").toStdString();
    // Frame i at i/30 s shows picture i·25/30, though earlier pictures of its seek showed first
    // and each wait lasted 10 to 30 s of the clock.
    std::vector<int> expected;
    for (int i = 0; i < 9; ++i) expected.push_back(i * 25 / 30);
    EXPECT_EQ(picturesOf(chosen + ".mp4"), expected);
}

TEST_F(PreciseExportWaitTest, APictureThatCannotComeEndsTheExportAsFailed) {
    enum class Stop { stalls, fails, neverOpens };
    struct Case {
        const char* name;
        Stop stop;
    };
    for (const Case c : {Case{"stalls", Stop::stalls}, Case{"fails", Stop::fails}, Case{"never-opens", Stop::neverOpens}}) {
        SCOPED_TRACE(c.name);
        // Each case from players opened anew.
        opens = c.stop != Stop::neverOpens;
        player = std::make_shared<GatedPlayer>();
        await(pool->recover());
        startPrecise(QString::fromLatin1(c.name));
        if (c.stop != Stop::neverOpens) {
            // Three frames come as they should; the fourth's picture never does.
            feed(3);
            ASSERT_FALSE(exportEnded());
            if (c.stop == Stop::fails)
                player->fail();
            else
                // The decoder made no progress for longer than any slow machine takes.
                clock->advance(31s);
        }
        ASSERT_TRUE(runUntil([&] { return exportEnded(); }, 120s));
        const ExportProgress last = *dialog->shownProgress();
        EXPECT_EQ(last.label, "Failed");
        const QString told = "The video \"library/gated.mp4\" did not give the picture the export needed, so the export "
                             "stopped. Check that the file is still there and plays in the editor, then export again.";
        EXPECT_EQ(last.error.value_or(""), told);
        EXPECT_EQ(child<QLabel>("exportError")->text(), told);
        EXPECT_FALSE(child<QLabel>("exportError")->isHidden());
        EXPECT_EQ(child<QLabel>("exportTitle")->text(), "Export failed");
        shoot(QStringLiteral("export-picture-missing-") + QString::fromLatin1(c.name));
        expectEditorRestored(0s);
        // Nothing is left as if it were a good export: the host removes its partial file.
        const auto leftFiles = [&] { return QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot); };
        EXPECT_TRUE(runUntil([&] { return leftFiles().isEmpty(); })) << leftFiles().join(u' ').toStdString();
        delete dialog.data();
    }
    EXPECT_EQ(analytics->names(), (std::vector<QString>{"export.start", "export.fail", "export.start", "export.fail",
                                                         "export.start", "export.fail"}));
}

}  // namespace
