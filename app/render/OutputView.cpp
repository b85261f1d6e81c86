/*
 * Shows an output state on an OpenGL surface and repaints whenever its input changes. The setters
 * store the new state or players and ask for an update; paintGL then hands both to the renderer.
 * Around that call the ticker is told which players are in use and, afterwards, whether anything
 * is animating and which videos were shown; its callback is another update.
 */
#include "OutputView.h"

#include "RenderContext.h"

#include <QDebug>
#include <QPainter>
#include <QWindow>

namespace brivon {

OutputView::OutputView(std::shared_ptr<RenderContext> context, QWidget* parent)
    : QOpenGLWidget(parent),
      context_(std::move(context)),
      renderer_(*context_),
      state_(OutputState::empty(OutputMode::normal)),
      ticker_([this] { update(); }) {
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSamples(4);
    // The format has to be set before the widget creates its OpenGL context, hence in the
    // constructor.
    setFormat(format);
    connect(context_.get(), &RenderContext::contentChanged, this, qOverload<>(&OutputView::update));
}

void OutputView::setState(OutputStatePtr state) {
    state_ = std::move(state);
    update();
}

void OutputView::setVideoPlayers(VideoPlayers players) {
    players_ = std::move(players);
    update();
}

void OutputView::paintGL() {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    std::optional<QSizeF> windowSize;
    if (const QWidget* top = window(); top && top->windowHandle())
        windowSize = QSizeF(top->size()) * top->windowHandle()->devicePixelRatio();
    // Comes before the renderer takes frames from these same players.
    ticker_.aboutToPaint(players_);
    try {
        renderer_.paint(painter, size(), state_, players_, windowSize);
    } catch (const std::exception& error) {
        // A paint event must not end in an exception; the frame stays black instead.
        qWarning().noquote() << "[render] saída não desenhada:" << error.what();
        painter.fillRect(rect(), Qt::black);
    }
    painter.end();
    ticker_.painted(renderer_.isAnimating(), renderer_.videosShown(), players_);
}

}  // namespace brivon
