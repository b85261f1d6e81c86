// The GPU output renderer's drawing: the engine's draw list fitted into the target, recorded as
// draws and played back with one upload of uniforms and quads.
#include "GlOutputRenderer.h"

#include "GlMediaFiles.h"
#include "GlOpaqueCover.h"
#include "GlVideoSource.h"

#include "brivon_engine.h"

#include <QDebug>
#include <QOpenGLFunctions_3_3_Core>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brivon {

namespace {

// Turns the engine's draw list for one moment into OpenGL draws in two passes. The recording pass
// walks the list's commands and appends to three shared lists: uniform blocks, quad corners and
// draws that point into both by index. The playback pass uploads the blocks and quads once, runs
// the draws in order, then empties the lists for the next frame. The list's vertices and masks
// have to be on the GPU before playback. Groups are drawn into a texture of the target's size,
// then composed onto the target as one quad. All of it needs the renderer's OpenGL context to be
// current.
constexpr int listLogLines = 8;
// Once this many masks are held, maskTexture deletes the one made first for each new one.
constexpr std::size_t maskTexturesKept = 64;

// A texture drawn at its own size from output pixel (x, y): whole target pixels show whole texels.
bool texelsOnPixels(const GlUniforms& placed, float x, float y) {
    // The sum is tested, not each term: x = 10.5 with an offset of 0.5 lands on pixel 11 and
    // passes, while x = 10 with that offset falls between pixels and fails. The scale must be
    // exactly 1.
    const auto whole = [](double value) { return value == std::floor(value); };
    return placed.place[0] == 1 && whole(static_cast<double>(x) + placed.place[1]) &&
           whole(static_cast<double>(y) + placed.place[2]);
}

}  // namespace

