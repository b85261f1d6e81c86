#pragma once

#include <QImage>
#include <QtGlobal>

#include <optional>

namespace brivon {

struct NativeEffects;
struct NativeTextRecipe;

// Draws a text paint with its layer's effects into a picture of the 1280 × 720 design canvas:
// every effect is one more drawing of the text (shadow, glow, bevel dark and light sides, stroke)
// under the text itself, blurred as a Gaussian with the canvas's edges extended. Each drawing is
// rasterised and blurred only over the ink's bounds grown by its blur, which gives the same
// picture as working on the whole canvas. Safe to use from any thread.
class NativeTextRenderer {
public:
    // What the GPU renderer uploads as it stands.
    static constexpr QImage::Format format = QImage::Format_RGBA8888_Premultiplied;
    // Wider blurs are drawn at this radius: far wider than the canvas, they change nothing one
    // can see, and every size computed from them stays in range.
    static constexpr double largestBlur = 4096;

    // The picture, transparent where nothing is drawn; none when nothing could be drawn (an arc
    // without text) or no picture could be made.
    static std::optional<QImage> render(const NativeTextRecipe& recipe, quint32 argb, const NativeEffects& effects);
};

}  // namespace brivon
