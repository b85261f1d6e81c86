#pragma once

#include "FrameTicker.h"
#include "SceneRenderer.h"
#include "model/Scene.h"
#include "video/VideoPlayer.h"

#include <QOpenGLWidget>

#include <memory>

namespace brivon {

class RenderContext;

// One scene drawn at the widget's size on OpenGL, for the editor's canvas. With the
// transparency flag no black is drawn, so what lies under the widget shows through.
class SceneView : public QOpenGLWidget {
    Q_OBJECT

public:
    explicit SceneView(std::shared_ptr<RenderContext> context, QWidget* parent = nullptr);

    void setScene(ScenePtr scene);
    void setVideoPlayers(VideoPlayers players);
    void setTransparent(bool transparent);

protected:
    void paintGL() override;

private:
    std::shared_ptr<RenderContext> context_;
    SceneRenderer renderer_;
    ScenePtr scene_;
    VideoPlayers players_;
    bool transparent_ = false;
    FrameTicker ticker_;
};

}  // namespace brivon