// Records and plays back the picture at tUs. sceneW and sceneH, the output's own size, are divided
// by, so they must be above zero.
void GlOutputRenderer::drawScene(std::int64_t tUs, qint64 sceneW, qint64 sceneH, const Target& target) {
    std::int64_t generation = 0;
    {
        // The lock covers only the copy of the generation, so loading texts and images below does
        // not hold it.
        const std::lock_guard guard(lock_);
        generation = sceneGeneration_;
    }
    // Texts are loaded, and image sizes declared, before the draw list for the same time is asked
    // for. An image still being decoded returns nothing here and is tried again on the next frame.
    for (const std::string& key : mediaKeys(tUs)) {
        if (key.starts_with("text:")) {
            if (textGeneration_ != generation || !texts_.contains(key)) loadText(key);
        } else if (!GlMediaFiles::isVideoKey(key) && !declared_.contains(key)) {
            if (const std::optional<Texture> image = imageTexture(key)) declare(key, image->width, image->height);
        }
    }
    // Set only after the loop: while it still holds the old generation, every text key of this
    // frame is loaded again, not just the first.
    textGeneration_ = generation;

    const brv_draw_list* list = brv_engine_draw_list(engine_, tUs);
    // Without a list nothing has been recorded yet, so the target keeps what it held.
    if (!list) return;
    const int W = target.width;
    const int H = target.height;
    // This may leave the group framebuffer bound; the bindTarget that opens the recording puts the
    // target back.
    ensureGroupTarget(W, H);
    uploadVertices(*list);
    std::vector<Texture> images;
    images.reserve(static_cast<std::size_t>(std::max(list->image_count, 0)));
    for (std::int32_t i = 0; i < list->image_count; ++i) {
        const brv_mask_ref& image = list->images[i];
        // One entry per list image, even when no texture could be made (its id is then 0), so that
        // the commands' image and clip indices still match.
        images.push_back(maskTexture(image.pixels, image.width, image.height, image.hash));
    }
    if (logCount_ < listLogLines) {
        ++logCount_;
        log(QStringLiteral("[brivon] saída OpenGL: lista %1 cmds, %2 vértices, %3 máscaras, alvo %4x%5")
                .arg(list->cmd_count)
                .arg(list->vertex_count)
                .arg(list->image_count)
                .arg(W)
                .arg(H));
    }

    // The output fitted into the target, centred; the horizontal ratio on a tie.
    const double sx = static_cast<double>(W) / static_cast<double>(sceneW);
    const double sy = static_cast<double>(H) / static_cast<double>(sceneH);
    // The smaller ratio, so the whole output fits. An output of 1920 × 1080 in a target of 960 ×
    // 600 gives ratios 0.5 and 0.556: s is 0.5, offX is 0, offY is (600 - 540) / 2 = 30, and the
    // scissor becomes 0, 30, 960, 540.
    const double s = sx <= sy ? sx : sy;
    const double offX = (W - s * static_cast<double>(sceneW)) / 2;
    const double offY = (H - s * static_cast<double>(sceneH)) / 2;
    const int scissorX = std::max(static_cast<int>(offX), 0);
    const int scissorY = std::max(static_cast<int>(offY), 0);
    // At least one pixel each way, however small the fitted output; playBack also takes a width of
    // 0 to mean no scissor at all.
    const int scissorW = std::max(std::min(static_cast<int>(s * static_cast<double>(sceneW)), W - scissorX), 1);
    const int scissorH = std::max(std::min(static_cast<int>(s * static_cast<double>(sceneH)), H - scissorY), 1);

    GlUniforms placed;
    placed.view = {static_cast<float>(W), static_cast<float>(H), 0, 0};
    // Scale and offset from output to target pixels. Layers and effects start from a copy of these
    // uniforms, so their own coordinates stay in output pixels.
    placed.place = {static_cast<float>(s), static_cast<float>(offX), static_cast<float>(offY), 0};

    draws_.push_back({.kind = Draw::Kind::bindTarget});
    float groupOpacity = 1;
    std::int32_t groupLuma = 0;
    // The group target is cleared and composed only where the group's commands draw: elsewhere it
    // stays transparent, which composes to nothing.
    std::optional<std::size_t> groupDraw;
    Bounds bounds;
    // Grows the open group's bounds, kept in target pixels because the group's area and quad are
    // set in them.
    const auto toTarget = [&](double x, double y) { bounds.add(x * s + offX, y * s + offY); };
    const GlPlacement placement{s, offX, offY, {scissorX, scissorY, scissorW, scissorH}};
    for (std::int32_t i = 0; i < list->cmd_count; ++i) {
        const brv_draw_cmd& cmd = list->cmds[i];
        switch (cmd.kind) {
        case BRV_CMD_LAYER:
            // A solid colour over the whole output hides everything before it: the output is
            // cleared to it instead, which spares a pass over every pixel.
            if (!groupDraw && coversOutputOpaquely(cmd, list->vertices, list->vertex_count, placement)) {
                // Only the draws go. Blocks and quads already recorded stay, unused, so the
                // indices taken from their sizes remain right. This is limited to layers outside a
                // group, since clearing would also drop the open group's bindGroup, to which
                // groupDraw points.
                draws_.clear();
                draws_.push_back({.kind = Draw::Kind::bindTarget});
                draws_.push_back({.kind = Draw::Kind::clear, .colour = GlUniforms::rgba(cmd.argb)});
                break;
            }
            // Bounds grow only when the layer was recorded: recordLayer has then checked the
            // vertex range read here. A vertex is five floats, the first two its position.
            if (recordLayer(cmd, images, list->vertex_count, placed) && groupDraw) {
                for (std::int32_t v = cmd.first_vertex; v < cmd.first_vertex + cmd.vertex_count; ++v)
                    toTarget(list->vertices[5 * v], list->vertices[5 * v + 1]);
            }
            break;
        case BRV_CMD_EFFECT: {
            // An effect is nothing but its image, so a bad index or a mask without a texture
            // leaves it out.
            if (cmd.image < 0 || cmd.image >= list->image_count || !images[cmd.image].id) break;
            const Texture& image = images[cmd.image];
            GlUniforms uniforms = placed;
            uniforms.color = GlUniforms::rgba(cmd.argb);
            uniforms.cover = {0, 0, 0, cmd.opacity};
            uniforms.flags2 = {cmd.luma, 0, 0, 0};
            recordQuad(programs_.fx, uniforms, image.id, cmd.fx_x, cmd.fx_y, static_cast<float>(image.width),
                       static_cast<float>(image.height), texelsOnPixels(placed, cmd.fx_x, cmd.fx_y));
            if (groupDraw) {
                toTarget(cmd.fx_x, cmd.fx_y);
                toTarget(cmd.fx_x + static_cast<float>(image.width), cmd.fx_y + static_cast<float>(image.height));
            }
            break;
        }
        case BRV_CMD_GROUP_BEGIN:
            // The index of the bindGroup draw, whose area is known only at the group's end. An
            // index stays valid while draws_ grows, where a pointer might not.
            groupDraw = draws_.size();
            bounds = Bounds();
            draws_.push_back({.kind = Draw::Kind::bindGroup});
            // Kept until the group ends: opacity and luma apply to the composed group as a whole,
            // not to each layer in it.
            groupOpacity = cmd.opacity;
            groupLuma = cmd.luma;
            break;
        case BRV_CMD_GROUP_END: {
            draws_.push_back({.kind = Draw::Kind::bindTarget});
            if (!groupDraw) break;
            // Whole pixels around everything drawn, one more for the edges' smoothing.
            const int x0 = std::clamp(static_cast<int>(std::floor(bounds.x0)) - 1, 0, W);
            const int y0 = std::clamp(static_cast<int>(std::floor(bounds.y0)) - 1, 0, H);
            const int x1 = std::clamp(static_cast<int>(std::ceil(bounds.x1)) + 1, 0, W);
            const int y1 = std::clamp(static_cast<int>(std::ceil(bounds.y1)) + 1, 0, H);
            draws_[*groupDraw].area = {x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
            groupDraw.reset();
            // Nothing of the group is visible, so there is nothing to compose; the target is
            // already bound again by the draw pushed above.
            if (x1 <= x0 || y1 <= y0) break;
            GlUniforms uniforms;
            uniforms.view = placed.view;
            // The quad is already in target pixels, so it takes scale 1 and no offset, unlike the
            // copies of placed.
            uniforms.place = {1, 0, 0, 0};
            uniforms.cover = {0, 0, 0, groupOpacity};
            uniforms.flags2 = {groupLuma, 0, 0, 0};
            recordQuad(programs_.group, uniforms, groupTexture_.id, static_cast<float>(x0), static_cast<float>(y0),
                       static_cast<float>(x1 - x0), static_cast<float>(y1 - y0), true, QSize(W, H));
            break;
        }
        default:
            break;
        }
    }
    playBack(target, {scissorX, scissorY, scissorW, scissorH});
}

// Records one layer and returns false, with nothing appended, when its indices are out of range.
// Its content is looked for among videos, then texts, then images. If none is ready the layer is
// still recorded, with its flag for a texture at 0. A negative image or clip index means the layer
// has none.
bool GlOutputRenderer::recordLayer(const brv_draw_cmd& cmd, const std::vector<Texture>& images,
                                   std::int32_t vertexCount, const GlUniforms& placed) {
    const auto imageCount = static_cast<std::int32_t>(images.size());
    // Indices beyond the list's images, or vertices beyond its vertices, leave the layer out.
    if (cmd.vertex_count < 4 || cmd.first_vertex < 0 || cmd.image >= imageCount || cmd.clip >= imageCount ||
        static_cast<std::int64_t>(cmd.first_vertex) + cmd.vertex_count > vertexCount)
        return false;
    GlUniforms uniforms = placed;
    uniforms.color = GlUniforms::rgba(cmd.argb);
    uniforms.invA = {cmd.inv_content[0], cmd.inv_content[1], cmd.inv_content[2], 0};
    uniforms.invB = {cmd.inv_content[3], cmd.inv_content[4], cmd.inv_content[5], 0};
    uniforms.cover = {cmd.cover_scale, cmd.cover_x, cmd.cover_y, cmd.opacity};
    Draw draw{.kind = Draw::Kind::layer, .first = cmd.first_vertex, .count = cmd.vertex_count};

    bool premultiplied = false;
    std::optional<Texture> source;
    if (cmd.key) {
        const std::string key(cmd.key);
        if (videos_.contains(key)) {
            // A video without its first picture yet is drawn without a texture.
            if (const auto texture = videoTextures_.find(key);
                texture != videoTextures_.end() && texture->second.shown.id)
                source = texture->second.shown;
        } else if (const auto text = texts_.find(key); text != texts_.end()) {
            source = text->second.texture;
            premultiplied = true;
        } else if ((source = imageTexture(key))) {
            premultiplied = true;
        }
    }
    const bool strips = source && !source->strips.empty();
    if (source) {
        // Texture unit 0 holds the content, 1 the mask, 2 the clip; playBack binds them by these
        // positions.
        draw.textures[0] = source->id;
        // The last two numbers are the rows of a strip and how many strips there are, counting the
        // first, which is the texture's own id. With two ids in strips the count is 3, while
        // draw.stripCount, the further ones, is 2.
        uniforms.texSize = {static_cast<float>(source->width), static_cast<float>(source->height),
                            static_cast<float>(source->stripRows), static_cast<float>(source->strips.size() + 1)};
        draw.stripCount = static_cast<int>(std::min(source->strips.size(), draw.strips.size()));
        std::copy_n(source->strips.begin(), draw.stripCount, draw.strips.begin());
    }
    if (cmd.image >= 0) draw.textures[1] = images[cmd.image].id;
    if (cmd.clip >= 0) {
        const Texture& clip = images[cmd.clip];
        draw.textures[2] = clip.id;
        draw.wholeTexels[2] = texelsOnPixels(placed, cmd.clip_x, cmd.clip_y);
        uniforms.clipRect = {cmd.clip_x, cmd.clip_y, static_cast<float>(clip.width), static_cast<float>(clip.height)};
    }
    uniforms.flags = {source ? 1 : 0, cmd.image >= 0 ? 1 : 0, cmd.clip >= 0 ? 1 : 0, cmd.ellipse};
    uniforms.flags2 = {cmd.luma, premultiplied ? 1 : 0, strips ? 1 : 0, 0};
    // The program is chosen from these uniforms, so the flags must be complete by now.
    draw.program = programs_.layerFor(*gl_, uniforms);
    // An opaque draw is played back with blending off, so anything that could let the background
    // through rules it out: a mask, a clip, an ellipse, luma, an opacity below 1, or a colour such
    // as 0x80336699, whose alpha is not 0xFF.
    draw.opaque = (source ? source->opaque : (cmd.argb >> 24) == 0xFF) && cmd.image < 0 && cmd.clip < 0 &&
                  !cmd.ellipse && !cmd.luma && cmd.opacity >= 1;
    // The index is taken before the push, so it names the block about to be added.
    draw.block = blocks_.size();
    blocks_.push_back(uniforms);
    draws_.push_back(draw);
    return true;
}

// Records a textured rectangle with its corners and uniforms. With groupSize the position is also
// used to find the matching part of the group texture.
void GlOutputRenderer::recordQuad(unsigned program, const GlUniforms& uniforms, unsigned texture, float x, float y,
                                  float w, float h, bool wholePixels, std::optional<QSize> groupSize) {
    // The whole texture; or, of the group target, the part under the quad, whose rows were drawn
    // from the bottom up.
    float left = 0, right = 1, top = 0, bottom = 1;
    if (groupSize) {
        const auto gw = static_cast<float>(groupSize->width());
        const auto gh = static_cast<float>(groupSize->height());
        left = x / gw;
        right = (x + w) / gw;
        // In a group 100 rows high, a quad at y = 20 with h = 30 reads from 0.8 at its top to 0.5
        // at its bottom.
        top = 1 - y / gh;
        bottom = 1 - (y + h) / gh;
    }
    // A triangle strip: top-left, top-right, bottom-left, bottom-right.
    const float corners[16] = {x, y, left, top, x + w, y, right, top, x, y + h, left, bottom, x + w, y + h, right, bottom};
    // For a quad, first counts quads of 16 floats, and playBack multiplies it by 4 to reach the
    // vertex; for a layer it is the vertex itself.
    Draw draw{.kind = Draw::Kind::quad, .program = program, .block = blocks_.size(),
              .first = static_cast<std::int32_t>(quads_.size() / 16)};
    draw.wholeTexels[0] = wholePixels;
    draw.textures[0] = texture;
    quads_.insert(quads_.end(), std::begin(corners), std::end(corners));
    blocks_.push_back(uniforms);
    draws_.push_back(draw);
}

// Runs the recorded draws on the target. The scissor is x, y, width and height with rows counted
// from the top.
void GlOutputRenderer::playBack(const Target& target, const std::array<int, 4>& scissor) {
    QOpenGLFunctions_3_3_Core& gl = *gl_;
    // Blocks lie uniformStride_ bytes apart, not packed: glBindBufferRange accepts only offsets
    // that are multiples of the driver's uniform alignment, so the stride must be such a multiple
    // and no smaller than GlUniforms.
    std::vector<std::uint8_t> uniformBytes(blocks_.size() * uniformStride_);
    for (std::size_t i = 0; i < blocks_.size(); ++i)
        std::memcpy(uniformBytes.data() + i * uniformStride_, &blocks_[i], sizeof(GlUniforms));
    gl.glBindBuffer(GL_UNIFORM_BUFFER, uniformBuffer_);
    gl.glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(std::max<std::size_t>(uniformBytes.size(), 1)),
                    uniformBytes.empty() ? nullptr : uniformBytes.data(), GL_STREAM_DRAW);
    gl.glBindBuffer(GL_ARRAY_BUFFER, quadBuffer_);
    gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(std::max<std::size_t>(quads_.size(), 1) * sizeof(float)),
                    quads_.empty() ? nullptr : quads_.data(), GL_STREAM_DRAW);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);

    gl.glViewport(0, 0, target.width, target.height);
    gl.glEnable(GL_BLEND);
    // Mirrors whether GL_BLEND is on, so it is switched only when a draw needs the other state.
    bool blending = true;
    // Alpha has its own factors so that coverage adds up in the group texture: 0.5 over 0.5 gives
    // 0.5 + 0.5 × 0.5 = 0.75, where the colour's factors would give 0.5.
    gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_CULL_FACE);
    const bool scissored = scissor[2] > 0;
    // Rows count from the bottom in OpenGL.
    const auto setScissor = [&] {
        if (!scissored) {
            gl.glDisable(GL_SCISSOR_TEST);
            return;
        }
        gl.glEnable(GL_SCISSOR_TEST);
        // In a target 600 high, an area at y = 10 with height 100 starts at row 600 - 10 - 100 =
        // 490 from the bottom.
        gl.glScissor(scissor[0], target.height - scissor[1] - scissor[3], scissor[2], scissor[3]);
    };
    for (GLuint unit = 0; unit < 3; ++unit) gl.glBindSampler(unit, sampler_);
    // The sampler now bound to each of the first three units, compared below to skip needless
    // binds.
    std::array<unsigned, 3> samplers{sampler_, sampler_, sampler_};
    // Units beyond the first three that a draw bound.
    int stripUnits = 0;
    unsigned program = 0;
    for (const Draw& draw : draws_) {
        switch (draw.kind) {
        case Draw::Kind::bindTarget:
            gl.glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
            // Set again at each return to the target, because a group leaves its own scissor
            // behind.
            setScissor();
            continue;
        case Draw::Kind::bindGroup: {
            gl.glBindFramebuffer(GL_FRAMEBUFFER, groupFbo_);
            // The group's own area, within the output's.
            const int x0 = std::max(draw.area[0], scissor[0]);
            const int y0 = std::max(draw.area[1], scissor[1]);
            const int x1 = std::min(draw.area[0] + draw.area[2], scissor[0] + scissor[2]);
            const int y1 = std::min(draw.area[1] + draw.area[3], scissor[1] + scissor[3]);
            gl.glEnable(GL_SCISSOR_TEST);
            // When the two areas do not meet, sizes are held at 0, as glScissor refuses negative
            // ones. The clear respects the scissor, so only this area is wiped, and the group's
            // quad later reads no further than its own area.
            gl.glScissor(x0, target.height - std::max(y1, y0), std::max(x1 - x0, 0), std::max(y1 - y0, 0));
            gl.glClearColor(0, 0, 0, 0);
            gl.glClear(GL_COLOR_BUFFER_BIT);
            continue;
        }
        case Draw::Kind::clear:
            gl.glClearColor(draw.colour[0], draw.colour[1], draw.colour[2], draw.colour[3]);
            gl.glClear(GL_COLOR_BUFFER_BIT);
            continue;
        case Draw::Kind::layer:
        case Draw::Kind::quad:
            break;
        }
        if (draw.program != program) {
            program = draw.program;
            gl.glUseProgram(program);
        }
        gl.glBindBufferRange(GL_UNIFORM_BUFFER, GlPrograms::uniformBinding, uniformBuffer_,
                             static_cast<GLintptr>(draw.block * uniformStride_), sizeof(GlUniforms));
        for (GLuint unit = 0; unit < 3; ++unit) {
            gl.glActiveTexture(GL_TEXTURE0 + unit);
            gl.glBindTexture(GL_TEXTURE_2D, draw.textures[unit]);
        }
        // Nearest sampling where texels fall exactly on pixels, the usual sampler elsewhere.
        for (GLuint unit = 0; unit < 3; ++unit) {
            const unsigned wanted = draw.wholeTexels[unit] ? nearestSampler_ : sampler_;
            if (wanted == samplers[unit]) continue;
            samplers[unit] = wanted;
            gl.glBindSampler(unit, wanted);
        }
        // A content's further strips, sampled as its first.
        for (int strip = 0; strip < draw.stripCount; ++strip) {
            const auto unit = static_cast<GLuint>(GlPrograms::stripUnit + strip);
            gl.glActiveTexture(GL_TEXTURE0 + unit);
            gl.glBindTexture(GL_TEXTURE_2D, draw.strips[static_cast<std::size_t>(strip)]);
            // Must follow the loop above, which brings samplers[0] up to date for this draw.
            gl.glBindSampler(unit, samplers[0]);
        }
        stripUnits = std::max(stripUnits, draw.stripCount);
        // Equal means the blend state is the opposite of what this draw needs.
        if (draw.opaque == blending) {
            blending = !draw.opaque;
            blending ? gl.glEnable(GL_BLEND) : gl.glDisable(GL_BLEND);
        }
        if (draw.kind == Draw::Kind::layer) {
            gl.glBindVertexArray(layerArray_);
            // Four vertices make two triangles, six indices: 8 vertices give 12. The shared
            // indices count from 0 and draw.first is added to each, so one index buffer serves
            // every layer.
            gl.glDrawElementsBaseVertex(GL_TRIANGLES, draw.count / 4 * 6, GL_UNSIGNED_INT, nullptr, draw.first);
        } else {
            gl.glBindVertexArray(quadArray_);
            gl.glDrawArrays(GL_TRIANGLE_STRIP, draw.first * 4, 4);
        }
    }
    gl.glBindVertexArray(0);
    gl.glUseProgram(0);
    // Bound samplers override a texture's own settings, so they are taken off each unit used, the
    // strips' included, before other code draws in this context.
    for (GLuint unit = 0; unit < static_cast<GLuint>(GlPrograms::stripUnit + stripUnits); ++unit) {
        gl.glBindSampler(unit, 0);
        gl.glActiveTexture(GL_TEXTURE0 + unit);
        gl.glBindTexture(GL_TEXTURE_2D, 0);
    }
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glDisable(GL_BLEND);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    // Emptied together: the next recording takes its indices from their sizes, which must start at
    // 0.
    blocks_.clear();
    quads_.clear();
    draws_.clear();
}

