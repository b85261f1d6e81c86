#pragma once

// An offscreen OpenGL 3.3 core context with a framebuffer to draw GPU outputs into, read back
// with glReadPixels, and output states built from layer JSON.
#include "GlOutputRenderer.h"
#include "GlPrograms.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>

#include <algorithm>
#include <string>

namespace brivon::testing {

class GlTarget {
public:
    explicit GlTarget(QSize size) {
        surface_.setFormat(GlPrograms::surfaceFormat());
        surface_.create();
        context_.setFormat(GlPrograms::surfaceFormat());
        if (!context_.create() || !context_.makeCurrent(&surface_)) return;
        gl_ = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(&context_);
        if (!gl_ || !gl_->initializeOpenGLFunctions()) {
            gl_ = nullptr;
            return;
        }
        resize(size);
    }
    ~GlTarget() {
        if (!gl_ || !context_.makeCurrent(&surface_)) return;
        gl_->glDeleteFramebuffers(1, &fbo_);
        gl_->glDeleteTextures(1, &texture_);
    }

    bool isValid() const { return gl_ && fbo_; }
    QOpenGLContext& context() { return context_; }
    QSize size() const { return size_; }
    unsigned fbo() const { return fbo_; }
    void makeCurrent() { context_.makeCurrent(&surface_); }

    void resize(QSize size) {
        makeCurrent();
        if (fbo_) gl_->glDeleteFramebuffers(1, &fbo_);
        if (texture_) gl_->glDeleteTextures(1, &texture_);
        size_ = size;
        gl_->glGenTextures(1, &texture_);
        gl_->glBindTexture(GL_TEXTURE_2D, texture_);
        gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width(), size.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl_->glGenFramebuffers(1, &fbo_);
        gl_->glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        gl_->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        if (gl_->glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) fbo_ = 0;
    }

    // A window's frame: cleared to black by the renderer.
    QImage drawn(GlOutputRenderer& renderer) {
        makeCurrent();
        renderer.draw(fbo_, size_);
        return read();
    }
    // The rows top first, as the window shows them.
    QImage read() {
        makeCurrent();
        gl_->glFinish();
        QImage image(size_, QImage::Format_RGBA8888_Premultiplied);
        gl_->glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        gl_->glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gl_->glReadPixels(0, 0, size_.width(), size_.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
        return image.mirrored(false, true);
    }

private:
    QOffscreenSurface surface_;
    QOpenGLContext context_;
    QOpenGLFunctions_3_3_Core* gl_ = nullptr;
    unsigned fbo_ = 0;
    unsigned texture_ = 0;
    QSize size_;
};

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
