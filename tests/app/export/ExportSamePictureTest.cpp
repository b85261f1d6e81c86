#include "ExportDialogFixture.h"

#include "show/MasterNotifier.h"
#include "model/AudioClip.h"
#include "model/AudioTrack.h"
#include "model/TextPaint.h"
#include "render/RenderContext.h"
#include "render/TextSurface.h"

#include <QFile>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;

namespace {

constexpr int width = 320;
constexpr int height = 180;
constexpr qsizetype frameBytes = qsizetype(width) * height * 3;

// A third of the output, from the left: 0, 1 or 2.
std::vector<QPointF> third(int i) {
    const double l = i / 3.0;
    const double r = (i + 1) / 3.0;
    return {{l, 0}, {r, 0}, {r, 1}, {l, 1}};
}

// How far two frames of packed RGB lie apart within columns [left, right): the mean and the
// largest difference of a channel.
struct Difference {
    double mean = 0;
    int largest = 0;
};

Difference differenceOf(const char* a, const char* b, int left = 0, int right = width) {
    qint64 sum = 0;
    int largest = 0;
    for (int y = 0; y < height; ++y)
        for (qsizetype i = (qsizetype(y) * width + left) * 3; i < (qsizetype(y) * width + right) * 3; ++i) {
            const int d = std::abs(static_cast<uchar>(a[i]) - static_cast<uchar>(b[i]));
            sum += d;
            largest = std::max(largest, d);
        }
    return {static_cast<double>(sum) / (static_cast<double>(right - left) * height * 3), largest};
}

class ExportSamePicture : public ExportDialogTest {
protected:
    // Two seconds at a master level of 0.9: a white clip fading in and out on the left, a text cut
    // from "ONE" to "TWO" at 1 s in the middle, and on the right an orange layer whose opacity
    // follows a sound that is loud for a quarter second, then silent for one, and so on.
    void loadScene() {
        makeMedia(media.filePath("library/song.wav"), {"-f", "lavfi", "-i", "sine=f=440:d=2"});
        QByteArray frames;
        for (int k = 0; k < 200; ++k) frames.append(QByteArray(5, (k / 25) % 2 == 0 ? char(255) : char(0)));
        trackSignals->give("library/song.wav", std::make_shared<const TrackSignals>(100.0, 0.0, frames));

        const auto text = [](const char* id, const char* words, Duration start) {
            return Clip::make({.id = id, .start = start, .length = 1s, .paint = TextPaint::make({.text = words, .size = 0.5})});
        };
        const std::vector<QuadMappingPtr> layers{
            QuadMapping::make({.id = "fade",
                               .paint = NonePaint::instance(),
                               .clips = {Clip::make({.id = "white",
                                                     .start = 200ms,
                                                     .length = 1400ms,
                                                     .paint = ColorPaint::make(0xFFFFFFFF),
                                                     .fadeIn = 400ms,
                                                     .fadeOut = 400ms})},
                               .outputId = "out-1"},
                              third(0)),
            QuadMapping::make(
                {.id = "text", .paint = NonePaint::instance(), .clips = {text("one", "ONE", 0s), text("two", "TWO", 1s)}, .outputId = "out-1"},
                third(1)),
            QuadMapping::make({.id = "beat",
                               .paint = ColorPaint::make(0xFFFF8000),
                               .outputId = "out-1",
                               .modulations = {Modulation{.id = "beat.level",
                                                          .prop = AnimProp::opacity(),
                                                          .min = 0.2,
                                                          .max = 1,
                                                          .attackMs = 0,
                                                          .releaseMs = 0,
                                                          .track = QStringLiteral("song")}}},
                              third(2))};
        const AudioTrackPtr song = AudioTrack::make(
            {.id = "song", .name = "Song", .clips = {AudioClip::make({.id = "a", .length = 2s, .path = "library/song.wav"})}});
        container.notifier(sceneProvider).load(
            Scene::make({.outputs = {OutputDef::make({.id = "out-1", .name = "Main", .resolution = QSizeF(width, height)})},
                         .mappings = layers,
                         .audioTracks = std::vector<AudioTrackPtr>{song}}));
        container.notifier(masterProvider).set(0.9);
    }

    QByteArray exported(ExportMode mode, const QString& name) {
        const ExportProgress last = exportAs(mode, name);
        EXPECT_EQ(last.label, "Completed") << last.error.value_or("").toStdString();
        delete dialog.data();
        return decodedRgb(out.filePath(name + ".mp4"));
    }
};

}  // namespace