// Puts the list's vertices in the vertex buffer and makes sure the index buffer covers as many
// quads as they can form.
void GlOutputRenderer::uploadVertices(const brv_draw_list& list) {
    QOpenGLFunctions_3_3_Core& gl = *gl_;
    const auto n = static_cast<std::size_t>(std::max(list.vertex_count, 0));
    const std::size_t bytes = 5 * sizeof(float) * n;
    gl.glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    if (vertexBytes_ < std::max<std::size_t>(bytes, 5 * sizeof(float))) {
        // Twice the need, so small growth keeps the size: 100 vertices take 2000 bytes and set
        // 4000, enough for up to 200. It does not shrink.
        vertexBytes_ = 2 * std::max<std::size_t>(bytes, 5 * sizeof(float));
    }
    // A fresh store each frame, so the previous frame's draws never hold this one up.
    gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexBytes_), nullptr, GL_STREAM_DRAW);
    if (n > 0) gl.glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), list.vertices);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    const std::int32_t quads = std::max(static_cast<std::int32_t>(n / 4), 1);
    if (indexQuads_ < quads) {
        std::vector<std::uint32_t> indices;
        indices.reserve(static_cast<std::size_t>(quads) * 6);
        // A layer's four corners run around the quad, unlike the strips of recordQuad. Quad 1 gets
        // 4, 5, 6 and 4, 6, 7.
        for (std::uint32_t q = 0; q < static_cast<std::uint32_t>(quads); ++q)
            indices.insert(indices.end(), {4 * q, 4 * q + 1, 4 * q + 2, 4 * q, 4 * q + 2, 4 * q + 3});
        // The element buffer binding belongs to the vertex array, so binding layerArray_ selects
        // the buffer to fill.
        gl.glBindVertexArray(layerArray_);
        gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                        indices.data(), GL_STATIC_DRAW);
        gl.glBindVertexArray(0);
        indexQuads_ = quads;
    }
}

