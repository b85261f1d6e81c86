/*
 * Draws the renderer's picture into a widget when a pacer tick finds a reason to. paceTick()
 * requests a repaint, paintGL() carries it out and clears the marks that asked for it, and a tick
 * without a request may free textures instead. ready_ guards the GL work: initializeGL() sets it
 * for a context and releaseGl() clears it.
 */
#include "GlOutputView.h"

#include "GlOutputRenderer.h"

#include <QOpenGLContext>

#include <cmath>

namespace brivon::host {

GlOutputView::GlOutputView(std::shared_ptr<GlOutputRenderer> renderer, QWidget* parent)
    : QOpenGLWidget(parent), renderer_(std::move(renderer)) {
    setFormat(GlPrograms::surfaceFormat());
    // Every frame covers the whole widget: nothing behind it is painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

GlOutputView::~GlOutputView() {
    disconnect(contextGoing_);
    releaseGl();
}

void GlOutputView::initializeGL() {
    // A context that goes away (the widget moved to another window) takes the textures with it.
    disconnect(contextGoing_);
    contextGoing_ = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &GlOutputView::releaseGl);
    ready_ = renderer_->initGl(*context());
    stale_ = true;
    if (!ready_) QMetaObject::invokeMethod(this, &GlOutputView::failed, Qt::QueuedConnection);
}

QSize GlOutputView::pixelSize() const {
    const qreal ratio = devicePixelRatioF();
    // Logical size times screen scale, rounded: 853 at 1.25 is 1066.25, so 1066 pixels.
    return {static_cast<int>(std::lround(width() * ratio)), static_cast<int>(std::lround(height() * ratio))};
}

bool GlOutputView::paceTick() {
    if (isVisible() && (stale_ || drawnSize_ != pixelSize() || renderer_->wantsFrame())) {
        pending_ = true;
        update();
        return true;
    }
    if (renderer_->tidy() && ready_) {
        // Ticks come outside painting, so the context must be made current before textures are
        // freed.
        makeCurrent();
        renderer_->freeTextures();
        doneCurrent();
    }
    return false;
}

void GlOutputView::paintGL() {
    if (!ready_) return;
    const QSize pixels = pixelSize();
    // QOpenGLWidget paints into a framebuffer of its own, not into number 0.
    renderer_->draw(defaultFramebufferObject(), pixels);
    stale_ = false;
    pending_ = false;
    drawnSize_ = pixels;
    ++framesDrawn_;
}

void GlOutputView::releaseGl() {
    if (!ready_) return;
    // Cleared first, so a second call does nothing.
    ready_ = false;
    makeCurrent();
    renderer_->releaseGl();
    doneCurrent();
}

}  // namespace brivon::host
