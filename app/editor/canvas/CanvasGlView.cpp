/*
 * Hands each repaint of the OpenGL widget to the callback given at construction.
 */
#include "CanvasGlView.h"

#include <QPainter>

namespace brivon {

CanvasGlView::CanvasGlView(Paint paint, QWidget* parent) : QOpenGLWidget(parent), paint_(std::move(paint)) {
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSamples(4);
    // The format has to be set before the widget is first shown, when its context is created.
    setFormat(format);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CanvasGlView::paintGL() {
    QPainter painter(this);
    paint_(painter);
}

}  // namespace brivon