// Finds or makes the one-channel texture of a mask. Pixels are not compared: the same hash and
// size count as the same mask.
GlOutputRenderer::Texture GlOutputRenderer::maskTexture(const std::uint8_t* pixels, int width, int height,
                                                        std::uint64_t hash) {
    const MaskKey key{hash, width, height};
    if (const auto found = maskTextures_.find(key); found != maskTextures_.end()) return found->second;
    // The empty result is not stored, so such a mask is tried again whenever it is asked for.
    if (!pixels || !fitsTexture(width, height)) return {};
    QOpenGLFunctions_3_3_Core& gl = *gl_;
    if (maskTextures_.size() >= maskTexturesKept) {
        // The front key is needed for both the delete and the erase, so it is popped last. A mask
        // found again does not move in the queue: the order is that of creation, not of use.
        deleteTexture(maskTextures_[maskOrder_.front()]);
        maskTextures_.erase(maskOrder_.front());
        maskOrder_.pop_front();
    }
    Texture texture{0, width, height};
    gl.glGenTextures(1, &texture.id);
    gl.glBindTexture(GL_TEXTURE_2D, texture.id);
    // Mask rows follow each other without padding. With OpenGL's default alignment of 4, a mask 5
    // pixels wide would be read as 8 bytes a row and come out skewed.
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // No filter is set on the texture: the samplers bound in playBack decide it. Without them the
    // default filter would expect mipmaps, and the texture would count as incomplete.
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    maskTextures_.emplace(key, texture);
    maskOrder_.push_back(key);
    return texture;
}

