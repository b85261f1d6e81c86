/*
 * Checks surface detection both with an answering host and without one. A photo is saved to a
 * temporary folder and its path goes over the engine's method channel; where the host gives no
 * usable answer, the quad is estimated from the bright pixels of a reduced picture. Two tests call
 * the estimate's own steps directly, to check its threshold and the photo's orientation. Expected
 * corners are pixel positions divided by the picture size, so the far edge of a full picture is
 * 319 / 320 and not 1.
 */
#include "HostSide.h"
#include "ReferenceTestSupport.h"

#include "EditorTestSupport.h"
#include "media/FileOps.h"
#include "platform/SurfaceDetector.h"
#include "uiengine/UiEngine.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTemporaryDir>

#include <limits>

using namespace brivon;
using namespace brivon::testing;
using ui::ChannelValue;
using ui::MethodReply;

namespace {

class SurfaceDetection : public ::testing::Test {
protected:
    // The suffix of the name selects the file format. The default PNG is lossless, so the detector
    // sees exactly the pixels that were drawn.
    QString save(const QImage& photo, const char* name = "photo.png") {
        const QString path = folder.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(photo.save(path));
        return path;
    }
    // Waits for the result; a failure inside the future comes out here as an exception, which the
    // test of the missing file relies on.
    std::vector<Quad> detect(const QString& path) {
        return await(SurfaceDetector::detectRectangles(engine.appMessenger(), &analytics, path));
    }

    QTemporaryDir folder;
    ui::UiEngine engine{QStringLiteral("vision"), {}};
    RecordingAnalytics analytics;
};

// Builds the form in which the host sends a rectangle: a list of points in corner order, each a
// list of x and y.
ChannelValue::List pairs(const Quad& quad) {
    ChannelValue::List points;
    for (const QPointF& p : quad) points.push_back(ChannelValue::List{p.x(), p.y()});
    return points;
}

}  // namespace

