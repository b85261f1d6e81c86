// Every drawing case through the scene renderer, the GPU output renderer and the native
// compositor: the three frames must show one picture. A case is one row of the table.
#include "FoldedQuads.h"
#include "SamePicture.h"

#include "model/MeshWarp.h"
#include "model/QuadMapping.h"
#include "model/Shape.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

namespace brivon::testing {
namespace {

const QSize frameSize(960, 540);

// Images of the design surface's size, a small and a large one: colour ramps with marks, so that a
// shifted or stretched picture shows; the alpha ones fade out to the right and have a transparent
// hole.
QImage pattern(QSize size, bool alpha, QImage::Format format) {
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const double u = (x + 0.5) / size.width();
            const double v = (y + 0.5) / size.height();
            int r = static_cast<int>(255 * u);
            int g = static_cast<int>(255 * v);
            int b = static_cast<int>(255 * (1 - u) * (1 - v)) / 2 + 64;
            if ((u > 0.2 && u < 0.3 && v > 0.2 && v < 0.4) || (u > 0.6 && u < 0.8 && v > 0.65 && v < 0.75)) r = g = b = 255;
            int a = 255;
            if (alpha) {
                a = u < 0.6 ? 255 : static_cast<int>(255 * (1 - (u - 0.6) / 0.5));
                if (u > 0.35 && u < 0.5 && v > 0.5 && v < 0.8) a = 0;
            }
            image.setPixel(x, y, qRgba(r, g, b, a));
        }
    return image.convertToFormat(format);
}

// Black to white from left to right, for the luma key.
QImage greyRamp() {
    QImage image(1280, 720, QImage::Format_RGB32);
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 1280; ++x) {
            const int l = x * 255 / 1279;
            image.setPixel(x, y, qRgb(l, l, l));
        }
    return image;
}

