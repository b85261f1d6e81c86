/*
 * Follows a reference photo from file to screen: decoding by content, sharing one decode per path,
 * mapping a quad of the photo onto a box, and choosing between the still and a live camera frame.
 * The drawing tests use a four-colour image, so the colour at a pixel tells which part of the
 * photo landed there. The last test joins the pieces in a ReferenceLayer, with a temporary media
 * folder and a fake camera put into the container. Loading is asynchronous, so results are awaited
 * or polled.
 */
#include "CanvasTestSupport.h"
#include "TestSupport.h"

#include "editor/reference/LiveReference.h"
#include "editor/reference/QuadOverlayPainter.h"
#include "editor/reference/ReferenceLayer.h"
#include "editor/reference/ReferencePainter.h"
#include "editor/reference/UiImageLoader.h"
#include "media/MediaStoreNotifier.h"
#include "net/CameraLink.h"

#include <libheif/heif.h>

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

using namespace brivon;
using namespace brivon::testing;

namespace {




// Paints onto opaque black, so a translucent photo shows up as a darker colour and an unpainted
// box stays black. `painted`, if given, receives what paint() returned.
QImage drawn(const ReferencePainter& painter, QSize box, bool* painted = nullptr) {
    QImage image(box, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    const bool any = painter.paint(p, QSizeF(box));
    if (painted) *painted = any;
    return image;
}

// A HEIC file written with libheif's HEVC encoder.
bool writeHeic(const QImage& source, const QString& path) {
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    // The && chain stops at the first failure, which leaves the later pointers null for the
    // cleanup below. A libheif without an HEVC encoder fails at this first step, and the function
    // returns false.
    bool ok = heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok &&
              heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code ==
                  heif_error_Ok &&
              heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8).code == heif_error_Ok;
    if (ok) {
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        // Copies row by row because the two buffers may pad their rows differently: QImage aligns
        // each row to 4 bytes, and libheif reports its own stride. Just width × 3 bytes are
        // pixels, 192 for a 64 px row.
        for (int y = 0; y < rgb.height(); ++y) std::memcpy(plane + y * stride, rgb.constScanLine(y), rgb.width() * 3);
        heif_encoder_set_lossy_quality(encoder, 95);
        ok = heif_context_encode_image(context, image, encoder, nullptr, nullptr).code == heif_error_Ok &&
             heif_context_write_to_file(context, path.toUtf8().constData()).code == heif_error_Ok;
    }
    // Reached on success and failure alike, so each object is released only if it was created.
    if (image) heif_image_release(image);
    if (encoder) heif_encoder_release(encoder);
    heif_context_free(context);
    return ok;
}

// A camera link whose frames the test hands in.
class FakeCameraLink : public CameraLink {
public:
    // Connected means that a frame has arrived; before the first deliver() the link counts as
    // disconnected.
    bool connected() const override { return !frame_.isNull(); }
    QImage frame() const override { return frame_; }
    quint64 frameCount() const override { return count_; }
    // Frame and count are updated before the signal, so a listener that reads them straight from
    // changed() sees the new frame.
    void deliver(QImage frame) {
        frame_ = std::move(frame);
        ++count_;
        emit changed();
    }

private:
    QImage frame_;
    quint64 count_ = 0;
};

}  // namespace

TEST(ReferencePhotoDrawing, TheQuadFillsTheBox) {
    const QImage photo = quadrants(100, 100);
    // The unit square stretches the whole photo over the box.
    QImage box = drawn(ReferencePainter(photo, ReferencePhoto{.path = "p", .opacity = 1.0}), QSize(200, 100));
    // The photo has red, green, blue and white quarters, clockwise from the top left. The 200 ×
    // 100 box stretches it to twice its width, and each probe lies 10 px in from a corner.
    EXPECT_TRUE(sameColour(box.pixel(10, 10), red));
    EXPECT_TRUE(sameColour(box.pixel(190, 10), green));
    EXPECT_TRUE(sameColour(box.pixel(190, 90), blue));
    EXPECT_TRUE(sameColour(box.pixel(10, 90), white));
    // A smaller rectangle: only that part of the photo, filling the box.
    const std::array<QPointF, 4> topRight{QPointF(0.5, 0), QPointF(1, 0), QPointF(1, 0.5), QPointF(0.5, 0.5)};
    box = drawn(ReferencePainter(photo, ReferencePhoto{.path = "p", .opacity = 1.0, .quad = topRight}), QSize(200, 100));
    for (const QPoint p : {QPoint(2, 2), QPoint(197, 2), QPoint(100, 50), QPoint(2, 97), QPoint(197, 97)})
        EXPECT_TRUE(sameColour(box.pixel(p), green)) << p.x() << "," << p.y();
    // The photo's opacity over black.
    box = drawn(ReferencePainter(photo, ReferencePhoto{.path = "p", .opacity = 0.5}), QSize(200, 100));
    // White at half opacity over black gives about 128 per channel, 0x80; the tolerance of 4
    // absorbs rounding.
    EXPECT_TRUE(sameColour(box.pixel(10, 90), 0xFF808080, 4));
}

