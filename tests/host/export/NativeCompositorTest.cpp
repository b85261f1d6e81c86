#include "native/NativeCompositor.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QThreadPool>

#include <algorithm>
#include <cstdlib>
#include <map>

using namespace brivon;

namespace {

Json layer(const char* id, Json vertices, Json paint, Json extra = Json::object()) {
    Json l{{"id", id}, {"shape", {{"kind", "quad"}, {"vertices", std::move(vertices)}}}, {"paint", std::move(paint)}};
    for (auto& [key, value] : extra.items()) l[key] = value;
    return l;
}

Json colour(quint32 argb) {
    return {{"type", "color"}, {"argb", argb}};
}

const Json fullFrame = Json::array({{0, 0}, {1, 0}, {1, 1}, {0, 1}});

QImage draw(const Json& mappings, int width, int height, const Json& groups = Json::array()) {
    NativeCompositor compositor(std::make_shared<const NativeScene>(Json{{"mappings", mappings}, {"groups", groups}},
                                                                     width, height),
                                QString());
    QImage frame;
    compositor.render(0, frame);
    return frame;
}

QColor at(const QImage& frame, int x, int y) {
    return frame.pixelColor(x, y);
}

}  // namespace

TEST(NativeCompositorFrame, AColourQuadLandsWhereItsHomographyPutsIt) {
    const Json corners = Json::array({{0.1, 0.2}, {0.8, 0.1}, {0.9, 0.9}, {0.2, 0.7}});
    const QImage frame = draw(Json::array({layer("q", corners, colour(0xFF00FF00))}), 400, 200);
    ASSERT_EQ(frame.size(), QSize(400, 200));
    const NativeScene::Homography h = *NativeScene::homography({{0.1, 0.2}, {0.8, 0.1}, {0.9, 0.9}, {0.2, 0.7}});
    for (const QPointF unit : {QPointF(0.5, 0.5), QPointF(0.1, 0.1), QPointF(0.9, 0.2), QPointF(0.3, 0.9)}) {
        const QPointF p = NativeScene::apply(h, unit);
        EXPECT_EQ(at(frame, int(p.x() * 400), int(p.y() * 200)), QColor(0, 255, 0)) << unit.x() << "," << unit.y();
    }
    // Beyond every edge the opaque black frame shows.
    for (const QPoint p : {QPoint(10, 10), QPoint(390, 100), QPoint(200, 195), QPoint(20, 150)})
        EXPECT_EQ(at(frame, p.x(), p.y()), QColor(0, 0, 0)) << p.x() << "," << p.y();
}

TEST(NativeCompositorFrame, LumaKeyTurnsBrightnessIntoAlpha) {
    // Each keyed colour over a red backdrop: what shows of the red is 1 − alpha.
    struct Case {
        quint32 argb;
        double alpha;
    };
    for (const Case c : {Case{0xFFFFFFFF, 1.0}, Case{0xFF000000, 0.0}, Case{0xFF404040, 0.46}}) {
        const QImage frame = draw(Json::array({layer("red", fullFrame, colour(0xFFFF0000)),
                                               layer("keyed", fullFrame, colour(c.argb), {{"lumaKey", true}})}),
                                  64, 36);
        const QColor p = at(frame, 32, 18);
        EXPECT_NEAR(1 - (p.redF() - p.greenF()), c.alpha, 0.01) << std::hex << c.argb;
    }
}

TEST(NativeCompositorFrame, LayerOpacityMultipliesWithItsGroups) {
    const QImage frame = draw(Json::array({layer("white", fullFrame, colour(0xFFFFFFFF),
                                                 {{"opacity", 0.5}, {"groupId", "g"}})}),
                              64, 36, Json::array({{{"id", "g"}, {"opacity", 0.5}, {"visible", true}}}));
    EXPECT_NEAR(at(frame, 32, 18).redF(), 0.25, 0.01);
}

