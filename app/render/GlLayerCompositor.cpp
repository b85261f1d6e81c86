// The OpenGL side of GroupCompositor: a framebuffer per layer size, painted by a second QPainter,
// then put down by a small shader that applies the opacity and the luma key.
#include "GroupCompositor.h"
#include "OpenGlProbe.h"

#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLPaintDevice>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QPainter>

#include <memory>
#include <vector>

namespace brivon {

namespace {

// Paints into one framebuffer, binding it again whenever its painter takes over the context.
class LayerDevice : public QOpenGLPaintDevice {
public:
    explicit LayerDevice(QOpenGLFramebufferObject* target) : QOpenGLPaintDevice(target->size()), target_(target) {}
    void ensureActiveTarget() override { target_->bind(); }

private:
    QOpenGLFramebufferObject* target_;
};

const char* vertexSource(bool core, bool es) {
    if (es)
        return "#version 100\n"
               "attribute vec2 position; attribute vec2 uv; varying vec2 v;\n"
               "void main() { v = uv; gl_Position = vec4(position, 0.0, 1.0); }\n";
    if (core)
        return "#version 150\n"
               "in vec2 position; in vec2 uv; out vec2 v;\n"
               "void main() { v = uv; gl_Position = vec4(position, 0.0, 1.0); }\n";
    return "#version 120\n"
           "attribute vec2 position; attribute vec2 uv; varying vec2 v;\n"
           "void main() { v = uv; gl_Position = vec4(position, 0.0, 1.0); }\n";
}

// Premultiplied in and out; the key works on the unpremultiplied colour, like the image pass.
const char* fragmentBody =
    "  if (luma > 0.5) {\n"
    "    vec3 rgb = c.a > 0.0 ? c.rgb / c.a : vec3(0.0);\n"
    "    float a = clamp(dot(rgb, vec3(0.598, 1.174, 0.228)) - 0.04, 0.0, 1.0);\n"
    "    c = vec4(rgb * a, a);\n"
    "  }\n";

QByteArray fragmentSource(bool core, bool es) {
    QByteArray source;
    if (es)
        source =
            "#version 100\nprecision mediump float;\nvarying vec2 v; uniform sampler2D tex; uniform float opacity; "
            "uniform float luma;\nvoid main() {\n  vec4 c = texture2D(tex, v);\n";
    else if (core)
        source =
            "#version 150\nin vec2 v; out vec4 colour; uniform sampler2D tex; uniform float opacity; "
            "uniform float luma;\nvoid main() {\n  vec4 c = texture(tex, v);\n";
    else
        source =
            "#version 120\nvarying vec2 v; uniform sampler2D tex; uniform float opacity; uniform float luma;\n"
            "void main() {\n  vec4 c = texture2D(tex, v);\n";
    source += fragmentBody;
    source += core && !es ? "  colour = c * opacity;\n}\n" : "  gl_FragColor = c * opacity;\n}\n";
    return source;
}

// Everything the layers need on one context; it goes with the context.
class GlLayers : public QObject {
public:
    static GlLayers* of(QOpenGLContext* context) {
        auto* layers = context->findChild<GlLayers*>(QString(), Qt::FindDirectChildrenOnly);
        if (!layers) layers = new GlLayers(context);
        return layers->ready_ ? layers : nullptr;
    }

    // A pair of framebuffers: one to paint in (multisampled when the context can) and one to
    // sample from. A layer inside another never gets the target its outer layer paints in.
    struct Target {
        QSize size;
        std::unique_ptr<QOpenGLFramebufferObject> drawn;
        std::unique_ptr<QOpenGLFramebufferObject> resolved;
        bool busy = false;
        quint64 lastUse = 0;
    };

    // A free target at least `needed` large, marked busy until release(); null when none can
    // be made.
    Target* acquire(const QSize& needed) {
        // Sizes rounded up to whole tiles, so that layers of nearby sizes share targets.
        const QSize size((needed.width() + tile - 1) / tile * tile, (needed.height() + tile - 1) / tile * tile);
        ++uses_;
        for (const auto& t : targets_)
            if (!t->busy && t->size == size) return use(*t);
        // Forget the least recently used idle targets rather than hoard video memory.
        while (targets_.size() >= kept) {
            auto oldest = targets_.end();
            for (auto it = targets_.begin(); it != targets_.end(); ++it)
                if (!(*it)->busy && (oldest == targets_.end() || (*it)->lastUse < (*oldest)->lastUse)) oldest = it;
            if (oldest == targets_.end()) break;
            targets_.erase(oldest);
        }
        auto t = std::make_unique<Target>();
        t->size = size;
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        format.setSamples(samples_);
        t->drawn = std::make_unique<QOpenGLFramebufferObject>(size, format);
        if (!t->drawn->isValid()) return nullptr;
        if (samples_ > 0) {
            t->resolved = std::make_unique<QOpenGLFramebufferObject>(size);
            if (!t->resolved->isValid()) return nullptr;
        }
        targets_.push_back(std::move(t));
        return use(*targets_.back());
    }

    static void release(Target* target) { target->busy = false; }

