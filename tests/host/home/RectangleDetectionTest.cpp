/*
 * Draws light shapes on a dark generated wall, stores them as JPEG files and checks which quads
 * the rectangle detection finds in each. The fixture's helpers form a chain: a wall is painted,
 * shapes are drawn on it, the picture is encoded, given an orientation tag where one is needed,
 * and written to a temporary folder whose path goes to the detector. Expected corners are written
 * in pixels and divided by the picture's size, because quads come back normalised. The last test
 * goes through the method channel to check the form of the replies; the others call the static
 * functions directly.
 */
#include "HostChannelCaller.h"

#include "vision/UprightPhoto.h"
#include "vision/VisionPlugin.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QTemporaryDir>
#include <QtEndian>

#include <sys/stat.h>

using namespace brivon;
using brivon::host::RectangleDetector;
using brivon::host::UprightPhoto;
using brivon::host::VisionPlugin;
using Quad = RectangleDetector::Quad;

namespace {

// Photos of light shapes on a dark, slightly uneven wall.
class RectangleDetection : public ::testing::Test {
protected:
    // A new QImage holds uninitialised pixels, so the gradient has to cover the whole rectangle.
    static QImage wall(int width, int height) {
        QImage photo(width, height, QImage::Format_RGB32);
        QPainter painter(&photo);
        QLinearGradient shade(0, 0, width, height);
        shade.setColorAt(0, QColor(30, 30, 34));
        shade.setColorAt(1, QColor(50, 46, 44));
        painter.fillRect(photo.rect(), shade);
        return photo;
    }

    // Without a pen nothing is added around the polygon, so the corners passed in are the ones to
    // expect back.
    static void draw(QImage& photo, const QPolygonF& shape) {
        QPainter painter(&photo);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(225, 225, 215));
        painter.drawPolygon(shape);
    }

    // The encoding is lossy, one reason why corners are compared with a tolerance.
    static QByteArray jpeg(const QImage& photo) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(photo.save(&buffer, "JPEG", 92));
        return bytes;
    }

    // The JPEG with an EXIF block holding only that orientation tag, after its JFIF block.
    static QByteArray withOrientation(const QByteArray& jpeg, int orientation) {
        // Big-endian TIFF header, with the first directory at offset 8. The length is passed
        // because the literal contains zero bytes, which would otherwise end it early.
        QByteArray tiff("MM\0\x2a\0\0\0\x08", 8);
        const auto put16 = [&tiff](quint16 v) { tiff.append(char(v >> 8)).append(char(v & 0xff)); };
        put16(1);                          // one entry
        put16(0x0112);                     // orientation
        put16(3);                          // SHORT
        tiff.append(QByteArray("\0\0\0\x01", 4));
        // A SHORT sits in the first two bytes of the four-byte value field and zeros fill the
        // rest: tag 6 gives 00 06 00 00.
        put16(static_cast<quint16>(orientation));
        put16(0);
        tiff.append(QByteArray(4, '\0'));  // no next IFD
        const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
        QByteArray segment("\xff\xe1", 2);
        // The segment's length counts its own two bytes but not the marker: 6 bytes of Exif prefix
        // and 26 of TIFF make 34.
        segment.append(char((body.size() + 2) >> 8)).append(char((body.size() + 2) & 0xff)).append(body);
        // Offset 2 is just behind the start-of-image marker. A JFIF block there is skipped by its
        // length, which counts from byte 4: a length of 16 puts the insertion at 20.
        int at = 2;
        if (static_cast<uchar>(jpeg[2]) == 0xff && static_cast<uchar>(jpeg[3]) == 0xe0)
            at = 4 + (static_cast<uchar>(jpeg[4]) << 8 | static_cast<uchar>(jpeg[5]));
        return jpeg.left(at) + segment + jpeg.mid(at);
    }

    // An existing file of that name is overwritten, which the strip test relies on in its loop.
    // The file is closed on return, so the path can be read at once.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QString photo(const QString& name, const QImage& image) { return write(name, jpeg(image)); }

    // Each corner within `tolerance` of the expected pixel, normalised to the picture.
    static void expectCorners(const Quad& quad, const std::array<QPointF, 4>& pixels, QSizeF size, double tolerance = 0.012) {
        // Corners are compared index by index, so a right outline that starts at another corner or
        // runs the other way fails too.
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(quad[i].x(), pixels[i].x() / size.width(), tolerance) << "corner " << i;
            EXPECT_NEAR(quad[i].y(), pixels[i].y() / size.height(), tolerance) << "corner " << i;
        }
    }

    // Area of the upright box around a normalised quad. The bounds start at the opposite ends of 0
    // to 1, so the first point replaces them.
    static double boxArea(const Quad& q) {
        double minX = 1, minY = 1, maxX = 0, maxY = 0;
        for (const QPointF& p : q) {
            minX = std::min(minX, p.x()), maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y()), maxY = std::max(maxY, p.y());
        }
        return (maxX - minX) * (maxY - minY);
    }

    // A new folder for each test, deleted with its contents when the fixture goes.
    QTemporaryDir folder;
};

}  // namespace

