// The test pattern of a GPU output: drawn on the CPU once per size and labels, then one quad.
#include "GlOutputRenderer.h"

#include "GlPatternImage.h"

#include <QOpenGLFunctions_3_3_Core>

namespace brivon {

// Fits the scene into the target at one scale and centres it. A 1920 × 1080 scene on a 960 × 1080
// target has scales 0.5 and 1; the smaller gives 960 × 540, placed 270 pixels from the top.
void GlOutputRenderer::drawTestPattern(const Target& target) {
    qint64 sceneW = 0;
    qint64 sceneH = 0;
    {
        const std::lock_guard guard(lock_);
        sceneW = sceneW_;
        sceneH = sceneH_;
    }
    const double W = target.width;
    const double H = target.height;
    const double sx = W / static_cast<double>(sceneW);
    const double sy = H / static_cast<double>(sceneH);
    const double s = sx <= sy ? sx : sy;
    const double w = s * static_cast<double>(sceneW);
    const double h = s * static_cast<double>(sceneH);
    const QStringList labels = GlPatternImage::labels(sceneW, sceneH, target.width, target.height);
    const std::optional<Texture> texture = patternTexture(static_cast<int>(w), static_cast<int>(h), labels);
    if (!texture) return;
    GlUniforms uniforms;
    uniforms.view = {static_cast<float>(W), static_cast<float>(H), 0, 0};
    // Scale 1 and no shift, as the quad is already given in target pixels.
    uniforms.place = {1, 0, 0, 0};
    uniforms.cover = {0, 0, 0, 1};
    draws_.push_back({.kind = Draw::Kind::bindTarget});
    // The group shader divides colour by alpha, which suits the premultiplied pattern texture.
    recordQuad(programs_.group, uniforms, texture->id, static_cast<float>((W - w) / 2), static_cast<float>((H - h) / 2),
               static_cast<float>(w), static_cast<float>(h), false);
    playBack(target, {0, 0, 0, 0});
}

std::optional<GlOutputRenderer::Texture> GlOutputRenderer::patternTexture(int width, int height,
                                                                          const QStringList& labels) {
    // Size and labels together identify the picture; a change in either one redraws it.
    if (patternTexture_.id && patternTexture_.width == width && patternTexture_.height == height &&
        patternLabels_ == labels)
        return patternTexture_;
    const QImage image = GlPatternImage::render(width, height, labels);
    if (image.isNull()) return std::nullopt;
    const std::optional<Texture> texture = textureFrom(image);
    if (!texture) return std::nullopt;
    // Replaced only after the new texture exists, so a failure keeps the old texture and its
    // labels matched.
    deleteTexture(patternTexture_);
    patternTexture_ = *texture;
    patternLabels_ = labels;
    return patternTexture_;
}

}  // namespace brivon
