#pragma once

#include "OutputSink.h"
#include "OutputTextRasterizer.h"

#include <QPointer>

#include <memory>

namespace brivon {
class GlOutputRenderer;
}

namespace brivon::host {

class OutputFramePacer;

// An output drawn by the host itself on the GPU: each state goes to its renderer, whose scene the
// sink's text rasterizer keeps for the text pictures the renderer asks for. It never asks for the
// last state again: the renderer draws whatever it was given last.
class GlOutputSink : public OutputSink {
public:
    // Installs the rasterizer as the renderer's text provider. The pacer asks the view for frames.
    GlOutputSink(std::shared_ptr<GlOutputRenderer> renderer, OutputFramePacer* pacer);
    ~GlOutputSink() override;

    void send(const QString& state) override;
    // Stops the renderer's videos and destroys its engine.
    void close() override;
    std::unique_ptr<QWidget> createView() override;

    GlOutputRenderer& renderer() { return *renderer_; }

private:
    std::shared_ptr<GlOutputRenderer> renderer_;
    std::shared_ptr<OutputTextRasterizer> texts_;
    // Gone with the sink, so that a view outliving it calls no onFailed.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    QPointer<OutputFramePacer> pacer_;
};

}  // namespace brivon::host
