/*
 * Compiles and links the shader programs that draw layers, effects and groups, all from one source
 * text whose parts are chosen by defines put in front of it. build makes the three general
 * programs and must run before layerFor, which adds layer programs specialised for a set of flags
 * and falls back on the general one. link also fixes the uniform block's binding and the samplers'
 * texture units, so drawing code only has to bind buffers and textures to those places. Every call
 * needs the OpenGL context current, and release must run in it before the programs are abandoned.
 */
#include "GlPrograms.h"

#include <QOpenGLFunctions_3_3_Core>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace brivon {

namespace {

// One source for every stage: BRV_VERTEX or BRV_FRAGMENT chooses the stage's part and BRV_MAIN
// the function that main() runs. Pixel positions have y downwards, as the draw list's.
const char* const shaderSource = R"(
layout(std140) uniform U {
    vec4 view;
    vec4 place;
    vec4 color;
    vec4 invA;
    vec4 invB;
    vec4 cover;
    vec4 texSize;
    vec4 clipRect;
    ivec4 flags;
    ivec4 flags2;
};

// The layer's flags; a program made for one set of them has them as constants, which spares a
// software rasteriser the work of the branches it does not take.
#ifndef BRV_LAYER_FLAGS
#define BRV_HAS_TEXTURE (flags.x == 1)
#define BRV_HAS_MASK (flags.y == 1)
#define BRV_HAS_CLIP (flags.z == 1)
#define BRV_ELLIPSE (flags.w == 1)
#define BRV_LUMA (flags2.x == 1)
#define BRV_PREMULTIPLIED (flags2.y == 1)
#define BRV_STRIPS (flags2.z == 1)
#endif

// Multiplying alpha by it keys out dark pixels.
float lumaOf(vec3 c) {
    return clamp(0.598 * c.r + 1.174 * c.g + 0.228 * c.b - 0.04, 0.0, 1.0);
}

#ifdef BRV_VERTEX
out vec2 coord;

vec2 deviceOf(vec2 xy) {
    vec2 p = xy * place.x + place.yz;
    return vec2(p.x / view.x * 2.0 - 1.0, 1.0 - p.y / view.y * 2.0);
}

#ifdef BRV_LAYER_VERTICES
layout(location = 0) in vec2 xy;
layout(location = 1) in vec2 uv;
layout(location = 2) in float w;

// The content point and the texture point are affine in the design coordinate, so they are
// worked out here and interpolated like it, not for every fragment.
out vec2 contentPoint;
out vec2 texPoint;

// w makes the design coordinate follow the layer's warp perspective-correctly.
void brv_vs_layer() {
    vec2 n = deviceOf(xy);
    gl_Position = vec4(n * w, 0.0, w);
    coord = uv;
    contentPoint = vec2(invA.x * uv.x + invA.y * uv.y + invA.z, invB.x * uv.x + invB.y * uv.y + invB.z);
    texPoint = vec2((contentPoint.x - cover.y) / cover.x, (contentPoint.y - cover.z) / cover.x) / texSize.xy;
}
#else
layout(location = 0) in vec2 xy;
layout(location = 1) in vec2 uv;

void brv_vs_quad() {
    gl_Position = vec4(deviceOf(xy), 0.0, 1.0);
    coord = uv;
}
#endif
#endif

#ifdef BRV_FRAGMENT
in vec2 coord;
out vec4 fragColor;
uniform sampler2D content;
uniform sampler2D mask;
uniform sampler2D clipImage;
uniform sampler2D strip1, strip2, strip3, strip4, strip5, strip6, strip7, strip8, strip9, strip10, strip11, strip12, strip13;

// coord is the design-surface pixel.
#ifdef BRV_LAYER_VERTICES
in vec2 contentPoint;
in vec2 texPoint;

// The content at texture point t. A picture in strips (content the first, texSize.z rows each but
// the last, texSize.w of them, each with a row of its neighbours on either side) is sampled in the
// strip of t's row, where the texels around t are those of the whole picture.
vec4 contentAt(vec2 t) {
    if (!BRV_STRIPS) return texture(content, t);
    float row = t.y * texSize.y;
    int k = clamp(int(row / texSize.z), 0, int(texSize.w) - 1);
    float first = max(float(k) * texSize.z - 1.0, 0.0);
    float last = min(float(k + 1) * texSize.z + 1.0, texSize.y);
    vec2 p = vec2(t.x, (row - first) / (last - first));
    // Sampler arrays take only constant indices in GLSL 330.
    if (k == 0) return textureLod(content, p, 0.0);
    if (k == 1) return textureLod(strip1, p, 0.0);
    if (k == 2) return textureLod(strip2, p, 0.0);
    if (k == 3) return textureLod(strip3, p, 0.0);
    if (k == 4) return textureLod(strip4, p, 0.0);
    if (k == 5) return textureLod(strip5, p, 0.0);
    if (k == 6) return textureLod(strip6, p, 0.0);
    if (k == 7) return textureLod(strip7, p, 0.0);
    if (k == 8) return textureLod(strip8, p, 0.0);
    if (k == 9) return textureLod(strip9, p, 0.0);
    if (k == 10) return textureLod(strip10, p, 0.0);
    if (k == 11) return textureLod(strip11, p, 0.0);
    if (k == 12) return textureLod(strip12, p, 0.0);
    return textureLod(strip13, p, 0.0);
}

void brv_fs_layer() {
    vec2 s = coord;
    float edge = 1.0;
    if (BRV_ELLIPSE) {
        vec2 q = vec2(s.x / 1280.0 - 0.5, s.y / 720.0 - 0.5);
        float f = 2.0 * length(q);
        edge = clamp(0.5 - (f - 1.0) * 360.0, 0.0, 1.0);
        if (edge <= 0.0) discard;
    }
    // Pixels that the mask or the clip hide keep the target's colour either way: they leave
    // before the content is sampled.
    float m = 1.0;
    if (BRV_HAS_MASK) {
        m = texture(mask, vec2(s.x / 1280.0, s.y / 720.0)).r;
        if (m <= 0.0) discard;
    }
    float cl = 1.0;
    if (BRV_HAS_CLIP) {
        vec2 position = vec2(gl_FragCoord.x, view.y - gl_FragCoord.y);
        vec2 c0 = (position - place.yz) / place.x;
        vec2 c = (c0 - clipRect.xy) / clipRect.zw;
        cl = (c.x < 0.0 || c.y < 0.0 || c.x > 1.0 || c.y > 1.0) ? 0.0 : texture(clipImage, c).r;
        if (cl <= 0.0) discard;
    }
    vec2 k = contentPoint;
    if (k.x < 0.0 || k.y < 0.0 || k.x >= 1280.0 || k.y >= 720.0) discard;
    vec4 colour = color;
    if (BRV_HAS_TEXTURE) {
        vec2 t = texPoint;
        if (t.x < 0.0 || t.y < 0.0 || t.x > 1.0 || t.y > 1.0) discard;
        colour = contentAt(t);
        if (BRV_PREMULTIPLIED && colour.a > 0.0001) colour.rgb /= colour.a;
    }
    float a = colour.a * edge * m * cl * cover.w;
    if (BRV_LUMA) a *= lumaOf(colour.rgb);
    // Blending leaves the target as it is where alpha is 0.
    if (a <= 0.0) discard;
    fragColor = vec4(colour.rgb, a);
}
#endif

void brv_fs_fx() {
    float a = texture(content, coord).r * color.a * cover.w;
    if (flags2.x == 1) a *= lumaOf(color.rgb);
    if (a <= 0.0) discard;
    fragColor = vec4(color.rgb, a);
}

// The group was composed over transparent black with the blending below: its colour is
// premultiplied.
void brv_fs_group() {
    vec4 colour = texture(content, coord);
    if (colour.a > 0.0001) colour.rgb /= colour.a;
    float a = colour.a * cover.w;
    if (flags2.x == 1) a *= lumaOf(colour.rgb);
    if (a <= 0.0) discard;
    fragColor = vec4(colour.rgb, a);
}
#endif

void main() {
    BRV_MAIN();
}
)";