TEST_F(ExportSamePicture, PreciseExportsRepeatAndMatchTheNativeOne) {
    loadScene();
    const QByteArray native = exported(ExportMode::native, "native");
    const QByteArray first = exported(ExportMode::precise, "precise-1");
    const QByteArray second = exported(ExportMode::precise, "precise-2");
    ASSERT_EQ(native.size(), 60 * frameBytes);
    ASSERT_EQ(first.size(), native.size());
    ASSERT_EQ(second.size(), native.size());

    EXPECT_TRUE(first == second) << "two precise exports of one scene differ";
    // The fade and the audio-driven opacity (the outer thirds) as the native export draws them;
    // in the text's third the two text renderers' glyph edges differ, a ghost of the other word
    // or a late cut would not.
    constexpr int textLeft = width / 3;
    constexpr int textRight = 2 * width / 3;
    for (int i = 0; i < 60; ++i) {
        SCOPED_TRACE(i);
        const char* n = native.constData() + i * frameBytes;
        const char* p = first.constData() + i * frameBytes;
        for (const auto& [left, right] : {std::pair{0, textLeft}, std::pair{textRight, width}}) {
            const Difference d = differenceOf(n, p, left, right);
            EXPECT_LE(d.mean, 1.0);
            EXPECT_LE(d.largest, 8);
        }
        EXPECT_LE(differenceOf(n, p, textLeft, textRight).mean, 3.0);
    }
    // At a master level of 0.9 the fully faded-in clip is white, as natively.
    EXPECT_EQ(static_cast<uchar>(first[20 * frameBytes + (90 * width + 50) * 3]), 255);
}

TEST_F(ExportSamePicture, TheFileRunsAtTheExportsFrameRate) {
    loadScene();
    for (const ExportMode mode : {ExportMode::native, ExportMode::precise}) {
        SCOPED_TRACE(exportModeName(mode).toStdString());
        const QString name = QStringLiteral("rate-") + exportModeName(mode);
        EXPECT_EQ(exportAs(mode, name).label, "Completed");
        delete dialog.data();
        const QJsonObject video = probe(out.filePath(name + ".mp4")).stream("video");
        EXPECT_EQ(video.value("avg_frame_rate").toString(), "30/1");
        EXPECT_EQ(video.value("r_frame_rate").toString(), "30/1");
        EXPECT_EQ(video.value("nb_read_frames").toString(), "60");
    }
}

