#pragma once

#include "native/NativeCompositor.h"
#include "native/NativeScene.h"

#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace brivon::host {

// The text pictures of one GPU output: the scene of the last state its renderer took and a
// compositor, made on first use, that draws the texts of that scene. Both are replaced and read
// under one lock, so a request never sees half a scene.
class OutputTextRasterizer {
public:
    void setScene(std::shared_ptr<const NativeScene> scene);
    // None before the first scene; else what the compositor answers for the key in that scene.
    std::optional<NativeCompositor::TextAnswer> textImage(const QString& key, const std::optional<QString>& knownRecipe);

private:
    std::mutex lock_;
    std::shared_ptr<const NativeScene> scene_;
    std::unique_ptr<NativeCompositor> compositor_;
};

}  // namespace brivon::host
