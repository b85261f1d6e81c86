#pragma once

#include "FrameTicker.h"
#include "OutputRenderer.h"
#include "model/OutputState.h"
#include "video/VideoPlayer.h"

#include <QOpenGLWidget>

#include <memory>

namespace brivon {

class RenderContext;

// An output state drawn on OpenGL at the widget's size: what every output window and preview
// shows. Before its first state it shows the empty state: black.
class OutputView : public QOpenGLWidget {
    Q_OBJECT

public:
    explicit OutputView(std::shared_ptr<RenderContext> context, QWidget* parent = nullptr);

    void setState(OutputStatePtr state);
    const OutputStatePtr& state() const { return state_; }
    void setVideoPlayers(VideoPlayers players);

protected:
    void paintGL() override;

private:
    std::shared_ptr<RenderContext> context_;
    OutputRenderer renderer_;
    OutputStatePtr state_;
    VideoPlayers players_;
    FrameTicker ticker_;
};

}  // namespace brivon
