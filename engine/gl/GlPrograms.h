#pragma once

#include "GlUniforms.h"

#include <QString>
#include <QSurfaceFormat>

#include <map>
#include <stdexcept>

class QOpenGLFunctions_3_3_Core;

namespace brivon {

// A shader that did not compile or a program that did not link; the text is the driver's log.
class GlProgramError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The three programs of the GPU output renderer, made from one GLSL 330 source with the five
// functions "brv_vs_layer", "brv_fs_layer", "brv_vs_quad", "brv_fs_fx" and "brv_fs_group", and
// the layer program again for each set of layer flags in use. Each
// reads the uniform block U at binding 0 and its textures from units 0 (content), 1 (mask) and
// 2 (clip), and the layer program the further strips of a picture in strips from units 3 on. Layer vertices are the draw list's (x, y, u, v, w) at attributes 0, 1 and 2; quad
// vertices (x, y, u, v) at attributes 0 and 1.
class GlPrograms {
public:
    static constexpr unsigned uniformBinding = 0;
    // A picture comes in at most this many strips: the first at unit 0, the others from stripUnit
    // on, within the 16 units every OpenGL 3.3 has.
    static constexpr int largestStrips = 14;
    static constexpr int stripUnit = 3;

    // OpenGL 3.3 core, without depth or stencil, not waiting for the vertical sync.
    static QSurfaceFormat surfaceFormat();

    // Builds the programs in the current context; raises GlProgramError.
    void build(QOpenGLFunctions_3_3_Core& gl);
    // With the context current.
    void release(QOpenGLFunctions_3_3_Core& gl);
    bool isBuilt() const { return layer != 0; }

    // The layer program for the flags of `uniforms`, with them fixed at compile time: made on
    // first use, the layer program itself when that fails.
    unsigned layerFor(QOpenGLFunctions_3_3_Core& gl, const GlUniforms& uniforms);

    // Reads every flag from U.
    unsigned layer = 0;
    unsigned fx = 0;
    unsigned group = 0;

private:
    std::map<unsigned, unsigned> layerVariants_;
};

}  // namespace brivon
