#pragma once

// An offscreen OpenGL framebuffer to paint into with QPainter's OpenGL engine, as output
// windows do, read back as an image.
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLPaintDevice>
#include <QPainter>

#include <functional>
#include <memory>

namespace brivon::testing {

class GlFrame {
public:
    explicit GlFrame(QSize size) : size_(size) {
        surface_.setFormat(QSurfaceFormat::defaultFormat());
        surface_.create();
        context_.setFormat(QSurfaceFormat::defaultFormat());
        if (!context_.create() || !context_.makeCurrent(&surface_)) return;
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        format.setSamples(4);
        fbo_ = std::make_unique<QOpenGLFramebufferObject>(size, format);
    }
    ~GlFrame() {
        if (context_.makeCurrent(&surface_)) fbo_.reset();
    }

    bool isValid() const { return fbo_ && fbo_->isValid(); }

    // Paints a frame; `finish` waits for the GPU so that timings hold the whole frame.
    void paint(const std::function<void(QPainter&)>& draw, bool finish = true) {
        context_.makeCurrent(&surface_);
        fbo_->bind();
        Device device(fbo_.get());
        QPainter painter(&device);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRect(QPoint(0, 0), size_), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        draw(painter);
        painter.end();
        if (finish) context_.functions()->glFinish();
    }

    QImage image() {
        context_.makeCurrent(&surface_);
        return fbo_->toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

    QString renderer() {
        context_.makeCurrent(&surface_);
        return QString::fromLatin1(reinterpret_cast<const char*>(context_.functions()->glGetString(GL_RENDERER)));
    }

private:
    // Binds its framebuffer again whenever its painter takes the context back.
    class Device : public QOpenGLPaintDevice {
    public:
        explicit Device(QOpenGLFramebufferObject* fbo) : QOpenGLPaintDevice(fbo->size()), fbo_(fbo) {}
        void ensureActiveTarget() override { fbo_->bind(); }

    private:
        QOpenGLFramebufferObject* fbo_;
    };

    QSize size_;
    QOffscreenSurface surface_;
    QOpenGLContext context_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
};

}  // namespace brivon::testing