// The host of this test has no vision handler: every photo goes to the bright-region estimate.
TEST_F(SurfaceDetection, WithoutTheHostTheBrightRegionIsTheSurface) {
    const double w = SurfaceDetector::estimateWidth, h = 240;
    const Quad whole{QPointF(0, 0), QPointF((w - 1) / w, 0), QPointF((w - 1) / w, (h - 1) / h), QPointF(0, (h - 1) / h)};
    // No expected quad means that an empty list must come back, not an error.
    struct Case {
        const char* name;
        QImage photo;
        std::optional<Quad> expected;
    };
    // 640 × 480 photos halve exactly to 320 × 240.
    const Case cases[] = {
        {"bright quarter", photoWithRect({640, 480}, QRect(160, 120, 320, 240)),
         Quad{QPointF(80 / w, 60 / h), QPointF(239 / w, 60 / h), QPointF(239 / w, 179 / h), QPointF(80 / w, 179 / h)}},
        {"all white", plainPhoto({640, 480}, Qt::white), whole},
        {"all black", plainPhoto({640, 480}, Qt::black), whole},
        // 0.5 % of the pixels lit: they pass the threshold but are too few.
        {"dark", photoWithRect({640, 480}, QRect(0, 0, 32, 48)), std::nullopt},
    };
    // All black still gives the whole picture: mean and deviation are both 0, and a pixel exactly
    // at the threshold counts as lit. The dark photo keeps 16 × 24 = 384 lit pixels of 76800 after
    // halving, too few for a surface.
    for (const Case& c : cases) {
        const std::vector<Quad> found = detect(save(c.photo, (std::string(c.name) + ".png").c_str()));
        if (!c.expected) {
            EXPECT_TRUE(found.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << c.name;
        expectQuadNear(found.front(), *c.expected, c.name);
    }
    // One event per photo, including the one in which nothing was found.
    EXPECT_EQ(analytics.names(), std::vector<QString>(std::size(cases), "photo.detect"));
}

TEST_F(SurfaceDetection, TheThresholdOfAVeryBrightPhotoIsCapped) {
    // Mean + deviation is above 0.95 here; at 0.95 only the white pixels count.
    QImage photo = plainPhoto({320, 240}, QColor(250, 250, 250));
    // The painter is a temporary and ends with this statement, so the drawing is finished before
    // the picture is read.
    QPainter(&photo).fillRect(QRect(100, 50, 100, 80), Qt::white);
    // The grey is 250 / 255, about 0.98, and so passes the cap of 0.95 along with the white. The
    // quad spans the whole picture instead of the white patch from x = 100 to 199.
    const std::optional<Quad> quad = SurfaceDetector::brightRegionQuad(photo);
    ASSERT_TRUE(quad);
    expectQuadNear(*quad, Quad{QPointF(0, 0), QPointF(319 / 320.0, 0), QPointF(319 / 320.0, 239 / 240.0), QPointF(0, 239 / 240.0)},
               "light grey is at or above 0.95");
}

TEST_F(SurfaceDetection, TheHostsRectanglesComeFirstAndOnlyFiniteOnes) {
    HostMethodChannel host(engine.hostMessenger(), SurfaceDetector::channelName);
    const Quad a{QPointF(0.1, 0.1), QPointF(0.9, 0.1), QPointF(0.9, 0.9), QPointF(0.1, 0.9)};
    const Quad b{QPointF(0.2, 0.2), QPointF(0.4, 0.2), QPointF(0.4, 0.4), QPointF(0.2, 0.4)};
    const Quad c{QPointF(0.6, 0.6), QPointF(0.7, 0.6), QPointF(0.7, 0.7), QPointF(0.6, 0.7)};
    ChannelValue::List badPoint = pairs(a);
    badPoint[2] = ChannelValue::List{"x", 1.0};
    ChannelValue::List infinite = pairs(a);
    infinite[1] = ChannelValue::List{std::numeric_limits<double>::infinity(), 0.0};
    // Three of the six entries must drop out: one has text as a coordinate, one is infinite and
    // the last has a single point. The valid ones are sent largest first, with areas 0.64, 0.04
    // and 0.01, and have to keep that order.
    host.answer = [&](const ui::MethodCall&) {
        return MethodReply::success(ChannelValue::List{pairs(a), badPoint, pairs(b), infinite, pairs(c),
                                                       ChannelValue::List{pairs(a).front()}});
    };
    const QString photo = save(photoWithRect({640, 480}, QRect(160, 120, 320, 240)));
    const std::vector<Quad> found = detect(photo);
    ASSERT_EQ(found.size(), 3u);
    expectQuadNear(found[0], a, "largest");
    expectQuadNear(found[1], b, "second");
    expectQuadNear(found[2], c, "third");
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].method, "detectRectangles");
    EXPECT_EQ(host.calls[0].arguments.value("path").asString(), photo);

    // Nothing found, or an error: the estimate stands in.
    const MethodReply standIns[] = {MethodReply::success(ChannelValue::List{}), MethodReply::success(),
                                    MethodReply::failure("vision", "falhou")};
    // The single quad comes from the bright quarter of the photo, since none of these answers
    // contains a rectangle.
    for (std::size_t i = 0; i < std::size(standIns); ++i) {
        host.answer = [&](const ui::MethodCall&) { return standIns[i]; };
        EXPECT_EQ(detect(photo).size(), 1u) << "answer " << i;
    }
}

TEST_F(SurfaceDetection, AnUnreadableFileFailsAndANonPictureFindsNothing) {
    // A file that cannot be read is an error, whereas one that reads but does not decode as a
    // picture just yields no rectangles.
    EXPECT_THROW(detect(folder.filePath("missing.jpg")), FileError);
    const QString text = folder.filePath("notes.jpg");
    fileops::writeAtomically(text, "not a picture");
    EXPECT_TRUE(detect(text).empty());
}

TEST_F(SurfaceDetection, ThePhotosOrientationIsAppliedFirst) {
    // A JPEG whose orientation tag turns it a quarter clockwise.
    QImage stored = photoWithRect({640, 480}, QRect(0, 0, 640, 160));
    // Stored as seen through the camera: turned back a quarter.
    stored = stored.transformed(QTransform().rotate(-90));
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        // For JPEG the turn is written as an orientation tag and the pixels stay as they are, so a
        // reader has to apply it.
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
        ASSERT_TRUE(writer.write(stored));
    }
    const QString tagged = folder.filePath("tagged.jpg");
    fileops::writeAtomically(tagged, jpeg);
    const QImage upright = SurfaceDetector::estimatePicture(tagged);
    // Without the tag the picture would stay portrait. Halved, the band covers rows 0 to 79, so
    // row 20 is lit and row 200 dark; the limits 200 and 50 leave room for JPEG losses.
    EXPECT_EQ(upright.size(), QSize(320, 240));
    EXPECT_GT(qGray(upright.pixel(160, 20)), 200) << "the lit band is at the top";
    EXPECT_LT(qGray(upright.pixel(160, 200)), 50);
}
