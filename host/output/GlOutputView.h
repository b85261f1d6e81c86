#pragma once

#include <QOpenGLWidget>

#include <memory>

namespace brivon {
class GlOutputRenderer;
}

namespace brivon::host {

// The content of a GPU output window: an OpenGL 3.3 core surface that its renderer draws into
// whenever the window is asked for a frame. The renderer's GL objects live as long as the
// widget's context.
class GlOutputView : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit GlOutputView(std::shared_ptr<GlOutputRenderer> renderer, QWidget* parent = nullptr);
    ~GlOutputView() override;

    // Whether the renderer built its programs in the widget's context.
    bool isReady() const { return ready_; }

signals:
    // The widget's own context could not draw (no OpenGL 3.3 core, programs that do not build):
    // nothing will ever show. Queued: it comes after the initialisation is over.
    void failed();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void releaseGl();

    std::shared_ptr<GlOutputRenderer> renderer_;
    bool ready_ = false;
};

}  // namespace brivon::host
