/*
 * Shows one scene in an OpenGL widget. Each setter stores its value and asks for a repaint, as do
 * the ticker and the context when a picture arrives. Painting clears the surface, draws the scene,
 * then tells the ticker what is still moving.
 */
#include "SceneView.h"

#include "RenderContext.h"

#include <QDebug>
#include <QPainter>

namespace brivon {

SceneView::SceneView(std::shared_ptr<RenderContext> context, QWidget* parent)
    : QOpenGLWidget(parent),
      context_(std::move(context)),
      renderer_(*context_),
      scene_(Scene::defaultScene()),
      ticker_([this] { update(); }) {
    // The format has to be set before the widget creates its OpenGL context. The alpha channel is
    // what lets a transparent view show what lies beneath.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSamples(4);
    format.setAlphaBufferSize(8);
    setFormat(format);
    connect(context_.get(), &RenderContext::contentChanged, this, qOverload<>(&SceneView::update));
}

void SceneView::setScene(ScenePtr scene) {
    scene_ = std::move(scene);
    update();
}

void SceneView::setVideoPlayers(VideoPlayers players) {
    players_ = std::move(players);
    update();
}

void SceneView::setTransparent(bool transparent) {
    transparent_ = transparent;
    setAttribute(Qt::WA_AlwaysStackOnTop, transparent);
    update();
}

void SceneView::paintGL() {
    QPainter painter(this);
    // Source mode overwrites the pixels, alpha included; blending a transparent colour over them
    // would change nothing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), transparent_ ? Qt::transparent : Qt::black);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    ticker_.aboutToPaint(players_);
    try {
        renderer_.paint(painter, size(), *scene_, players_, transparent_);
    } catch (const std::exception& error) {
        // A paint event must not end in an exception; the frame stays empty instead.
        qWarning().noquote() << "[render] cena não desenhada:" << error.what();
    }
    painter.end();
    // Reached after a failed drawing as well, so the ticker gets its closing call for every
    // aboutToPaint that returned.
    ticker_.painted(renderer_.isAnimating(), renderer_.videosShown(), players_);
}

}  // namespace brivon