std::string image(const char* name) {
    return std::string(R"({"type": "image", "path": "library/)") + name + R"("})";
}

constexpr const char* plainQuad = "[[0.1, 0.1], [0.9, 0.1], [0.9, 0.9], [0.1, 0.9]]";
// The corners the editor's distort handles leave: no two sides parallel.
constexpr const char* warpedQuad = "[[0.1244, 0.1736], [0.3859, 0.0899], [0.4278, 0.5139], [0.0721, 0.4581]]";
constexpr const char* largeWarpedQuad = "[[0.15, 0.08], [0.88, 0.2], [0.8, 0.92], [0.08, 0.78]]";
constexpr const char* maskOutline = "[[0.1012, 0.2220], [0.8738, 0.2046], [0.7982, 0.9333], [0.3307, 0.9783]]";

std::string quadLayer(const std::string& id, const char* vertices, const std::string& paint, const std::string& more = "",
                      const char* kind = "quad") {
    return R"({"id": ")" + id + R"(", "shape": {"kind": ")" + kind + R"(", "vertices": )" + vertices +
           R"(}, "paint": )" + paint + R"(, "opacity": 1.0, "visible": true)" + (more.empty() ? "" : ", " + more) + "}";
}

std::string mask(double feather = 0, bool inverted = false) {
    return std::string(R"("mask": {"vertices": )") + maskOutline + R"(, "feather": )" + std::to_string(feather) +
           R"(, "inverted": )" + (inverted ? "true" : "false") + "}";
}

// A 3 × 3 mesh at rest but for the offsets given by grid point index (row by row, 4 a row).
std::string mesh(std::initializer_list<std::pair<int, QPointF>> moved) {
    std::string offsets;
    for (int i = 0; i < 16; ++i) {
        QPointF o;
        for (const auto& [index, offset] : moved)
            if (index == i) o = offset;
        offsets += (i ? ", [" : "[") + std::to_string(o.x()) + ", " + std::to_string(o.y()) + "]";
    }
    return R"("mesh": {"cols": 3, "rows": 3, "offsets": [)" + offsets + "]}";
}

std::string hugeText() {
    std::string text;
    text.reserve(1 << 20);
    while (text.size() < (1 << 20)) text += "Brilho na parede ";
    return R"({"type": "text", "text": ")" + text + R"(", "argb": 4294967295})";
}

struct Case {
    const char* name;
    // The scene's "mappings" entries and its "groups".
    std::string mappings;
    std::string groups = "";
    // Over the layers' region: the mean difference and the largest one (see Difference). The
    // default allows for pictures shrunk and edges antialiased in each renderer's own way.
    double meanTolerance = 3;
    int largestTolerance = 48;
    // Nothing may be drawn more than 2 px outside the outer grid line of the meshed layers.
    bool withinGrid = false;
    // Nothing may be drawn more than 1 px outside the layers' outlines.
    bool withinOutline = false;
    // Set while another change is needed for the case to pass: the case is skipped, saying why
    // (BRIVON_SAME_PICTURE_ALL runs it all the same).
    const char* knownBad = nullptr;
};

// gtest names a case by its name alone: a row may hold a megabyte of text.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

const std::string alphaImage = image("alpha.png");
const std::string opaqueImage = image("opaque.png");

std::vector<Case> cases() {
    const std::string nearEdge = mesh({{5, QPointF(0.0, -0.22)}});
    const std::string folded = mesh({{5, QPointF(0.4, 0.05)}});
    const std::string bent = mesh({{5, QPointF(0.03, -0.04)}, {10, QPointF(-0.03, 0.04)}});
    return {
        {"HardMaskPlainQuadOpaque", quadLayer("l", plainQuad, opaqueImage, mask())},
        {"HardMaskWarpedQuadAlpha", quadLayer("l", warpedQuad, alphaImage, mask())},
        {"HardMaskWarpedQuadAlpha16", quadLayer("l", warpedQuad, image("alpha16.png"), mask())},
        {"HardMaskWarpedQuadSmallAlpha", quadLayer("l", largeWarpedQuad, image("small.png"), mask())},
        {"FeatheredMaskWarpedQuadAlpha", quadLayer("l", largeWarpedQuad, alphaImage, mask(40))},
        {"FeatheredMaskPlainQuadOpaque", quadLayer("l", plainQuad, opaqueImage, mask(24))},
        {"InvertedMaskPlainQuadAlpha", quadLayer("l", plainQuad, alphaImage, mask(0, true))},
        {"InvertedFeatheredMaskWarpedQuadOpaque", quadLayer("l", largeWarpedQuad, opaqueImage, mask(30, true))},
        {"MeshBentOverOpaqueImage", quadLayer("l", plainQuad, opaqueImage, bent), "", 3, 48, true},
        {"MeshBentOverAlphaImage", quadLayer("l", plainQuad, alphaImage, bent), "", 3, 48, true},
        {"MeshPointNearAnEdge", quadLayer("l", plainQuad, opaqueImage, nearEdge), "", 3, 48, true},
        // The canvas and the native compositor grow a fold's flat halves by the cells' overlap,
        // the GPU output does not: where nothing covers them, a fringe of 1-2 px at the hole.
        {"MeshFoldedByTheUser", quadLayer("l", plainQuad, opaqueImage, folded), "", 3, 100, true},
        {"StrokeShadowGlowOnMaskedLayer",
         quadLayer("l", largeWarpedQuad, alphaImage,
                   mask() + R"(, "effects": {"stroke": {"width": 8, "argb": 4294967040},
                      "shadow": {"dx": 12, "dy": 12, "blur": 16, "argb": 3422552064},
                      "glow": {"radius": 30, "argb": 4282566901}})")},
        {"MaskedMeshWithGlow",
         quadLayer("l", largeWarpedQuad, alphaImage,
                   mask() + ", " + bent + R"(, "effects": {"glow": {"radius": 24, "argb": 4282566901}})")},
        {"LumaKey", quadLayer("l", largeWarpedQuad, image("ramp.png"), R"("lumaKey": true)")},
        {"GroupWithOpacity",
         quadLayer("a", plainQuad, opaqueImage, R"("groupId": "g")") + ", " +
             quadLayer("b", warpedQuad, R"({"type": "color", "argb": 4278255360})", R"("groupId": "g")"),
         R"({"id": "g", "name": "G", "visible": true, "opacity": 0.5})"},
        {"ContentTransform",
         quadLayer("l", largeWarpedQuad, alphaImage, R"("content": {"x": 0.1, "y": -0.05, "scale": 1.3, "rotation": 20})")},
        {"Ellipse", quadLayer("l", largeWarpedQuad, opaqueImage, "", "ellipse")},
        // Corners dragged across the quad: the polygon of the outline, the picture cover-fitted
        // into its bounds.
        {.name = crossedQuad.name, .mappings = quadLayer("l", crossedQuad.vertices, opaqueImage), .withinOutline = true},
        {.name = sliverQuad.name, .mappings = quadLayer("l", sliverQuad.vertices, opaqueImage), .withinOutline = true},
        // Above a megapixel: decoded off the thread that draws, and in strips on the GPU output.
        {"LargePictureWarpedQuadAlpha", quadLayer("l", largeWarpedQuad, image("large.png"))},
        // Text is all glyph edges: the canvas rasterises the glyphs through the warp, the others
        // warp a picture of the text, so edge pixels differ everywhere by a fraction of a pixel.
        {"ShortText",
         quadLayer("l", largeWarpedQuad, R"({"type": "text", "text": "Brilho na parede", "argb": 4294945280})",
                   R"("effects": {"stroke": {"width": 6, "argb": 4278190335}})"),
         "", 38, 56},
        {"MegabyteOfText", quadLayer("l", plainQuad, hugeText()), "", 38, 56, false},
    };
}

class SamePicture : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() {
        media = new QTemporaryDir;
        ASSERT_TRUE(media->isValid());
        ASSERT_TRUE(QDir().mkpath(media->filePath("library")));
        const auto save = [](const QImage& picture, const char* name) {
            ASSERT_TRUE(picture.save(media->filePath(QStringLiteral("library/") + name))) << name;
        };
        save(pattern(QSize(1280, 720), false, QImage::Format_RGB32), "opaque.png");
        save(pattern(QSize(1280, 720), true, QImage::Format_ARGB32), "alpha.png");
        save(pattern(QSize(1280, 720), true, QImage::Format_RGBA64), "alpha16.png");
        save(pattern(QSize(320, 180), true, QImage::Format_ARGB32), "small.png");
        save(greyRamp(), "ramp.png");
        save(pattern(QSize(2560, 1440), true, QImage::Format_ARGB32), "large.png");
    }
    static void TearDownTestSuite() {
        delete media;
        media = nullptr;
    }

    static QTemporaryDir* media;
};