TEST(NativeCompositorFrame, AMeshWithoutOffsetsIsThePlainWarp) {
    // A picture with detail in both directions, so that any difference in sampling shows.
    const Json corners = Json::array({{0.1, 0.1}, {0.9, 0.05}, {0.8, 0.95}, {0.15, 0.8}});
    const Json text{{"type", "text"}, {"text", "Mesh"}, {"size", 0.4}, {"argb", 0xFFFFFFFF}};
    Json flat = Json::object();
    flat["mesh"] = {{"cols", 3}, {"rows", 2}, {"offsets", Json::array()}};
    for (int i = 0; i < 12; ++i) flat["mesh"]["offsets"].push_back({0.0, 0.0});
    const QImage plain = draw(Json::array({layer("t", corners, text)}), 320, 180);
    const QImage meshed = draw(Json::array({layer("t", corners, text, flat)}), 320, 180);
    EXPECT_EQ(plain, meshed);
    EXPECT_NE(plain, draw(Json::array(), 320, 180));
}

TEST(NativeCompositorFrame, AGroupedLayerIsDrawnAnewWhenWhatItShowsChanges) {
    // Keyed, so drawn apart as one picture: red for its first second, then its own green; the
    // frames of one compositor going back and forth in time are those of a compositor that draws
    // each of them first.
    const Json square = Json::array({{0.3, 0.3}, {0.6, 0.3}, {0.6, 0.7}, {0.3, 0.7}});
    const Json clips = Json::array({{{"id", "red"}, {"startMs", 0}, {"lengthMs", 1000}, {"paint", colour(0xFFFF0000)}}});
    const auto scene = std::make_shared<const NativeScene>(
        Json{{"mappings", Json::array({layer("g", square, colour(0xFF00FF00),
                                             {{"lumaKey", true}, {"clips", clips}})})}},
        320, 180);
    NativeCompositor kept(scene, QString());
    QImage frame;
    for (const qint64 us : {0LL, 500'000LL, 1'500'000LL, 1'600'000LL, 200'000LL}) {
        kept.render(us, frame);
        NativeCompositor fresh(scene, QString());
        QImage first;
        fresh.render(us, first);
        EXPECT_EQ(frame, first) << us;
    }
    // Red keyed by its luma over black.
    EXPECT_EQ(frame.pixelColor(140, 90), QColor(142, 0, 0));
}

TEST(NativeCompositorFrame, AStillLayerKeptFromFrameToFrameMatchesOneDrawnAnew) {
    // A warped text that stands still for a second, moves for a second and stands still again,
    // under a glowing ellipse that never moves: the frames of one compositor going forward and
    // back in time lie within 1 of those of a compositor that draws each of them first.
    const Json corners = Json::array({{0.1, 0.15}, {0.85, 0.1}, {0.8, 0.9}, {0.12, 0.8}});
    const Json text{{"type", "text"}, {"text", "Still"}, {"size", 0.45}, {"argb", 0xFFFFD080}};
    const Json moves = Json::array({{{"prop", "contentX"}, {"timeMs", 1000}, {"value", 0.0}},
                                    {{"prop", "contentX"}, {"timeMs", 2000}, {"value", 0.2}}});
    Json ellipse = layer("ellipse", Json::array({{0.55, 0.5}, {0.9, 0.5}, {0.9, 0.95}, {0.55, 0.95}}),
                         colour(0xFF3060FF), {{"effects", {{"glow", {{"radius", 12.0}, {"argb", 0xFF80C0FF}}}}}});
    ellipse["shape"]["kind"] = "ellipse";
    const auto scene = std::make_shared<const NativeScene>(
        Json{{"mappings", Json::array({layer("under", fullFrame, colour(0xFF204020)),
                                       layer("text", corners, text, {{"keyframes", moves}}), ellipse})}},
        960, 540);
    const auto largestDifference = [](const QImage& a, const QImage& b) {
        int largest = 0;
        for (int y = 0; y < a.height(); ++y) {
            const auto* p = reinterpret_cast<const uchar*>(a.constScanLine(y));
            const auto* q = reinterpret_cast<const uchar*>(b.constScanLine(y));
            for (int i = 0; i < a.width() * 4; ++i) largest = std::max(largest, std::abs(p[i] - q[i]));
        }
        return largest;
    };
    // With no budget for kept pictures the still layers are drawn every frame, not left out.
    for (const qint64 budget : {NativeCompositor::defaultStillBudget, qint64(0)}) {
        NativeCompositor kept(scene, QString(), TextPictureCache::defaultBudget, budget);
        QImage frame;
        std::map<qint64, QImage> frames;
        for (const qint64 ms : {0, 100, 200, 300, 1500, 1600, 2500, 2600, 2700, 2800, 400}) {
            kept.render(ms * 1000, frame);
            NativeCompositor fresh(scene, QString());
            QImage first;
            fresh.render(ms * 1000, first);
            ASSERT_EQ(frame.size(), first.size());
            EXPECT_LE(largestDifference(frame, first), 1) << ms << " ms, budget " << budget;
            frames[ms] = frame.copy();
        }
        EXPECT_NE(frames[1500], frames[200]) << budget;
        EXPECT_NE(frames[2600], frames[1600]) << budget;
        EXPECT_EQ(frames[2800], frames[2700]) << budget;
    }
}

