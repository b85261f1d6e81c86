// Frames of the GPU output renderer drawn offscreen and read back with glReadPixels.
#include "GlTestSupport.h"

#include "brivon_engine.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

namespace brivon::testing {
namespace {

constexpr QRgb red = 0xFFFF0000;
constexpr QRgb green = 0xFF00FF00;
constexpr QRgb blue = 0xFF0000FF;
constexpr QRgb white = 0xFFFFFFFF;

QPoint at(double x, double y, QSize size = QSize(1920, 1080)) {
    return QPoint(static_cast<int>(x * size.width()), static_cast<int>(y * size.height()));
}

class GlDrawing : public GlRendererTest {
protected:
    // An image file of the media library, covering the design surface.
    std::string writeImage(const QString& name, const std::function<void(QPainter&)>& paint) {
        QImage image(1280, 720, QImage::Format_ARGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        paint(painter);
        painter.end();
        QDir().mkpath(media.filePath("library"));
        EXPECT_TRUE(image.save(media.filePath("library/" + name)));
        mediaRoot = media.path();
        return R"({"type": "image", "path": "library/)" + name.toStdString() + R"("})";
    }

    QTemporaryDir media;
};

TEST_F(GlDrawing, AQuadLiesWhereItsHomographyPutsIt) {
    const std::string halves = writeImage("halves.png", [](QPainter& p) {
        p.fillRect(0, 0, 640, 720, Qt::red);
        p.fillRect(640, 0, 640, 720, Qt::blue);
    });
    // A keystone: the left edge twice as long as the right one.
    const brv_quad quad{{{0.1, 0.1}, {0.9, 0.3}, {0.9, 0.7}, {0.1, 0.9}}};
    renderer->setState(stateOf(R"({"id": "k", "shape": {"kind": "quad", "vertices": [[0.1, 0.1], [0.9, 0.3],
        [0.9, 0.7], [0.1, 0.9]]}, "paint": )" + halves + "}"));
    const QImage frame = draw();

