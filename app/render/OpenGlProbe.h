#pragma once

class QOpenGLContext;

namespace brivon {

// Mesa's llvmpipe and the other rasterisers that run OpenGL on the CPU; `context` is current.
bool isSoftwareOpenGl(QOpenGLContext& context);

// Whether this display draws OpenGL on a graphics card: a context can be made and its renderer
// is not a software one. Makes a context of its own for the question; GUI thread only.
bool hasHardwareOpenGl();

}  // namespace brivon
