/*
 * Passes output states to a GPU renderer and answers its requests for text pictures. A state goes
 * to the renderer first, and the scene it accepts is then given to the text rasterizer, so both
 * work from the same one. Views share ownership of the renderer and can outlive the sink.
 */
#include "GlOutputSink.h"

#include "GlOutputView.h"
#include "OutputFramePacer.h"

#include "GlOutputRenderer.h"

namespace brivon::host {

GlOutputSink::GlOutputSink(std::shared_ptr<GlOutputRenderer> renderer, OutputFramePacer* pacer)
    : renderer_(std::move(renderer)), texts_(std::make_shared<OutputTextRasterizer>()), pacer_(pacer) {
    // The provider holds the rasterizer itself, not the sink, so it still works for a renderer
    // that a view keeps alive.
    renderer_->setTextProvider(
        [texts = texts_](const QString& key, const std::optional<QString>& knownRecipe) -> std::optional<GlTextAnswer> {
            std::optional<NativeCompositor::TextAnswer> answer = texts->textImage(key, knownRecipe);
            if (!answer) return std::nullopt;
            return GlTextAnswer{std::move(answer->recipe), std::move(answer->image)};
        });
}

GlOutputSink::~GlOutputSink() {
    close();
}

void GlOutputSink::send(const QString& state) {
    std::optional<GlOutputRenderer::Accepted> accepted = renderer_->setState(state);
    if (pacer_) pacer_->wake();
    // A text the renderer does not take leaves the texts' scene as it was too.
    if (!accepted) return;
    auto scene = std::make_shared<const NativeScene>(accepted->scene, accepted->width, accepted->height);
    texts_->setScene(std::move(scene));
}

void GlOutputSink::close() {
    renderer_->release();
}

std::unique_ptr<QWidget> GlOutputSink::createView() {
    auto view = std::make_unique<GlOutputView>(renderer_);
    // The plain view pointer is enough: the pacer skips the callback once its guarded pointer to
    // the view is null.
    if (pacer_) pacer_->pace(view.get(), [view = view.get()] { return view->paceTick(); });
    QObject::connect(view.get(), &GlOutputView::failed, view.get(), [this, alive = std::weak_ptr<int>(alive_)] {
        if (alive.lock() && onFailed) onFailed();
    });
    return view;
}

}  // namespace brivon::host