TEST(ReferencePhotoDrawing, ADegenerateQuadDrawsNothing) {
    // The first three corners lie on the line y = 0, so the quad has no usable mapping onto a box.
    const std::array<QPointF, 4> collinear{QPointF(0, 0), QPointF(0.5, 0), QPointF(1, 0), QPointF(0, 1)};
    // Starts as true, so the false expected below has to come from paint().
    bool painted = true;
    const QImage box =
        drawn(ReferencePainter(quadrants(100, 100), ReferencePhoto{.path = "p", .opacity = 1.0, .quad = collinear}), QSize(80, 40), &painted);
    EXPECT_FALSE(painted);
    EXPECT_EQ(box.pixel(40, 20), QColor(Qt::black).rgb());
}

TEST(ReferencePhotoDrawing, TheQuadOverlayNumbersItsCorners) {
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    const std::array<QPointF, 4> quad{QPointF(0.2, 0.2), QPointF(0.8, 0.2), QPointF(0.8, 0.8), QPointF(0.2, 0.8)};
    // The null image leaves the overlay alone on black. The first corner, (0.2, 0.2), falls on
    // pixel (40, 40), and the top edge runs along y = 40 through (100, 40).
    QuadOverlayPainter(QImage(), quad, true, QColor::fromRgba(0xFF42C8F5)).paint(painter, QSizeF(200, 200));
    painter.end();
    EXPECT_TRUE(sameColour(image.pixel(40, 40), white, 8)) << "the corner's white square";
    EXPECT_GT(qBlue(image.pixel(100, 40)), 120) << "the outline";
    const QuadOverlayPainter a(QImage(), quad, true, Qt::red);
    std::array<QPointF, 4> moved = quad;
    moved[2] = QPointF(0.9, 0.9);
    EXPECT_FALSE(QuadOverlayPainter(QImage(), quad, true, Qt::red).shouldRepaint(a));
    // One moved corner is enough for a repaint, and so is a change of the flag alone.
    EXPECT_TRUE(QuadOverlayPainter(QImage(), moved, true, Qt::red).shouldRepaint(a));
    EXPECT_TRUE(QuadOverlayPainter(QImage(), quad, false, Qt::red).shouldRepaint(a));
}

TEST(UiImages, DecodesJpegPngWebpAndHeicByContent) {
    QTemporaryDir dir;
    const QImage source = quadrants(64, 48);
    struct Case {
        const char* format;
        int tolerance;
    };
    // PNG is lossless and has to match exactly, while JPEG and WebP get a tolerance of 24 per
    // channel.
    for (const Case& c : {Case{"png", 0}, Case{"jpg", 24}, Case{"webp", 24}}) {
        // A misleading name: the content decides.
        const QString path = dir.filePath(QStringLiteral("photo-%1.bin").arg(c.format));
        ASSERT_TRUE(QImageWriter(path, c.format).write(source)) << c.format;
        const QImage image = UiImageLoader::readImage(path);
        ASSERT_EQ(image.size(), QSize(64, 48)) << c.format;
        // (50, 10) lies well inside the green quarter, which starts at x = 32 and ends at y = 24,
        // so colours that bleed across the borders in lossy formats do not reach it.
        EXPECT_TRUE(sameColour(image.pixel(50, 10), green, c.tolerance)) << c.format;
    }
    const QString heic = dir.filePath(QStringLiteral("photo.heic"));
    ASSERT_TRUE(writeHeic(source, heic));
    const QImage image = UiImageLoader::readImage(heic);
    ASSERT_EQ(image.size(), QSize(64, 48));
    EXPECT_TRUE(sameColour(image.pixel(10, 10), red, 40));
    EXPECT_TRUE(sameColour(image.pixel(50, 40), blue, 40));
    // A missing file yields a null image and no error that callers would have to handle
    // separately.
    EXPECT_TRUE(UiImageLoader::readImage(dir.filePath("none.png")).isNull());
}

