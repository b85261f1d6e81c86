/*
 * Tells software OpenGL from a graphics card by the renderer name that the driver reports. The
 * probe makes a throwaway context on an offscreen surface, and failing to get one counts as having
 * no hardware.
 */
#include "OpenGlProbe.h"

#include <QByteArray>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace brivon {

bool isSoftwareOpenGl(QOpenGLContext& context) {
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    // Lower case makes the match independent of spelling. A null name becomes an empty string,
    // which matches nothing and so counts as not software.
    const QByteArray renderer = name ? QByteArray(name).toLower() : QByteArray();
    return renderer.contains("llvmpipe") || renderer.contains("softpipe") || renderer.contains("swiftshader") ||
           renderer.contains("software rasterizer");
}

bool hasHardwareOpenGl() {
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    // The order matters: the context can be made current only once it exists and the surface is
    // valid, and glGetString needs a current context.
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface)) return false;
    const bool software = isSoftwareOpenGl(context);
    context.doneCurrent();
    return !software;
}

}  // namespace brivon
