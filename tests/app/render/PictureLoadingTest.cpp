// Pictures that load on the image cache's worker threads, as the app leaves the cache: what a
// drawing leaves out while they load, what it shows meanwhile, and how it says so.
#include "RenderTestSupport.h"

#include "HeldPool.h"
#include "TestSupport.h"
#include "model/LibraryPaint.h"
#include "render/OutputRenderer.h"

#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>

using namespace brivon;
using namespace brivon::testing;

namespace {

const std::vector<QPointF> leftHalf{{0, 0}, {0.5, 0}, {0.5, 1}, {0, 1}};
const std::vector<QPointF> rightHalf{{0.5, 0}, {1, 0}, {1, 1}, {0.5, 1}};

class PictureLoading : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(media.isValid());
        context.images().setLoadPool(&loads);
        save(Qt::red, "library/red.png");
        save(Qt::blue, "library/blue.png");
        save(Qt::green, "collections/demo/leaf.png");
    }

    void save(QColor colour, const QString& path) {
        QImage image(64, 36, QImage::Format_RGB32);
        image.fill(colour);
        QDir().mkpath(QFileInfo(media.filePath(path)).path());
        ASSERT_TRUE(image.save(media.filePath(path)));
    }

    // The photo layer on the left showing `photo`, a library image on the right.
    OutputStatePtr stateWith(const QString& photo) {
        const ScenePtr scene = sceneOf(
            {QuadMapping::make({.id = "photo", .paint = ImagePaint::make(photo)}, leftHalf),
             QuadMapping::make({.id = "item", .paint = LibraryPaint::make("demo/leaf", LibraryKind::image)}, rightHalf)},
            Duration(0), QSizeF(320, 180));
        return OutputState::make({.scene = scene});
    }

    QImage draw(const OutputStatePtr& state) {
        QImage image = blankImage(QSize(320, 180));
        QPainter painter(&image);
        renderer.paint(painter, QSizeF(320, 180), state, {});
        return image;
    }

    QTemporaryDir media;
    // The image loads' own threads, which a test may hold.
    QThreadPool loads;
    RenderContext context{[this](const QString& path) -> std::optional<QString> { return media.filePath(path); }};
    OutputRenderer renderer{context};
};

}  // namespace

TEST_F(PictureLoading, ADrawingNamesThePicturesItLeftOutWhileTheyLoadAndKeepsTheLayersPreviousOne) {
    const QString leafFile = media.filePath("collections/demo/leaf.png");
    // Draws the state until it shows every picture: at each drawing a picture shows, or its layer
    // shows what it showed before (`before`) and the drawing names its file.
    const auto drawUntilWhole = [&](const OutputStatePtr& state, QColor photo, const QString& photoFile,
                                    QColor before = Qt::black) {
        EXPECT_TRUE(runUntil([&] {
            const QImage frame = draw(state);
            const std::vector<QString>& loading = renderer.picturesLoading();
            const auto named = [&](const QString& file) { return std::find(loading.begin(), loading.end(), file) != loading.end(); };
            EXPECT_TRUE(pixelIs(frame, 80, 90, named(photoFile) ? before : photo));
            EXPECT_TRUE(pixelIs(frame, 240, 90, named(leafFile) ? QColor(Qt::black) : QColor(Qt::green)));
            return loading.empty();
        }));
    };

    const OutputStatePtr red = stateWith("library/red.png");
    {
        const HeldPool held(loads);
        const QImage frame = draw(red);
        EXPECT_EQ(renderer.picturesLoading(), (std::vector<QString>{media.filePath("library/red.png"), leafFile}));
        EXPECT_TRUE(pixelIs(frame, 80, 90, Qt::black));
        EXPECT_TRUE(pixelIs(frame, 240, 90, Qt::black));
    }
    drawUntilWhole(red, Qt::red, media.filePath("library/red.png"));

    // The layer's next picture, as an image clip that follows another brings it: until it has
    // loaded the layer keeps the red one.
    const OutputStatePtr blue = stateWith("library/blue.png");
    {
        const HeldPool held(loads);
        const QImage frame = draw(blue);
        EXPECT_EQ(renderer.picturesLoading(), std::vector<QString>{media.filePath("library/blue.png")});
        EXPECT_TRUE(pixelIs(frame, 80, 90, Qt::red));
        EXPECT_TRUE(pixelIs(frame, 240, 90, Qt::green));
    }
    drawUntilWhole(blue, Qt::blue, media.filePath("library/blue.png"), Qt::red);

    // A file that cannot be read is not waited for: it shows as missing media, in grey.
    drawUntilWhole(stateWith("library/gone.png"), QColor::fromRgba(0xFF333333), media.filePath("library/gone.png"),
                   Qt::blue);
}

TEST_F(PictureLoading, TheCacheSaysWhenTheFilesItWasAskedForHaveLoadedOrFailed) {
    ImageCache& images = context.images();
    const QStringList files{media.filePath("library/red.png"), media.filePath("library/gone.png"),
                            media.filePath("library/blue.png")};
    QFuture<void> loaded;
    {
        const HeldPool held(loads);
        // One of them asked for before.
        images.get(files[2]);
        loaded = images.whenLoaded(files);
        drainEvents();
        EXPECT_FALSE(loaded.isFinished());
    }
    ASSERT_TRUE(runUntil([&] { return loaded.isFinished(); }));
    EXPECT_EQ(images.get(files[0]).status, ImageCache::Status::ready);
    EXPECT_EQ(images.get(files[1]).status, ImageCache::Status::failed);
    EXPECT_EQ(images.get(files[2]).status, ImageCache::Status::ready);
    // Files known already finish it at once.
    EXPECT_TRUE(images.whenLoaded(files).isFinished());
}