TEST(UiImages, EachFileLoadsOnceAndAFailureStays) {
    QTemporaryDir dir;
    UiImageLoader loader;
    const QString path = dir.filePath("photo.png");
    ASSERT_TRUE(quadrants(100, 100).save(path));
    const QFuture<QImage> first = loader.load(path);
    // Requested before the first result is awaited, so a load still under way has to be shared
    // too.
    const QFuture<QImage> shared = loader.load(path);
    EXPECT_EQ(await(first).size(), QSize(100, 100));
    // Copies of a QImage share one cache key while separately decoded images get different ones,
    // so equal keys prove a single decode.
    EXPECT_EQ(await(shared).cacheKey(), await(first).cacheKey());
    QFile::remove(path);
    EXPECT_FALSE(await(loader.load(path)).isNull()) << "decoded once per run";

    const QString late = dir.filePath("late.png");
    EXPECT_TRUE(await(loader.load(late)).isNull());
    // The file is valid now, but the loader keeps the null result for this path and does not look
    // again.
    ASSERT_TRUE(quadrants(100, 100).save(late));
    EXPECT_TRUE(await(loader.load(late)).isNull()) << "a failed load stays failed";
}

TEST(ReferenceLayerTest, DrawsTheStillTheLiveFrameOrNothing) {
    QTemporaryDir root;
    // The folder has to exist first, as QImage::save() does not create directories.
    QDir(root.path()).mkpath("library");
    ASSERT_TRUE(quadrants(100, 100).save(root.filePath("library/photo.png")));
    const auto store = std::make_shared<const MediaStore>(root.path());
    auto camera = std::make_shared<FakeCameraLink>();
    // The overrides point the layer at the temporary media folder and at the fake camera, so the
    // test decides when a frame arrives.
    state::Container container({mediaStoreProvider.overrideWith([store] { return std::make_unique<MediaStoreNotifier>(store); }),
                                cameraLinkProvider.overrideWithValue(camera)});
    ReferenceLayer layer(container);
    int changes = 0;
    QObject::connect(&layer, &ReferenceLayer::changed, [&] { ++changes; });

    layer.setPhoto(ReferencePhoto{.path = "library/photo.png", .opacity = 1.0});
    // The photo is decoded in the background, so there is no painter until the load is done.
    ASSERT_TRUE(runUntil([&] { return layer.painter().has_value(); }));
    EXPECT_GE(changes, 1);
    QImage box(100, 100, QImage::Format_ARGB32_Premultiplied);
    box.fill(Qt::black);
    {
        QPainter painter(&box);
        EXPECT_TRUE(layer.paint(painter, QSizeF(100, 100)));
    }
    EXPECT_TRUE(sameColour(box.pixel(10, 10), red));

    // Live with no frame yet: still the photo. A frame then replaces it, through the same quad.
    container.notifier(liveReferenceProvider).set(true);
    // Live mode is on but the fake has delivered nothing, so the still remains as the fallback.
    EXPECT_TRUE(sameColour(drawn(*layer.painter(), QSize(100, 100)).pixel(10, 10), red));
    QImage frame(50, 50, QImage::Format_RGB32);
    frame.fill(QColor::fromRgba(blue));
    const int before = changes;
    camera->deliver(frame);
    // Checked without waiting: the camera's signal has to reach the layer's own changed() during
    // deliver().
    EXPECT_GT(changes, before);
    EXPECT_TRUE(sameColour(drawn(*layer.painter(), QSize(100, 100)).pixel(10, 10), blue));
    // The fake still holds its frame, so live mode goes off to leave the photo as the only source
    // for the cases below.
    container.notifier(liveReferenceProvider).set(false);

    // A path that leaves the media root, or a missing file, draws nothing and fails nothing.
    for (const char* path : {"../outside.png", "library/missing.png"}) {
        layer.setPhoto(ReferencePhoto{.path = path});
        // Pending events are handled first, because a photo that is still loading has no painter
        // either and would pass the check too early.
        drainEvents();
        EXPECT_FALSE(layer.painter().has_value()) << path;
    }
    // Without a photo nothing is drawn either.
    layer.setPhoto(std::nullopt);
    EXPECT_FALSE(layer.painter().has_value());
}