TEST(NativeCompositorFrame, OnlyLayersDrawnInAFrameKeepTheirPicturesWithinTheBudget) {
    // Two warped texts of the same size, each shown by a clip of its own second only; after both
    // the frame shows neither. Each has room in the budget alone, not both together.
    const Json corners = Json::array({{0.1, 0.15}, {0.85, 0.1}, {0.8, 0.9}, {0.12, 0.8}});
    const auto shown = [&corners](const char* id, const char* words, int startMs) {
        const Json text{{"type", "text"}, {"text", words}, {"size", 0.45}, {"argb", 0xFFFFD080}};
        const Json clip{{"id", id}, {"startMs", startMs}, {"lengthMs", 1000}, {"paint", text}};
        return layer(id, corners, text, {{"visible", false}, {"clips", Json::array({clip})}});
    };
    const auto scene = std::make_shared<const NativeScene>(
        Json{{"mappings", Json::array({shown("a", "First", 0), shown("b", "Second", 1000)})}}, 960, 540);
    qint64 one = 0;
    {
        NativeCompositor alone(scene, QString());
        QImage frame;
        for (const qint64 ms : {0, 100, 200}) alone.render(ms * 1000, frame);
        one = alone.keptBytes();
    }
    ASSERT_GT(one, 0);
    NativeCompositor kept(scene, QString(), TextPictureCache::defaultBudget, one);
    QImage frame;
    for (const qint64 ms : {0, 100, 200, 1100, 1200, 1300}) {
        kept.render(ms * 1000, frame);
        EXPECT_LE(kept.keptBytes(), one) << ms << " ms";
    }
    EXPECT_EQ(kept.keptBytes(), one);
    kept.render(2500'000, frame);
    EXPECT_EQ(kept.keptBytes(), 0);
}

TEST(NativeCompositorFrame, LayersDrawnApartAreTheSameInBandsAsInOnePiece) {
    // Large enough to be drawn in bands of rows; the pictures drawn apart (a keyed warped text, a
    // faded stroked triangle) start and end inside bands.
    const Json keyedCorners = Json::array({{0.12, 0.23}, {0.81, 0.19}, {0.77, 0.71}, {0.18, 0.64}});
    const Json text{{"type", "text"}, {"text", "Bands"}, {"size", 0.5}, {"argb", 0xFFFFE0A0}};
    Json triangle = layer("faded", Json::array({{0.4, 0.37}, {0.9, 0.52}, {0.55, 0.93}}), colour(0xFF3080FF),
                          {{"opacity", 0.7}, {"effects", {{"stroke", {{"width", 9.0}, {"argb", 0xFFFFFFFF}}}}}});
    triangle["shape"]["kind"] = "triangle";
    const Json mappings = Json::array({layer("under", fullFrame, colour(0xFF802020)),
                                       layer("keyed", keyedCorners, text, {{"lumaKey", true}}), triangle});
    const QImage banded = draw(mappings, 1024, 600);
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    pool.setMaxThreadCount(1);
    const QImage whole = draw(mappings, 1024, 600);
    pool.setMaxThreadCount(threads);
    EXPECT_EQ(banded, whole);
    // Both pictures show: the text's bright strokes and the faded triangle.
    EXPECT_NE(banded, draw(Json::array({layer("under", fullFrame, colour(0xFF802020))}), 1024, 600));
    EXPECT_NE(at(banded, 614, 400), QColor(0x80, 0x20, 0x20));
}

TEST(NativeCompositorFrame, AShadowOnA540LineOutputLiesHalfItsOffsetAway) {
    const Json square = Json::array({{0.3, 0.3}, {0.6, 0.3}, {0.6, 0.7}, {0.3, 0.7}});
    const Json shadow{{"shadow", {{"dx", 8.0}, {"dy", 8.0}, {"blur", 0.0}, {"argb", 0xFFFF0000}}}};
    const QImage frame = draw(Json::array({layer("s", square, colour(0xFFFFFFFF), {{"effects", shadow}})}), 960, 540);
    // The square covers x 288..576, y 162..378; its shadow is 4 pixels right and down.
    EXPECT_EQ(at(frame, 574, 300), QColor(255, 255, 255));
    EXPECT_EQ(at(frame, 578, 300), QColor(255, 0, 0));
    EXPECT_EQ(at(frame, 581, 300), QColor(0, 0, 0));
    EXPECT_EQ(at(frame, 400, 380), QColor(255, 0, 0));
    EXPECT_EQ(at(frame, 400, 383), QColor(0, 0, 0));
    EXPECT_EQ(at(frame, 290, 380), QColor(0, 0, 0));
}

TEST(NativeCompositorContent, AMoveOfAQuarterWidthLeavesA320PixelTransparentBand) {
    const NativePicture plane = NativePicture::ofPlane(QColor(255, 0, 0));
    EXPECT_EQ(NativeCompositor::applyContent(plane, {}).toCanvas, QTransform());
    const QImage moved = NativeCompositor::applyContent(plane, {.x = 0.25}).pixels();
    ASSERT_EQ(moved.size(), QSize(1280, 720));
    for (const int y : {0, 360, 719}) {
        EXPECT_EQ(qAlpha(moved.pixel(0, y)), 0);
        EXPECT_EQ(qAlpha(moved.pixel(318, y)), 0);
        EXPECT_EQ(qAlpha(moved.pixel(321, y)), 255);
        EXPECT_EQ(qAlpha(moved.pixel(1279, y)), 255);
    }
    // Half size, a quarter turn clockwise: a 360 × 640 upright block about the centre.
    const QImage turned = NativeCompositor::applyContent(plane, {.scale = 0.5, .rotation = 90}).pixels();
    EXPECT_EQ(qAlpha(turned.pixel(640, 60)), 255);
    EXPECT_EQ(qAlpha(turned.pixel(640, 30)), 0);
    EXPECT_EQ(qAlpha(turned.pixel(450, 360)), 0);
    EXPECT_EQ(qAlpha(turned.pixel(470, 360)), 255);
    EXPECT_EQ(qAlpha(turned.pixel(810, 360)), 255);
}

TEST(NativeCompositorMasks, MasksCutFeatherAndInvert) {
    const std::vector<NativeVertex> square{{.p = {0.25, 0.25}}, {.p = {0.75, 0.25}}, {.p = {0.75, 0.75}}, {.p = {0.25, 0.75}}};
    const QPainterPath outline = NativeCompositor::path(square, QSizeF(1280, 720));
    const QImage hard = *NativeCompositor::maskImage(outline, QSize(1280, 720), false, 0);
    const QImage soft = *NativeCompositor::maskImage(outline, QSize(1280, 720), false, 20);
    const QImage inverted = *NativeCompositor::maskImage(outline, QSize(1280, 720), true, 0);
    EXPECT_EQ(qGray(hard.pixel(330, 360)), 255);
    EXPECT_EQ(qGray(hard.pixel(310, 360)), 0);
    EXPECT_EQ(qGray(inverted.pixel(330, 360)), 0);
    EXPECT_EQ(qGray(inverted.pixel(310, 360)), 255);
    // Feather 20 blurs with sigma 10: half way at the edge, nearly whole three sigmas in.
    EXPECT_NEAR(qGray(soft.pixel(320, 360)), 128, 8);
    EXPECT_GT(qGray(soft.pixel(350, 360)), 250);
    EXPECT_LT(qGray(soft.pixel(290, 360)), 5);
}