QTemporaryDir* SamePicture::media = nullptr;

// The outer lines of the mesh grids the editor draws for the scene's meshed layers, in frame pixels.
QPainterPath outerGridLines(const Json& scene) {
    QPainterPath path;
    for (const Json& entry : scene["mappings"]) {
        const QuadMappingPtr layer = layerFromJson(entry);
        if (!layer->mesh) continue;
        const std::vector<std::vector<QPointF>> lines = layer->mesh->gridLines(layer->shape->points());
        const auto rows = static_cast<std::size_t>(layer->mesh->rows);
        const auto cols = static_cast<std::size_t>(layer->mesh->cols);
        // Top left to right, right side down, bottom right to left, left side up.
        std::vector<QPointF> outline = lines[0];
        outline.insert(outline.end(), lines[rows + 1 + cols].begin(), lines[rows + 1 + cols].end());
        outline.insert(outline.end(), lines[rows].rbegin(), lines[rows].rend());
        outline.insert(outline.end(), lines[rows + 1].rbegin(), lines[rows + 1].rend());
        QPolygonF polygon;
        for (const QPointF& p : outline) polygon << QPointF(p.x() * frameSize.width(), p.y() * frameSize.height());
        path.addPolygon(polygon);
        path.closeSubpath();
    }
    return path;
}