// Keeps one group texture of exactly the target's size, made again when that size changes; the
// framebuffer object itself is reused.
void GlOutputRenderer::ensureGroupTarget(int width, int height) {
    if (groupFbo_ && groupTexture_.width == width && groupTexture_.height == height) return;
    QOpenGLFunctions_3_3_Core& gl = *gl_;
    deleteTexture(groupTexture_);
    if (!groupFbo_) gl.glGenFramebuffers(1, &groupFbo_);
    groupTexture_ = {0, width, height};
    gl.glGenTextures(1, &groupTexture_.id);
    gl.glBindTexture(GL_TEXTURE_2D, groupTexture_.id);
    // Storage only, with undefined contents: playBack clears a group's area before drawing in it.
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, groupFbo_);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, groupTexture_.id, 0);
    if (gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        // Groups then come out empty, as a pass that cannot be opened.
        qWarning().noquote() << "[brivon] OpenGL: alvo de grupo incompleto" << width << "x" << height;
    }
}

// Deletes the texture with its further strips and resets it, so a second call finds no ids.
// Without gl_ the ids are only forgotten.
void GlOutputRenderer::deleteTexture(Texture& texture) {
    if (texture.id && gl_) gl_->glDeleteTextures(1, &texture.id);
    if (!texture.strips.empty() && gl_)
        gl_->glDeleteTextures(static_cast<GLsizei>(texture.strips.size()), texture.strips.data());
    texture = {};
}

}  // namespace brivon
