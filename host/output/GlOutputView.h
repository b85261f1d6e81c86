#pragma once

#include <QOpenGLWidget>

#include <memory>

namespace brivon {
class GlOutputRenderer;
}

namespace brivon::host {

// The content of a GPU output window: an OpenGL 3.3 core surface that its renderer draws into.
// At each of the pacer's ticks it asks for a frame only when the picture can differ from the one
// drawn last; a still picture costs no drawing. The renderer's GL objects live as long as the
// widget's context.
class GlOutputView : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit GlOutputView(std::shared_ptr<GlOutputRenderer> renderer, QWidget* parent = nullptr);
    ~GlOutputView() override;

    // Whether the renderer built its programs in the widget's context.
    bool isReady() const { return ready_; }
    // Frames drawn since the view was made.
    long long framesDrawn() const { return framesDrawn_; }
    // A tick asked for a frame that is not drawn yet.
    bool framePending() const { return pending_; }

    // The pacer's tick: a frame when something new is to be shown, else the renderer's chores.
    // Whether it asked for a frame.
    bool paceTick();

signals:
    // The widget's own context could not draw (no OpenGL 3.3 core, programs that do not build):
    // nothing will ever show. Queued: it comes after the initialisation is over.
    void failed();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void releaseGl();

    QSize pixelSize() const;

    std::shared_ptr<GlOutputRenderer> renderer_;
    // Releases the renderer's objects when the current context goes. Ended in this class's
    // destructor: the base destroys the context after it, when no slot of this part may run.
    QMetaObject::Connection contextGoing_;
    bool ready_ = false;
    // A new context, or none drawn yet: its picture is still to be made.
    bool stale_ = true;
    QSize drawnSize_;
    long long framesDrawn_ = 0;
    bool pending_ = false;
};

}  // namespace brivon::host