    const brv_homography h = brv_h_unit_to_quad(quad);
    for (double v : {0.2, 0.5, 0.8}) {
        const brv_point left = brv_h_apply(h, 0.47, v);
        const brv_point right = brv_h_apply(h, 0.53, v);
        EXPECT_TRUE(pixelIs(frame, at(left.x, left.y).x(), at(left.x, left.y).y(), QColor(red), 8)) << v;
        EXPECT_TRUE(pixelIs(frame, at(right.x, right.y).x(), at(right.x, right.y).y(), QColor(blue), 8)) << v;
    }
    // The edges: just inside is drawn, just outside is black.
    const struct {
        double x, y, dx, dy;
    } edges[] = {{0.5, 0.2, 0, -1}, {0.9, 0.5, 1, 0}, {0.5, 0.8, 0, 1}, {0.1, 0.5, -1, 0}};
    for (const auto& e : edges) {
        const QPoint edge = at(e.x, e.y);
        const QPoint outside = edge + QPoint(static_cast<int>(e.dx * 6), static_cast<int>(e.dy * 6));
        const QPoint inside = edge - QPoint(static_cast<int>(e.dx * 6), static_cast<int>(e.dy * 6));
        EXPECT_TRUE(pixelIs(frame, outside.x(), outside.y(), Qt::black)) << e.x << ", " << e.y;
        EXPECT_NE(frame.pixelColor(inside), QColor(Qt::black)) << e.x << ", " << e.y;
    }
}

TEST_F(GlDrawing, AnOutputOfAnotherShapeIsFittedWithBlackBars) {
    renderer->setState(stateOf(quadLayer("all", 0, 0, 1, 1, colour(red))));
    target.resize(QSize(1920, 1200));
    QImage frame = draw();
    for (int y : {0, 59, 1140, 1199}) EXPECT_TRUE(pixelIs(frame, 960, y, Qt::black)) << y;
    for (int y : {60, 600, 1139}) EXPECT_TRUE(pixelIs(frame, 960, y, QColor(red))) << y;
    EXPECT_TRUE(pixelIs(frame, 0, 60, QColor(red)));
    EXPECT_TRUE(pixelIs(frame, 1919, 1139, QColor(red)));

    // Wider than the target: the horizontal ratio, centred vertically; at half the size no bars.
    renderer->setState(stateOf(quadLayer("all", 0, 0, 1, 1, colour(red)), R"("mode": "normal")", "[3840, 1080]"));
    target.resize(QSize(1920, 1080));
    frame = draw();
    EXPECT_TRUE(pixelIs(frame, 960, 269, Qt::black));
    EXPECT_TRUE(pixelIs(frame, 960, 270, QColor(red)));
    EXPECT_TRUE(pixelIs(frame, 960, 809, QColor(red)));
    EXPECT_TRUE(pixelIs(frame, 960, 810, Qt::black));
    renderer->setState(stateOf(quadLayer("all", 0, 0, 1, 1, colour(red))));
    target.resize(QSize(960, 540));
    frame = draw();
    EXPECT_TRUE(pixelIs(frame, 0, 0, QColor(red)));
    EXPECT_TRUE(pixelIs(frame, 959, 539, QColor(red)));
}

TEST_F(GlDrawing, MasksEllipsesAndTheLumaKeyCutTheLayer) {
    const std::string stripes = writeImage("stripes.png", [](QPainter& p) { p.fillRect(640, 0, 640, 720, Qt::white); });
    renderer->setState(stateOf(
        quadLayer("back", 0, 0, 1, 1, colour(red)) + "," +
        quadLayer("masked", 0, 0, 1, 0.5, colour(green),
                  R"("mask": {"vertices": [[0, 0], [0.5, 0], [0.5, 1], [0, 1]], "feather": 0})") + "," +
        R"({"id": "oval", "shape": {"kind": "ellipse", "vertices": [[0, 0.5], [0.5, 0.5], [0.5, 1], [0, 1]]},
            "paint": )" + colour(blue) + "}," +
        quadLayer("keyed", 0.5, 0.5, 1, 1, stripes, R"("lumaKey": true)")));
    const QImage frame = draw();
    // The mask keeps the left half of the top layer.
    EXPECT_TRUE(pixelIs(frame, 480, 270, QColor(green)));
    EXPECT_TRUE(pixelIs(frame, 1440, 270, QColor(red)));
    // The ellipse inscribed in its quad: the centre and the ends of its axes, not the corners.
    EXPECT_TRUE(pixelIs(frame, 480, 810, QColor(blue)));
    EXPECT_TRUE(pixelIs(frame, 8, 810, QColor(blue)));
    EXPECT_TRUE(pixelIs(frame, 480, 548, QColor(blue)));
    EXPECT_TRUE(pixelIs(frame, 20, 560, QColor(red)));
    EXPECT_TRUE(pixelIs(frame, 940, 1070, QColor(red)));
    // Black keyed out, white kept.
    EXPECT_TRUE(pixelIs(frame, 1200, 810, QColor(red)));
    EXPECT_TRUE(pixelIs(frame, 1680, 810, QColor(white)));
}

TEST_F(GlDrawing, ALayerWithEffectsAtHalfOpacityIsComposedOnce) {
    renderer->setState(stateOf(quadLayer("back", 0, 0, 1, 1, colour(blue)) + "," +
                               quadLayer("boxed", 0.3, 0.3, 0.5, 0.6, colour(red),
                                         R"("opacity": 0.5, "effects": {"shadow": {"dx": 60, "dy": 60, "blur": 0,
                                             "argb": 4278255360}, "stroke": {"width": 6, "argb": 4294967295}})")));
    const QImage frame = draw();
    // Inside the square, over its own shadow: the square alone at half strength over the blue.
    EXPECT_TRUE(pixelIs(frame, 940, 620, QColor(128, 0, 127), 4));
    // The shadow where the square is not: half green over the blue.
    EXPECT_TRUE(pixelIs(frame, 990, 680, QColor(0, 128, 127), 4));
    // The stroke on the outline, also at half strength.
    EXPECT_TRUE(pixelIs(frame, 576, 450, QColor(128, 128, 255), 40));
    EXPECT_TRUE(pixelIs(frame, 300, 300, QColor(blue)));
}