TEST_F(RectangleDetection, ATiltedPanelComesBackAsItsCornersInDisplayOrder) {
    QImage image = wall(800, 600);
    // Clockwise from the top left. The first must come back near (0.25, 0.2), which is (200 / 800,
    // 120 / 600).
    const std::array<QPointF, 4> corners{QPointF(200, 120), QPointF(620, 150), QPointF(600, 450), QPointF(180, 420)};
    draw(image, QPolygonF({corners[0], corners[1], corners[2], corners[3]}));
    const std::vector<Quad> quads = VisionPlugin::detect(photo("panel.jpg", image));
    ASSERT_EQ(quads.size(), 1u);
    expectCorners(quads[0], corners, image.size());
}

TEST_F(RectangleDetection, ADozenRectanglesGiveTheEightLargestLargestFirst) {
    QImage image = wall(1200, 900);
    // Widths 150 to 260 in a mixed order over a 4 × 3 grid, each 0.7 as high as wide.
    const int order[12] = {3, 10, 0, 7, 5, 11, 1, 8, 4, 9, 2, 6};
    for (int cell = 0; cell < 12; ++cell) {
        const double width = 150 + 10 * order[cell];
        // The largest panel, 260 × 182, ends 280 px across and 222 px down its 300 px cell, so no
        // two panels touch.
        draw(image, QPolygonF(QRectF((cell % 4) * 300 + 20, (cell / 4) * 300 + 40, width, width * 0.7)));
    }
    const std::vector<Quad> quads = VisionPlugin::detect(photo("dozen.jpg", image));
    ASSERT_EQ(quads.size(), 8u);
    for (std::size_t i = 0; i < quads.size(); ++i) {
        // Index 0 expects a width of 260 and index 7 expects 190, so the four panels from 150 to
        // 180 are the ones dropped. The tolerance of 5 px is half the step between neighbouring
        // widths.
        const double expectedWidth = 150 + 10 * (11 - static_cast<int>(i));
        EXPECT_NEAR((quads[i][1].x() - quads[i][0].x()) * 1200, expectedWidth, 5) << i;
        if (i > 0) {
            EXPECT_GT(boxArea(quads[i - 1]), boxArea(quads[i]));
        }
    }
}

TEST_F(RectangleDetection, StripsThinnerThanOneToFiveAreLeftOut) {
    struct Case {
        double across;
        std::size_t found;
    };
    // The strip is 100 high: at 600 across it is 1:6 and only the panel remains, while exactly 1:5
    // still counts. The strips that are kept cover 50000 and 40000 px, less than the panel's
    // 60000, so they come second.
    for (const Case& c : {Case{600, 1}, Case{500, 2}, Case{400, 2}}) {
        QImage image = wall(1000, 800);
        draw(image, QPolygonF(QRectF(100, 100, c.across, 100)));
        draw(image, QPolygonF(QRectF(300, 400, 300, 200)));
        const std::vector<Quad> quads = VisionPlugin::detect(photo("strip.jpg", image));
        ASSERT_EQ(quads.size(), c.found) << "1:" << c.across / 100;
        // The 300 × 200 panel, larger than any strip, is always there first.
        expectCorners(quads.front(), {QPointF(300, 400), QPointF(600, 400), QPointF(600, 600), QPointF(300, 600)}, image.size());
    }
}

TEST_F(RectangleDetection, PointsReferToThePhotoTurnedAsItsOrientationTagSays) {
    // Stored 2400 × 1600 (decoded at the working size) with a panel near the stored top-left.
    QImage stored = wall(2400, 1600);
    draw(stored, QPolygonF(QRectF(240, 160, 800, 640)));
    const QByteArray bytes = jpeg(stored);
    const std::array<QPointF, 4> upright{QPointF(240, 160), QPointF(1040, 160), QPointF(1040, 800), QPointF(240, 800)};
    // Tag 6: a quarter turn clockwise, so the photo is shown 1600 × 2400, stored (x, y) at (1600 − y, x).
    const std::array<QPointF, 4> turned{QPointF(800, 240), QPointF(1440, 240), QPointF(1440, 1040), QPointF(800, 1040)};
    // The turned list begins with what is stored as the bottom left: (240, 800) goes to (1600 −
    // 800, 240) = (800, 240), the top left as shown.
    struct Case {
        int tag;
        const std::array<QPointF, 4>& corners;
        // The size as shown, so a quarter turn swaps its sides.
        QSizeF size;
    };
    // EXIF defines orientations 1 to 8. The values 0 and 9 lie outside and must leave the photo as
    // it is stored.
    for (const Case& c : {Case{1, upright, {2400, 1600}}, Case{6, turned, {1600, 2400}}, Case{0, upright, {2400, 1600}},
                          Case{9, upright, {2400, 1600}}}) {
        const QString path = write(QStringLiteral("tag%1.jpg").arg(c.tag), withOrientation(bytes, c.tag));
        const std::vector<Quad> quads = VisionPlugin::detect(path);
        ASSERT_EQ(quads.size(), 1u) << "tag " << c.tag;
        expectCorners(quads[0], c.corners, c.size);
    }
}