// The outlines of the scene's layers, in frame pixels.
QPainterPath outlines(const Json& scene) {
    QPainterPath path;
    for (const Json& entry : scene["mappings"]) path.addPath(layerFromJson(entry)->shape->path(frameSize));
    return path;
}

TEST_P(SamePicture, EveryRendererDrawsIt) {
    const Case& c = GetParam();
    if (c.knownBad && !qEnvironmentVariableIsSet("BRIVON_SAME_PICTURE_ALL")) GTEST_SKIP() << c.knownBad;
    const Json scene = sceneOfLayers(c.mappings, c.groups);
    const QString root = media->path();
    const QImage canvas = drawnByScene(scene, root, frameSize);
    const std::optional<QImage> gpu = drawnByGpu(scene, root, frameSize);
    ASSERT_TRUE(gpu) << "no OpenGL 3.3 core context";
    const QImage native = drawnByNative(scene, root, frameSize);
    ASSERT_EQ(native.size(), frameSize);

    // Three black frames would show nothing of the case.
    ASSERT_TRUE(drawnOutside(canvas, QPainterPath(), 0)) << "the canvas draws nothing";
    const QImage region = drawnRegion({canvas, *gpu, native}, 2);
    const struct {
        const char* name;
        const QImage& frame;
    } others[] = {{"GPU output", *gpu}, {"native compositor", native}};
    bool differ = false;
    for (const auto& other : others) {
        const Difference d = differenceOf(canvas, other.frame, region);
        const bool within = d.mean <= c.meanTolerance && d.largest <= c.largestTolerance;
        EXPECT_TRUE(within) << other.name << " against the canvas: mean " << d.mean << " (at most " << c.meanTolerance
                            << "), largest " << d.largest << " (at most " << c.largestTolerance << ") at ("
                            << d.worstAt.x() << ", " << d.worstAt.y() << ")";
        differ = differ || !within;
        if (qEnvironmentVariableIsSet("BRIVON_SAME_PICTURE_DIR"))
            std::printf("%s, %s: mean %.2f, largest %d\n", c.name, other.name, d.mean, d.largest);
    }
    const struct {
        const char* name;
        const QImage& frame;
    } all[] = {{"canvas", canvas}, {"GPU output", *gpu}, {"native compositor", native}};
    if (c.withinGrid) {
        const QPainterPath outer = outerGridLines(scene);
        for (const auto& one : all) {
            const std::optional<QPoint> outside = drawnOutside(one.frame, outer, 2);
            EXPECT_FALSE(outside) << one.name << " draws at (" << outside->x() << ", " << outside->y()
                                  << "), more than 2 px outside the outer grid line";
            differ = differ || outside;
        }
    }
    if (c.withinOutline) {
        const QPainterPath outline = outlines(scene);
        for (const auto& one : all) {
            const std::optional<QPoint> outside = drawnOutside(one.frame, outline, 1);
            EXPECT_FALSE(outside) << one.name << " draws at (" << outside->x() << ", " << outside->y()
                                  << "), more than 1 px outside the outline";
            differ = differ || outside;
        }
    }
    if (qEnvironmentVariableIsSet("BRIVON_SAME_PICTURE_DIR")) {
        const QString dir = qEnvironmentVariable("BRIVON_SAME_PICTURE_DIR") + "/" + c.name;
        canvas.save(dir + "-canvas.png");
        gpu->save(dir + "-gpu.png");
        native.save(dir + "-native.png");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SamePicture, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brivon::testing