TEST_F(GlDrawing, AnOpaqueColourOverTheWholeOutputHidesWhatLiesBelowIt) {
    const std::string below = quadLayer("below", 0, 0, 1, 1, colour(blue)) + "," +
                              quadLayer("small", 0.1, 0.1, 0.3, 0.3, colour(green)) + ",";
    renderer->setState(stateOf(below + quadLayer("cover", 0, 0, 1, 1, colour(red)) + "," +
                               quadLayer("top", 0.6, 0.6, 0.8, 0.8, colour(white))));
    QImage frame = draw();
    EXPECT_TRUE(pixelIs(frame, 384, 216, QColor(red)));
    EXPECT_TRUE(pixelIs(frame, 0, 0, QColor(red)));
    EXPECT_TRUE(pixelIs(frame, 1919, 1079, QColor(red)));
    EXPECT_TRUE(pixelIs(frame, 1344, 756, QColor(white)));

    // Not covering: at half opacity, with its content moved aside, or short of the edge.
    renderer->setState(stateOf(below + quadLayer("cover", 0, 0, 1, 1, colour(red), R"("opacity": 0.5)")));
    frame = draw();
    EXPECT_TRUE(pixelIs(frame, 960, 540, QColor(128, 0, 127), 4));
    EXPECT_TRUE(pixelIs(frame, 384, 216, QColor(128, 128, 0), 4));
    renderer->setState(stateOf(
        below + quadLayer("cover", 0, 0, 1, 1, colour(red), R"("content": {"x": 0.5, "y": 0, "scale": 1})")));
    frame = draw();
    EXPECT_TRUE(pixelIs(frame, 1500, 540, QColor(red)));
    EXPECT_TRUE(pixelIs(frame, 384, 216, QColor(green)));
    renderer->setState(stateOf(below + quadLayer("cover", 0, 0, 0.999, 1, colour(red))));
    frame = draw();
    EXPECT_TRUE(pixelIs(frame, 1919, 540, QColor(blue)));
    EXPECT_TRUE(pixelIs(frame, 384, 216, QColor(red)));
}

TEST_F(GlDrawing, GroupsElsewhereOnABarredTargetComposeOnlyTheirOwnPixels) {
    // Two composed layers far apart, drawn twice so the group target holds the last frame's.
    const std::string shadow = R"("opacity": 0.5, "effects": {"shadow": {"dx": 40, "dy": 40, "blur": 0,
                                  "argb": 4278255360}})";
    renderer->setState(stateOf(quadLayer("back", 0, 0, 1, 1, colour(blue)) + "," +
                               quadLayer("first", 0.05, 0.1, 0.25, 0.3, colour(red), shadow) + "," +
                               quadLayer("second", 0.6, 0.6, 0.8, 0.8, colour(white), shadow)));
    target.resize(QSize(1920, 1200));
    draw();
    const QImage frame = draw();
    // The output lies 60 rows down.
    const auto y = [](double v) { return 60 + static_cast<int>(v * 1080); };
    EXPECT_TRUE(pixelIs(frame, 288, y(0.2), QColor(128, 0, 127), 4));
    EXPECT_TRUE(pixelIs(frame, 1344, y(0.7), QColor(128, 128, 255), 4));
    // Their shadows, and the blue around them untouched.
    EXPECT_TRUE(pixelIs(frame, 490, y(0.32), QColor(0, 128, 127), 4));
    EXPECT_TRUE(pixelIs(frame, 1560, y(0.82), QColor(0, 128, 127), 4));
    for (const QPoint p : {QPoint(960, y(0.2)), QPoint(288, y(0.7)), QPoint(1344, y(0.2)), QPoint(1800, y(0.95))})
        EXPECT_TRUE(pixelIs(frame, p.x(), p.y(), QColor(blue))) << p.x() << ", " << p.y();
    for (const int row : {0, 59, 1140, 1199}) EXPECT_TRUE(pixelIs(frame, 1344, row, Qt::black)) << row;
}

TEST_F(GlDrawing, BlackoutShowsBlackUntilTheNextNormalState) {
    const std::string layer = quadLayer("all", 0, 0, 1, 1, colour(red));
    renderer->setState(stateOf(layer, R"("mode": "blackout")"));
    QImage frame = draw();
    EXPECT_TRUE(pixelIs(frame, 960, 540, Qt::black));
    EXPECT_TRUE(pixelIs(frame, 10, 10, Qt::black));
    // A state without a scene changes nothing, not even the mode.
    EXPECT_FALSE(renderer->setState(R"({"mode": "normal"})"));
    EXPECT_TRUE(pixelIs(draw(), 960, 540, Qt::black));
    renderer->setState(stateOf(layer, R"("mode": "anything")"));
    EXPECT_TRUE(pixelIs(draw(), 960, 540, QColor(red)));
}

