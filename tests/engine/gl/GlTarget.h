/*
 * Gives tests a framebuffer of a chosen size without a window, and turns what a renderer drew into
 * it into an image. The constructor makes the context current and builds a texture with a
 * framebuffer around it; resize replaces both. Callers check isValid before anything that draws,
 * since a failed setup is reported only there.
 */
#pragma once

// An offscreen OpenGL 3.3 core context with a framebuffer that GPU output renderers draw into, read
// back with glReadPixels.
#include "GlOutputRenderer.h"
#include "GlPrograms.h"

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>

namespace brivon::testing {

class GlTarget {
public:
    // Each failure returns early with gl_ null, which isValid and the destructor both test.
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
    // GL names can be deleted only while their context is current; the context itself goes
    // afterwards, with the members.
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

    // Needs a working gl_. The old names are deleted, so a value taken from fbo() earlier must be
    // fetched again, and the new texture's pixels are undefined until something draws.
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
    // Waits until the GPU has drawn everything asked of it.
    void finish() {
        makeCurrent();
        gl_->glFinish();
    }
    // The rows top first, as the window shows them.
    QImage read() {
        makeCurrent();
        gl_->glFinish();
        QImage image(size_, QImage::Format_RGBA8888_Premultiplied);
        gl_->glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        // Rows of four-byte pixels are always a multiple of 4 long, so they match the image's scan
        // lines without padding.
        gl_->glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gl_->glReadPixels(0, 0, size_.width(), size_.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
        // glReadPixels delivers the bottom row first, hence the vertical flip.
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

}  // namespace brivon::testing