// Returns a shader the caller must delete, or throws GlProgramError with the entry function's name
// and the driver's log.
GLuint compile(QOpenGLFunctions_3_3_Core& gl, GLenum stage, const char* function, const std::string& defines) {
    // The #version line has to come before everything else in the shader, so the defines follow it
    // and the shared source is passed as a second string.
    const std::string head = "#version 330 core\n" + defines + "#define BRV_MAIN " + function + "\n";
    const char* parts[] = {head.c_str(), shaderSource};
    const GLuint shader = gl.glCreateShader(stage);
    gl.glShaderSource(shader, 2, parts, nullptr);
    gl.glCompileShader(shader);
    GLint ok = GL_FALSE;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    GLint length = 0;
    gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // At least one zeroed character, so the log is a terminated string even when the driver
    // reports no length.
    std::vector<char> log(static_cast<std::size_t>(std::max(length, 1)), '\0');
    gl.glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
    // Deleted before the throw, since the caller never receives the name.
    gl.glDeleteShader(shader);
    throw GlProgramError(std::string(function) + ": " + log.data());
}

// `flags`: defines that fix the layer's flags, or nothing.
GLuint link(QOpenGLFunctions_3_3_Core& gl, const char* vertex, const char* fragment, const std::string& flags = {}) {
    // The vertex function decides for both stages: brv_vs_layer has a third attribute and two more
    // outputs, and the fragment stage must declare the matching inputs.
    const bool layerVertices = std::string(vertex) == "brv_vs_layer";
    const GLuint vs = compile(gl, GL_VERTEX_SHADER, vertex,
                              layerVertices ? "#define BRV_VERTEX\n#define BRV_LAYER_VERTICES\n" : "#define BRV_VERTEX\n");
    GLuint fs = 0;
    try {
        fs = compile(gl, GL_FRAGMENT_SHADER, fragment,
                     std::string(layerVertices ? "#define BRV_LAYER_VERTICES\n" : "") + "#define BRV_FRAGMENT\n" + flags);
    } catch (...) {
        // The vertex shader is already made when the fragment stage fails, and nothing else would
        // free it.
        gl.glDeleteShader(vs);
        throw;
    }
    const GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, vs);
    gl.glAttachShader(program, fs);
    gl.glLinkProgram(program);
    // Shaders attached to a program are only marked for deletion here and go away with the
    // program, whether linking succeeded or not.
    gl.glDeleteShader(vs);
    gl.glDeleteShader(fs);
    GLint ok = GL_FALSE;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &ok);
    const GLuint block = gl.glGetUniformBlockIndex(program, "U");
    // A program without the block is refused as well, because its view, placement and colours all
    // arrive through it.
    if (ok != GL_TRUE || block == GL_INVALID_INDEX) {
        GLint length = 0;
        gl.glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::vector<char> log(static_cast<std::size_t>(std::max(length, 1)), '\0');
        gl.glGetProgramInfoLog(program, static_cast<GLsizei>(log.size()), nullptr, log.data());
        gl.glDeleteProgram(program);
        // The log can be empty when linking worked and only the block is absent, so a fixed text
        // stands in.
        throw GlProgramError(std::string(vertex) + " + " + fragment + ": " +
                             (log[0] ? log.data() : "bloco U ausente"));
    }
    // GLSL 330 has no binding qualifier for blocks, so the binding point is set from here.
    gl.glUniformBlockBinding(program, block, GlPrograms::uniformBinding);
    // glUniform1i writes to the program in use, so this one is made current for the sampler
    // assignments.
    gl.glUseProgram(program);
    // The position in the array is the texture unit: content 0, mask 1, clipImage 2.
    const char* samplers[] = {"content", "mask", "clipImage"};
    for (GLint unit = 0; unit < 3; ++unit) {
        const GLint location = gl.glGetUniformLocation(program, samplers[unit]);
        // Programs lack the samplers they do not use, and those report -1; the fx program, for
        // one, reads only content.
        if (location >= 0) gl.glUniform1i(location, unit);
    }
    // Strip 0 is content itself, so counting starts at 1 and strip1 lands on stripUnit. The
    // shader's list ends at strip13, so allowing more strips also takes new samplers and branches
    // in contentAt.
    for (GLint strip = 1; strip < GlPrograms::largestStrips; ++strip) {
        const GLint location = gl.glGetUniformLocation(program, ("strip" + std::to_string(strip)).c_str());
        if (location >= 0) gl.glUniform1i(location, GlPrograms::stripUnit + strip - 1);
    }
    // No program stays in use, so a caller that links in the middle of drawing has to select its
    // program afterwards.
    gl.glUseProgram(0);
    return program;
}

}  // namespace