TEST_F(RectangleDetection, WhatIsNoRegularPhotoFileGivesNothing) {
    QImage image = wall(400, 300);
    draw(image, QPolygonF(QRectF(100, 100, 200, 100)));
    const QString good = photo("good.jpg", image);
    // The same drawing is found in a sound file, so the empty results below come from the files
    // and not from the picture.
    ASSERT_EQ(VisionPlugin::detect(good).size(), 1u);

    // Nothing ever writes to this pipe, so a plain blocking open for reading would hang the test
    // instead of failing it.
    const QString fifo = folder.filePath("pipe.jpg");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QDir(folder.path()).mkdir("folder.jpg");
    // A small photo whose header claims 20000 × 20000 pixels.
    QByteArray huge = jpeg(image);
    // The baseline frame header: after the two marker bytes come two of length and one of
    // precision, which puts the height at offset 5 and the width at offset 7.
    const int frame = huge.indexOf(QByteArray("\xff\xc0", 2));
    ASSERT_GT(frame, 0);
    qToBigEndian<quint16>(20000, huge.data() + frame + 5);
    qToBigEndian<quint16>(20000, huge.data() + frame + 7);
    for (const QString& path : {folder.filePath("missing.jpg"), write("notes.txt", "not a photo"), fifo,
                                folder.filePath("folder.jpg"), write("huge.jpg", huge)}) {
        EXPECT_FALSE(UprightPhoto::read(path, VisionPlugin::workingSize)) << path.toStdString();
        EXPECT_TRUE(VisionPlugin::detect(path).empty()) << path.toStdString();
    }
}

TEST_F(RectangleDetection, TheChannelAnswersQuadsOfPointPairsAndRefusesMalformedCalls) {
    QImage image = wall(800, 600);
    // The panel spans 80 to 480 of 800 and 60 to 360 of 600, so both coordinates run from 0.1 to
    // 0.6.
    draw(image, QPolygonF(QRectF(80, 60, 400, 300)));
    const QString path = photo("panel.jpg", image);
    brivon::testing::HostChannelCaller<VisionPlugin> vision(QStringLiteral("app.brivon/vision"));

    const ui::MethodReply found = vision.call("detectRectangles", ui::ChannelValue::Map{{"path", path}});
    ASSERT_TRUE(found.isSuccess());
    ASSERT_EQ(found.value().list().size(), 1u);
    const ui::ChannelValue::List& quad = found.value().list()[0].list();
    ASSERT_EQ(quad.size(), 4u);
    // Corner 0 is the top left and corner 2 the bottom right; each point is a list of x, then y.
    EXPECT_NEAR(*quad[0].list()[0].asDouble(), 0.1, 0.012);
    EXPECT_NEAR(*quad[0].list()[1].asDouble(), 0.1, 0.012);
    EXPECT_NEAR(*quad[2].list()[0].asDouble(), 0.6, 0.012);
    EXPECT_NEAR(*quad[2].list()[1].asDouble(), 0.6, 0.012);

    // An unreadable path is still a well-formed call: it succeeds with an empty list.
    const ui::MethodReply none = vision.call("detectRectangles", ui::ChannelValue::Map{{"path", folder.filePath("missing.jpg")}});
    ASSERT_TRUE(none.isSuccess());
    EXPECT_TRUE(none.value().isList() && none.value().list().empty());

    struct Malformed {
        const char* method;
        ui::ChannelValue arguments;
    };
    // In turn: no path, a path that is not a string, a bare string in place of the map, and an
    // unknown method with good arguments.
    for (const Malformed& m : {Malformed{"detectRectangles", ui::ChannelValue::Map{}},
                               Malformed{"detectRectangles", ui::ChannelValue::Map{{"path", 3}}},
                               Malformed{"detectRectangles", ui::ChannelValue(path)},
                               Malformed{"detect", ui::ChannelValue::Map{{"path", path}}}})
        EXPECT_TRUE(vision.call(m.method, m.arguments).isNotImplemented()) << m.method;
}
