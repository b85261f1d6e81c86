#pragma once

#include <QOpenGLWidget>

#include <functional>

namespace brivon {

// The canvas's picture on a graphics card: an OpenGL widget over the whole canvas, four samples
// a pixel, that paints with the canvas's drawing and lets pointer events through to it.
class CanvasGlView : public QOpenGLWidget {
    Q_OBJECT

public:
    using Paint = std::function<void(QPainter&)>;

    CanvasGlView(Paint paint, QWidget* parent);

protected:
    void paintGL() override;

private:
    Paint paint_;
};

}  // namespace brivon