// Version and profile match the shaders' "#version 330 core" and the 3.3 core functions used to
// build them. Depth and stencil buffers are not requested, and a swap interval of 0 keeps buffer
// swaps from waiting for the display's refresh.
QSurfaceFormat GlPrograms::surfaceFormat() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);
    format.setSwapInterval(0);
    return format;
}

// Releases first, so building again does not leak the earlier programs. Either all three programs
// exist afterwards, or all are 0 and the error goes on to the caller.
void GlPrograms::build(QOpenGLFunctions_3_3_Core& gl) {
    release(gl);
    try {
        // Linked without flag defines, so this one reads the flags from the uniforms and can draw
        // any layer.
        layer = link(gl, "brv_vs_layer", "brv_fs_layer");
        fx = link(gl, "brv_vs_quad", "brv_fs_fx");
        group = link(gl, "brv_vs_quad", "brv_fs_group");
    } catch (...) {
        // Also right for a half-finished build, because names that are still 0 are skipped.
        release(gl);
        throw;
    }
}

void GlPrograms::release(QOpenGLFunctions_3_3_Core& gl) {
    // Variants that failed to link are stored as the general layer program. They are skipped here,
    // so that it is deleted once, by the loop below; for the comparison to work, this must run
    // before layer is set to 0.
    for (auto& [flags, program] : layerVariants_)
        if (program != layer) gl.glDeleteProgram(program);
    layerVariants_.clear();
    // Setting each name to 0 makes a repeated release do nothing.
    for (unsigned* program : {&layer, &fx, &group}) {
        if (*program) gl.glDeleteProgram(*program);
        *program = 0;
    }
}