    // Puts the part of `target` that a layer of the rectangle's size painted (its top-left
    // corner) onto the rectangle of the current framebuffer.
    void put(const QRect& rect, const QSize& deviceSize, const Target& target, double opacity, bool lumaKey) {
        QOpenGLExtraFunctions* gl = context_->extraFunctions();
        const float x0 = 2.0f * rect.x() / deviceSize.width() - 1;
        const float x1 = 2.0f * (rect.x() + rect.width()) / deviceSize.width() - 1;
        const float y0 = 1 - 2.0f * rect.y() / deviceSize.height();
        const float y1 = 1 - 2.0f * (rect.y() + rect.height()) / deviceSize.height();
        // The layer's top is the texture's top row.
        const float u1 = static_cast<float>(rect.width()) / static_cast<float>(target.size.width());
        const float v1 = 1 - static_cast<float>(rect.height()) / static_cast<float>(target.size.height());
        const GLuint texture = (target.resolved ? target.resolved : target.drawn)->texture();
        // Position and texture coordinate per corner.
        const float vertices[] = {x0, y0, 0, 1, x1, y0, u1, 1, x0, y1, 0, v1, x1, y1, u1, v1};
        QOpenGLVertexArrayObject::Binder bindArray(&array_);
        buffer_.bind();
        buffer_.write(0, vertices, sizeof vertices);
        program_.bind();
        program_.enableAttributeArray(0);
        program_.enableAttributeArray(1);
        program_.setAttributeBuffer(0, GL_FLOAT, 0, 2, 4 * sizeof(float));
        program_.setAttributeBuffer(1, GL_FLOAT, 2 * sizeof(float), 2, 4 * sizeof(float));
        program_.setUniformValue("tex", 0);
        program_.setUniformValue("opacity", static_cast<GLfloat>(opacity));
        program_.setUniformValue("luma", lumaKey ? 1.0f : 0.0f);
        gl->glViewport(0, 0, deviceSize.width(), deviceSize.height());
        gl->glActiveTexture(GL_TEXTURE0);
        gl->glBindTexture(GL_TEXTURE_2D, texture);
        gl->glEnable(GL_BLEND);
        gl->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gl->glBindTexture(GL_TEXTURE_2D, 0);
        program_.disableAttributeArray(0);
        program_.disableAttributeArray(1);
        program_.release();
        buffer_.release();
    }

private:
    explicit GlLayers(QOpenGLContext* context) : QObject(context), context_(context) {
        const QSurfaceFormat format = context->format();
        const bool es = context->isOpenGLES();
        const bool core = !es && format.profile() == QSurfaceFormat::CoreProfile;
        // A software rasteriser pays for every sample of every pixel: there layers are painted
        // single-sampled, trading some smoothness of their inner edges for frame time.
        samples_ = QOpenGLFramebufferObject::hasOpenGLFramebufferBlit() && !isSoftwareOpenGl(*context) ? 4 : 0;
        program_.addShaderFromSourceCode(QOpenGLShader::Vertex, vertexSource(core, es));
        program_.addShaderFromSourceCode(QOpenGLShader::Fragment, fragmentSource(core, es));
        program_.bindAttributeLocation("position", 0);
        program_.bindAttributeLocation("uv", 1);
        if (!program_.link()) {
            qWarning().noquote() << "[render] sombreador de camadas não compilou:" << program_.log();
            return;
        }
        array_.create();
        buffer_.create();
        buffer_.setUsagePattern(QOpenGLBuffer::DynamicDraw);
        buffer_.bind();
        buffer_.allocate(16 * sizeof(float));
        buffer_.release();
        // Framebuffers are freed while their context can still be made current.
        connect(context, &QOpenGLContext::aboutToBeDestroyed, this, [this] {
            targets_.clear();
            buffer_.destroy();
            array_.destroy();
            program_.removeAllShaders();
        });
        ready_ = true;
    }

    Target* use(Target& target) {
        target.busy = true;
        target.lastUse = uses_;
        return &target;
    }

    static constexpr int tile = 128;
    static constexpr std::size_t kept = 6;

    QOpenGLContext* context_;
    QOpenGLShaderProgram program_;
    QOpenGLVertexArrayObject array_;
    QOpenGLBuffer buffer_{QOpenGLBuffer::VertexBuffer};
    std::vector<std::unique_ptr<Target>> targets_;
    quint64 uses_ = 0;
    int samples_ = 0;
    bool ready_ = false;
};

}  // namespace

bool compositeWithOpenGl(QPainter& painter, const QRect& rect, double opacity, bool lumaKey,
                         const GroupCompositor::Draw& draw) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context) return false;
    GlLayers* layers = GlLayers::of(context);
    if (!layers) return false;
    GlLayers::Target* target = layers->acquire(rect.size());
    if (!target) return false;
    const std::unique_ptr<GlLayers::Target, void (*)(GlLayers::Target*)> held(target, &GlLayers::release);

    GLint previous = 0;
    context->functions()->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    {
        LayerDevice device(target->drawn.get());
        QPainter group(&device);
        group.setRenderHints(painter.renderHints());
        // A clear is far cheaper than painting the whole layer transparent, on software OpenGL most.
        group.beginNativePainting();
        QOpenGLFunctions* gl = context->functions();
        gl->glDisable(GL_SCISSOR_TEST);
        gl->glClearColor(0, 0, 0, 0);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        group.endNativePainting();
        group.setTransform(painter.deviceTransform() * QTransform::fromTranslate(-rect.x(), -rect.y()));
        draw(group);
    }
    if (target->resolved) QOpenGLFramebufferObject::blitFramebuffer(target->resolved.get(), target->drawn.get());
    context->functions()->glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));

    const double ratio = painter.device()->devicePixelRatioF();
    const QSize deviceSize(qRound(painter.device()->width() * ratio), qRound(painter.device()->height() * ratio));
    painter.beginNativePainting();
    layers->put(rect, deviceSize, *target, painter.opacity() * opacity, lumaKey);
    painter.endNativePainting();
    return true;
}

}  // namespace brivon
