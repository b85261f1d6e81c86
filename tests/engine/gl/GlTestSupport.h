#pragma once

// GPU output renderers drawing into an offscreen framebuffer, and output states built from layer
// JSON.
#include "GlOutputRenderer.h"
#include "GlTarget.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <string>

namespace brivon::testing {

// An output state of one output of that size with these layers ("mappings" entries).
inline QString stateOf(const std::string& mappings, const std::string& extra = R"("mode": "normal")",
                       const std::string& resolution = "[1920, 1080]") {
    return QString::fromStdString(R"({"scene": {"version": 6, "outputs": [{"id": "out-1", "resolution": )" +
                                  resolution + R"(}], "mappings": [)" + mappings + "]}, " + extra + "}");
}

// A quad over (x0, y0)–(x1, y1) of the output showing `paint`, with more layer keys.
inline std::string quadLayer(const std::string& id, double x0, double y0, double x1, double y1,
                             const std::string& paint, const std::string& more = "") {
    const auto n = [](double v) { return std::to_string(v); };
    return R"({"id": ")" + id + R"(", "shape": {"kind": "quad", "vertices": [[)" + n(x0) + ", " + n(y0) + "], [" +
           n(x1) + ", " + n(y0) + "], [" + n(x1) + ", " + n(y1) + "], [" + n(x0) + ", " + n(y1) + R"(]]}, "paint": )" +
           paint + R"(, "opacity": 1.0, "visible": true)" + (more.empty() ? "" : ", " + more) + "}";
}

inline std::string colour(QRgb argb) {
    return R"({"type": "color", "argb": )" + std::to_string(argb) + "}";
}

// Channels within the tolerance; the frame is opaque.
inline ::testing::AssertionResult pixelIs(const QImage& image, int x, int y, QColor expected, int tolerance = 3) {
    const QColor actual = image.pixelColor(x, y);
    const int worst = std::max({std::abs(actual.red() - expected.red()), std::abs(actual.green() - expected.green()),
                                std::abs(actual.blue() - expected.blue())});
    if (worst <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                         << actual.name().toStdString() << ", not " << expected.name().toStdString();
}

// A renderer drawing into an offscreen target; its GL objects go before the context.
class GlRendererTest : public ::testing::Test {
protected:
    explicit GlRendererTest(QSize size = QSize(1920, 1080)) : target(size) {}
    void SetUp() override {
        ASSERT_TRUE(target.isValid()) << "no OpenGL 3.3 core context";
        target.makeCurrent();
        ASSERT_TRUE(renderer->initGl(target.context()));
    }
    void TearDown() override {
        target.makeCurrent();
        renderer->releaseGl();
    }

    QImage draw() { return target.drawn(*renderer); }

    QString mediaRoot;
    GlTarget target;
    std::unique_ptr<GlOutputRenderer> renderer = std::make_unique<GlOutputRenderer>([this] { return mediaRoot; });
};

}  // namespace brivon::testing