// Returns the program for the layer's combination of flags, linking it on first use and finding it
// in the map later. The name stays valid until release or build. Linking resets the program in
// use, so select the result after this call, not before it.
unsigned GlPrograms::layerFor(QOpenGLFunctions_3_3_Core& gl, const GlUniforms& uniforms) {
    // Only the value 1 counts as set, just as in the shader's own tests, so a variant and the
    // general program take the same branches.
    const bool bits[] = {uniforms.flags[0] == 1,  uniforms.flags[1] == 1,  uniforms.flags[2] == 1, uniforms.flags[3] == 1,
                         uniforms.flags2[0] == 1, uniforms.flags2[1] == 1, uniforms.flags2[2] == 1};
    unsigned key = 0;
    // Not `key |= (bits[i] ? 1u : 0u) << i`: GCC 12 with -fsanitize=undefined miscompiles that form
    // (a bounds-checked conditional as a shift's operand) and gives every bit the first one's value.
    for (std::size_t i = 0; i < std::size(bits); ++i)
        if (bits[i]) key |= 1u << i;
    // Each flag is one bit, in the order of the array: a layer with a texture (bit 0) and
    // premultiplied colour (bit 5) has key 1 + 32 = 33. Seven flags allow at most 128 entries.
    if (const auto found = layerVariants_.find(key); found != layerVariants_.end()) return found->second;
    // Must list the flags in the same order as bits, since both are read with one index.
    const char* names[] = {"BRV_HAS_TEXTURE", "BRV_HAS_MASK",      "BRV_HAS_CLIP", "BRV_ELLIPSE",
                           "BRV_LUMA",        "BRV_PREMULTIPLIED", "BRV_STRIPS"};
    // This define turns off the shader's uniform-based flag macros, so all seven have to be
    // defined here.
    std::string defines = "#define BRV_LAYER_FLAGS\n";
    for (std::size_t i = 0; i < std::size(bits); ++i)
        defines += std::string("#define ") + names[i] + (bits[i] ? " true\n" : " false\n");
    unsigned program = layer;
    try {
        program = link(gl, "brv_vs_layer", "brv_fs_layer", defines);
    } catch (const GlProgramError&) {
        // The program with the flags as uniforms draws the same.
    }
    // A fallback is stored too, so a combination that failed to link is not compiled again for
    // every later layer.
    layerVariants_.emplace(key, program);
    return program;
}

}  // namespace brivon