TEST_F(ExportSamePicture, MediaThatCannotBeReadIsAskedAboutWithTheMissingAndLeftOutInEveryMode) {
    // Over a green backdrop: a text file named .png on the left, a video cut after 20 KB on the
    // right, and an image that is gone in the middle.
    QDir().mkpath(media.filePath("library"));
    {
        QFile text(media.filePath("library/text.png"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not a picture\n");
    }
    makeMedia(media.filePath("library/whole.mp4"),
              {"-f", "lavfi", "-i", "testsrc2=s=640x360:r=30:d=2", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    {
        QFile whole(media.filePath("library/whole.mp4"));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        ASSERT_GT(bytes.size(), 20 * 1024);
        QFile cut(media.filePath("library/cut.mp4"));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(bytes.left(20 * 1024));
    }
    const ClipPtr green = Clip::make({.id = "g", .length = 1s, .paint = ColorPaint::make(0xFF00FF00)});
    const ClipPtr video = Clip::make({.id = "v", .length = 1s, .paint = VideoPaint::make("library/cut.mp4"), .mediaDuration = 2s});
    container.notifier(sceneProvider).load(Scene::make(
        {.outputs = {OutputDef::make({.id = "out-1", .name = "Main", .resolution = QSizeF(width, height)})},
         .mappings = std::vector<QuadMappingPtr>{
             QuadMapping::make({.id = "green", .paint = ColorPaint::make(0xFF00FF00), .clips = {green}, .outputId = "out-1"},
                               std::vector<QPointF>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}),
             QuadMapping::make({.id = "text", .paint = ImagePaint::make("library/text.png"), .outputId = "out-1"}, third(0)),
             QuadMapping::make({.id = "gone", .paint = ImagePaint::make("library/gone.png"), .outputId = "out-1"}, third(1)),
             QuadMapping::make({.id = "cut", .paint = NonePaint::instance(), .clips = {video}, .outputId = "out-1"}, third(2))}}));
    // The video pool follows the output state, as under the editor screen.
    const state::Subscription sync = container.listen(sceneSyncProvider, [](bool) {});

    for (const ExportMode mode : {ExportMode::native, ExportMode::precise, ExportMode::fast}) {
        SCOPED_TRACE(exportModeName(mode).toStdString());
        std::vector<QStringList> asked;
        open();
        dialog->setMissingMediaQuestion([&](QWidget*, const QStringList& files) {
            asked.push_back(files);
            return true;
        });
        setMode(mode);
        const QString name = QStringLiteral("unreadable-") + exportModeName(mode);
        chosen = out.filePath(name);
        dialog->start();
        ASSERT_TRUE(runUntil([&] { return exportEnded(); }, 120s));
        EXPECT_EQ(dialog->shownProgress()->label, "Completed") << dialog->shownProgress()->error.value_or("").toStdString();
        EXPECT_EQ(asked, (std::vector<QStringList>{{"library/text.png", "library/gone.png", "library/cut.mp4"}}));
        delete dialog.data();

        // The first frame is the green backdrop in each third: nothing was drawn over it.
        const QByteArray frames = decodedRgb(out.filePath(name + ".mp4"));
        ASSERT_GE(frames.size(), frameBytes);
        for (int i = 0; i < 3; ++i) {
            const qsizetype at = (qsizetype(height / 2) * width + (2 * i + 1) * width / 6) * 3;
            EXPECT_LT(static_cast<uchar>(frames[at]), 30) << "third " << i;
            EXPECT_GT(static_cast<uchar>(frames[at + 1]), 225) << "third " << i;
            EXPECT_LT(static_cast<uchar>(frames[at + 2]), 30) << "third " << i;
        }
    }
}

TEST_F(ExportSamePicture, AMediaFileGoneWhileANativeExportRunsFailsIt) {
    makeMedia(media.filePath("library/photo.png"), {"-f", "lavfi", "-i", "color=c=red:s=64x36", "-frames:v", "1"});
    const ClipPtr clip = Clip::make({.id = "c", .length = 1s, .paint = ImagePaint::make("library/photo.png")});
    container.notifier(sceneProvider).load(Scene::make(
        {.outputs = {OutputDef::make({.id = "out-1", .name = "Main", .resolution = QSizeF(width, height)})},
         .mappings = std::vector<QuadMappingPtr>{QuadMapping::make(
             {.id = "photo", .paint = NonePaint::instance(), .clips = {clip}, .outputId = "out-1"},
             std::vector<QPointF>{{0, 0}, {1, 0}, {1, 1}, {0, 1}})}}));
    // Gone once the export has begun: after it was checked, before the host reads it.
    const state::Subscription remove = container.listen(exportingProvider, [&](bool on) {
        if (on) QFile::remove(media.filePath("library/photo.png"));
    });

    const ExportProgress last = exportAs(ExportMode::native, "gone");
    EXPECT_EQ(last.label, "Failed");
    EXPECT_EQ(last.error, "A media file could not be read.");
    // The dialog shows the failure: its title, and a full red bar without a percentage.
    EXPECT_EQ(child<QLabel>("exportTitle")->text(), "Export failed");
    QProgressBar* bar = child<QProgressBar>("exportProgressBar");
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(bar->property("failed").toBool());
    EXPECT_TRUE(child<QLabel>("exportPercent")->isHidden());
    EXPECT_EQ(child<QLabel>("exportError")->text(), "A media file could not be read.");
    shoot("export-media-gone");
    expectEditorRestored(0s);
    EXPECT_FALSE(QFileInfo::exists(out.filePath("gone.mp4")));
}

TEST(TextOutline, IsTheSameAfterTheInterfaceDrewOtherTextOfItsFont) {
    state::Container container;
    const QString family = container.read(renderContextProvider)->defaultFontFamily();
    const auto outline = [&](const char* words) {
        return TextSurface::outline(QSizeF(1280, 720), *TextPaint::make({.text = words, .size = 0.5}), family);
    };
    const QPainterPath one = outline("ONE");
    const QPainterPath two = outline("TWO");
    // Small hinted labels in the same font, as the interface draws them between two frames.
    for (int size = 8; size < 20; ++size) {
        QImage label(QSize(200, 40), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&label);
        QFont font(family);
        font.setPixelSize(size);
        painter.setFont(font);
        painter.drawText(4, 30, QStringLiteral("Frame 12 of 60 · ONE TWO"));
        painter.end();
        EXPECT_EQ(outline("ONE"), one) << size;
        EXPECT_EQ(outline("TWO"), two) << size;
    }
}
