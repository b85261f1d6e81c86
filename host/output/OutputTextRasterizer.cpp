/*
 * Answers requests for text pictures from the scene handed over last, with one compositor that is
 * kept when the scene changes.
 */
#include "OutputTextRasterizer.h"

namespace brivon::host {

void OutputTextRasterizer::setScene(std::shared_ptr<const NativeScene> scene) {
    const std::lock_guard guard(lock_);
    scene_ = std::move(scene);
}

std::optional<NativeCompositor::TextAnswer> OutputTextRasterizer::textImage(const QString& key,
                                                                           const std::optional<QString>& knownRecipe) {
    // Held until the compositor has answered, so a setScene call waits for a running request and
    // cannot release the scene it is reading.
    const std::lock_guard guard(lock_);
    if (!scene_) return std::nullopt;
    // Only its text pictures are used: each request passes the scene.
    if (!compositor_)
        compositor_ = std::make_unique<NativeCompositor>(
            std::make_shared<const NativeScene>(Json::object(), NativeCompositor::srcSize.width(),
                                                NativeCompositor::srcSize.height()),
            QString());
    return compositor_->textImage(key, *scene_, knownRecipe);
}

}  // namespace brivon::host