TEST_F(GlDrawing, LayersAreDrawnAsWrittenNotFromTheirKeyframesClipsOrGroup) {
    // The app wrote the playhead's values into the layer (its group's 0.5 included) and left the
    // rest: at 0 ms its keyframe says opacity 1, its clip shows red, and its group halves again.
    renderer->setState(QString::fromStdString(
        R"({"scene": {"outputs": [{"id": "out-1", "resolution": [1920, 1080]}],
             "groups": [{"id": "g", "opacity": 0.5, "visible": true}],
             "mappings": [)" +
        quadLayer("a", 0, 0, 1, 1, colour(green),
                  R"("opacity": 0.5, "groupId": "g",
                     "keyframes": [{"prop": "opacity", "timeMs": 0, "value": 1.0, "easing": "linear"}],
                     "clips": [{"startMs": 0, "lengthMs": 60000, "paint": )" + colour(red) + "}]") +
        R"(]}, "mode": "normal"})"));
    EXPECT_TRUE(pixelIs(draw(), 960, 540, QColor(0, 128, 0), 2));
}

TEST_F(GlDrawing, AChangedMaskIsDrawnAnew) {
    const auto masked = [](double right) {
        return stateOf(quadLayer("m", 0, 0, 1, 1, colour(white),
                                 R"("mask": {"vertices": [[0, 0], [)" + std::to_string(right) + R"(, 0], [)" +
                                     std::to_string(right) + R"(, 1], [0, 1]], "feather": 0})"));
    };
    renderer->setState(masked(0.5));
    QImage frame = draw();
    EXPECT_TRUE(pixelIs(frame, 950, 540, QColor(white)));
    EXPECT_TRUE(pixelIs(frame, 980, 540, Qt::black));
    // A few pixels more: another image, not the texture of the first.
    renderer->setState(masked(0.51));
    frame = draw();
    EXPECT_TRUE(pixelIs(frame, 970, 540, QColor(white)));
    EXPECT_TRUE(pixelIs(frame, 990, 540, Qt::black));
    renderer->setState(masked(0.5));
    EXPECT_TRUE(pixelIs(draw(), 970, 540, Qt::black));
}

TEST_F(GlDrawing, AnAbsurdResolutionIsHeldToTheLargestOutput) {
    const auto accepted = renderer->setState(
        stateOf(quadLayer("all", 0, 0, 1, 1, colour(red)), R"("mode": "normal")", "[1e30, 1e30]"));
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->width, 16384);
    EXPECT_EQ(accepted->height, 16384);
    // A square output in the middle of the frame.
    const QImage frame = draw();
    EXPECT_TRUE(pixelIs(frame, 960, 540, QColor(red)));
    EXPECT_TRUE(pixelIs(frame, 400, 540, Qt::black));
}

TEST_F(GlDrawing, KeysOutsideTheMediaFoldersOpenNothing) {
    QImage picture(64, 64, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(QDir().mkpath(media.filePath("root/library")));
    ASSERT_TRUE(picture.save(media.filePath("x.png")));
    ASSERT_TRUE(picture.save(media.filePath("root/library/ok.png")));
    mediaRoot = media.filePath("root");
    const auto image = [](const QString& path) {
        return R"({"type": "image", "path": ")" + path.toStdString() + R"("})";
    };
    const std::string layers = quadLayer("up", 0, 0, 0.25, 1, image("../x.png")) + "," +
                               quadLayer("abs", 0.25, 0, 0.5, 1, image(media.filePath("x.png"))) + "," +
                               quadLayer("ok", 0.5, 0, 1, 1, image("library/ok.png"));
    renderer->setState(stateOf(layers));
    QImage frame = draw();
    // Not opened: the engine's placeholder for a source it knows no size of.
    const QColor placeholder(0x33, 0x33, 0x33);
    EXPECT_TRUE(pixelIs(frame, 240, 540, placeholder));
    EXPECT_TRUE(pixelIs(frame, 720, 540, placeholder));
    EXPECT_TRUE(pixelIs(frame, 1440, 540, QColor(green)));

    // Without a media root only "assets/" keys are read, not the current folder's.
    target.makeCurrent();
    renderer->releaseGl();
    renderer = std::make_unique<GlOutputRenderer>([] { return QString(); });
    ASSERT_TRUE(renderer->initGl(target.context()));
    ASSERT_TRUE(QDir::setCurrent(media.filePath("root")));
    renderer->setState(stateOf(layers));
    EXPECT_TRUE(pixelIs(draw(), 1440, 540, placeholder));
}

}  // namespace
}  // namespace brivon::testing
