/*
 * Ties the shared state, the gesture recognizer and the painting of the canvas together. A change
 * in the listened state leads to refresh(), which updates the bars, rebuilds the overlay and ends
 * in redraw(); changes that touch pixels alone go straight to redraw(). That either updates the
 * OpenGL view or marks the kept raster frame stale. Both ways of drawing meet in paintCanvas(),
 * which reads the scenes, mode and settings afresh at each paint, while the overlay is a snapshot
 * that has to be rebuilt before it shows a change.
 */
#include "MappingCanvas.h"

#include "CanvasGlView.h"
#include "show/CanvasToolNotifier.h"
#include "show/CanvasToolProviders.h"
#include "CheckerPainter.h"
#include "DraftBar.h"
#include "show/DraftNotifier.h"
#include "GridPainter.h"
#include "SameShownScene.h"
#include "TransformBar.h"
#include "show/CanvasTransform.h"
#include "show/DerivedScenes.h"
#include "show/OutputModeNotifier.h"
#include "show/SceneNotifier.h"
#include "show/SelectionNotifier.h"
#include "show/SharedVideoPool.h"
#include "show/ViewSettingsNotifier.h"
#include "editor/reference/LiveReference.h"
#include "editor/reference/ReferenceLayer.h"
#include "l10n/L10n.h"
#include "state/ListenAll.h"
#include "render/RenderContext.h"
#include "render/VideoPool.h"
#include "theme/BrivonColors.h"
#include "theme/BrivonIcons.h"
#include "theme/ThemeStyle.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

#include <numbers>

namespace brivon {

// Creates the child widgets first, then the gesture handlers and the timer, then the listeners,
// and calls refresh() last, because refresh() uses every one of the bars without a null test.
MappingCanvas::MappingCanvas(state::Container& container, QWidget* parent, Drawing drawing)
    : QWidget(parent),
      container_(container),
      context_(container.read(renderContextProvider)),
      pool_(container.read(videoPoolProvider)),
      scene_(*context_),
      preview_(*context_),
      ticker_([this] { redraw(); }),
      reference_(new ReferenceLayer(container, this)),
      gestures_([this] { return clock_.elapsed(); }) {
    // The recognizer reads this clock through its lambda. The elapsed time of a QElapsedTimer that
    // was not started is undefined, so it has to run before the first event.
    clock_.start();
    // After this line `drawing` is one of the two concrete ways. With raster glView_ stays null,
    // and the other methods tell the two ways apart by that pointer.
    if (drawing == Drawing::automatic) drawing = context_->hardwareOpenGl() ? Drawing::openGl : Drawing::raster;
    // Made first, so that the bars and the hint lie over it.
    if (drawing == Drawing::openGl)
        glView_ = new CanvasGlView([this](QPainter& painter) { paintCanvas(painter); }, this);
    else
        setAttribute(Qt::WA_OpaquePaintEvent);
    // Qt sends touch events just to widgets that carry this attribute; without it fingers arrive
    // as mouse events at best, and two of them could not pinch.
    setAttribute(Qt::WA_AcceptTouchEvents);
    setMouseTracking(false);
    setFocusPolicy(Qt::ClickFocus);
    setMinimumSize(64, 64);

    rotateHint_ = new QFrame(this);
    makeFloatingPanel(*rotateHint_);
    auto* hintRow = new QHBoxLayout(rotateHint_);
    hintRow->setContentsMargins(14, 8, 14, 8);
    hintRow->setSpacing(8);
    rotateHintIcon_ = new QLabel(rotateHint_);
    rotateHintIcon_->setPixmap(brivonIcon(QStringLiteral("mode-rotate"), brivonColors::primary).pixmap(20, 20));
    rotateHintText_ = new QLabel(rotateHint_);
    rotateHintText_->setProperty("textStyle", QStringLiteral("bodyMedium"));
    rotateHintText_->setWordWrap(true);
    rotateHintIcon_->setFixedSize(20, 20);
    hintRow->addWidget(rotateHintIcon_);
    hintRow->addWidget(rotateHintText_, 1);
    draftBar_ = new DraftBar(this);
    transformBar_ = new TransformBar(container, this);
    // Connected once the hint and both bars exist, since placeOverlays() reaches for all three.
    connect(transformBar_, &TransformBar::layoutChanged, this, &MappingCanvas::placeOverlays);

    // tapUp passes tapTool_ and not the provider's current tool, because a tap that waited for a
    // second one may be told after the tool has changed.
    gestures_.setHandlers({
        .scaleStart = [this](const QPointF& focal, int pointers) { onScaleStart(focal, pointers); },
        .scaleUpdate = [this](const GestureRecognizer::ScaleUpdate& update) { onScaleUpdate(update); },
        .scaleEnd = [this] { onScaleEnd(); },
        .tapUp = [this](const QPointF& at) { onTapUp(at, tapTool_); },
        .doubleTapDown = [this](const QPointF& at) { onDoubleTapDown(at); },
        .longPressStart = [this](const QPointF& at) { onLongPressStart(at); },
        .secondaryTapDown = [this](const QPointF& local, const QPointF& global) { onSecondaryTap(local, global); },
    });
    // One shot serves one deadline. Another may still be waiting after checkTimers(), so the
    // timeout arms the timer again.
    gestureTimer_.setSingleShot(true);
    connect(&gestureTimer_, &QTimer::timeout, this, [this] {
        gestures_.checkTimers();
        scheduleGestureTimer();
    });

    subscriptions_ = state::listenAll(container_, [this] { refresh(); }, editorSceneProvider, outputModeProvider, viewSettingsProvider, selectionProvider, canvasToolProvider,
                                      transformModeProvider, draftProvider, focusedVertexProvider, liveReferenceProvider,
                                      l10nProvider);
    // The playhead makes a new resolved scene at every tick: only other values are a new picture.
    shownResolved_ = container_.read(editorResolvedProvider);
    // A scene that compares equal is not stored. shownResolved_ is just the yardstick for the next
    // comparison; painting reads the provider itself, so it does not work from an outdated scene.
    subscriptions_.push_back(container_.listen(editorResolvedProvider, [this](const ScenePtr& resolved) {
        if (sameShownScene(shownResolved_, resolved)) return;
        shownResolved_ = resolved;
        refresh();
    }));
    // Pan and zoom need the full refresh and not a mere redraw, because the overlay painter
    // carries the zoom it was built with.
    connections_.push_back(connect(container_.read(canvasTransformProvider).get(), &CanvasTransform::changed, this, [this] {
        refresh();
    }));
    // New video frames or render content change pixels, not the bars or the overlay, so a redraw
    // is enough.
    connections_.push_back(connect(pool_.get(), &VideoPool::changed, this, &MappingCanvas::redraw));
    connections_.push_back(connect(context_.get(), &RenderContext::contentChanged, this, &MappingCanvas::redraw));
    connect(reference_, &ReferenceLayer::changed, this, &MappingCanvas::redraw);
    refresh();
}

// The pool, the render context and the transform are shared and may outlive the canvas. QObject's
// own clean-up would cut these connections after the members are gone; cutting them here comes
// before that.
MappingCanvas::~MappingCanvas() {
    for (const QMetaObject::Connection& connection : connections_) disconnect(connection);
}

// Worked out anew at each call from the widget's size, the output's aspect ratio and the view
// matrix, so a resize or a pan needs no invalidation.
CanvasGeometry MappingCanvas::geometry() const {
    return CanvasGeometry(QSizeF(size()), container_.read(editorSceneProvider)->aspectRatio(), viewMatrix());
}

QMatrix4x4 MappingCanvas::viewMatrix() const {
    return container_.read(canvasTransformProvider)->matrix();
}

void MappingCanvas::setViewMatrix(const QMatrix4x4& matrix) {
    container_.read(canvasTransformProvider)->setMatrix(matrix);
}

bool MappingCanvas::normalMode() const {
    return container_.read(outputModeProvider) == OutputMode::normal;
}

// Looks one id up in three scenes. Without a selection all three pointers are null; callers test
// the one they need before following it.
MappingCanvas::Selected MappingCanvas::selected() const {
    const std::optional<QString> id = container_.read(selectionProvider);
    if (!id) return {};
    return {container_.read(editorResolvedProvider)->mappingById(*id),
            container_.read(editorSceneProvider)->mappingById(*id), container_.read(sceneProvider)->mappingById(*id)};
}

// Null without a layer, and also when forMapping finds no map for it. Mask drags test for this and
// then change nothing.
std::shared_ptr<const SurfaceMap> MappingCanvas::surfaceMapOf(const QuadMappingPtr& resolved) const {
    if (!resolved) return nullptr;
    const std::optional<SurfaceMap> map = SurfaceMap::forMapping(*resolved, container_.read(editorSceneProvider)->resolution());
    return map ? std::make_shared<const SurfaceMap>(*map) : nullptr;
}

CanvasPicker MappingCanvas::picker() const {
    return CanvasPicker(geometry(), container_.read(editorResolvedProvider), selected().resolved,
                        container_.read(transformModeProvider));
}

// Brings the widgets in line with the state. The order counts: the overlay is rebuilt before the
// redraw that shows it, and placeOverlays() runs after visibility and texts are set, since it
// measures the widgets that are not hidden.
void MappingCanvas::refresh() {
    // A tap held back for a double tap is told with the tool it was made with, before the new
    // tool is taken in.
    if (const CanvasTool tool = container_.read(canvasToolProvider); tool != tapTool_) {
        gestures_.flushPendingTap();
        tapTool_ = tool;
    }
    const auto l10n = AppLocalizations::of(this);
    setAccessibleName(l10n->mappingCanvasName());
    blackoutCaption_ = l10n->blackoutActive();
    const ScenePtr editorScene = container_.read(editorSceneProvider);
    // Relies on the edited output's scene holding at least one output: front() of an empty
    // container is undefined. paintCanvas() has the same precondition.
    reference_->setPhoto(editorScene->outputs.front()->reference);

    rebuildOverlay();
    const CanvasTool tool = container_.read(canvasToolProvider);
    const Selected layer = selected();
    const Draft draft = container_.read(draftProvider);

    const bool drawing = tool == CanvasTool::pen || tool == CanvasTool::mask;
    draftBar_->setVisible(drawing);
    if (drawing) {
        const QuadMappingPtr onOutput = layer.onOutput;
        DraftBar::Actions actions{
            .finish = [this] { finishDraft(); },
            .cancel = [this] { cancelDraft(); },
            .removeLast = [this] { container_.notifier(draftProvider).removeLast(); },
            .removeMask = {},
        };
        // The id is copied into the action, so it works on the layer this state of the bar
        // describes. Without a layer on the output the action stays empty.
        if (onOutput)
            actions.removeMask = [this, id = onOutput->id] { container_.notifier(sceneProvider).setMask(id, nullptr); };
        draftBar_->setState({.tool = tool,
                             .count = static_cast<int>(draft->size()),
                             .hasMask = onOutput && onOutput->mask,
                             .hasLayer = static_cast<bool>(onOutput)},
                            std::move(actions), *l10n);
    }
    rotateHint_->setVisible(tool == CanvasTool::rotate);
    refreshRotateHint();
    transformBar_->setAllowed(normalMode());
    // Waiting for a second tap holds each single tap back by up to 300 ms. That delay is accepted
    // for the select tool and for the mask tool once the layer has a mask; the other tools get
    // their taps at once.
    gestures_.setDoubleTapEnabled(tool == CanvasTool::select ||
                                  (tool == CanvasTool::mask && layer.onOutput && layer.onOutput->mask));
    placeOverlays();
    redraw();
}

// Can be called many times in a row: update() just queues a paint, and Qt merges the requests. In
// raster drawing the flag makes the next paint draw afresh instead of showing the kept frame.
void MappingCanvas::redraw() {
    if (glView_) {
        glView_->update();
        return;
    }
    frameStale_ = true;
    update();
}

// The outline and mesh come from the layer as resolved at the playhead, the mask from the stored
// one. The mesh is left null outside the select tool, and the mask outside the mask tool.
void MappingCanvas::rebuildOverlay() {
    const CanvasTool tool = container_.read(canvasToolProvider);
    const TransformMode mode = container_.read(transformModeProvider);
    const Selected layer = selected();
    EditorOverlay overlay{
        .outline = layer.resolved ? layer.resolved->shape : nullptr,
        .mesh = layer.resolved && tool == CanvasTool::select ? layer.resolved->mesh : nullptr,
        .mask = layer.onOutput && tool == CanvasTool::mask ? layer.onOutput->mask : nullptr,
        .surfaceMap = surfaceMapOf(layer.resolved),
        .draft = container_.read(draftProvider),
        .maskDrawing = tool == CanvasTool::mask,
        .rubber = rubber_,
        .focusedVertex = container_.read(focusedVertexProvider),
        .tool = tool,
        .zoom = canvasZoomOf(viewMatrix()),
        .edgeHandles = tool == CanvasTool::select && (mode == TransformMode::scale || mode == TransformMode::skew),
    };
    // The previous painter is destroyed here, so a pointer got from overlay() holds only until the
    // next rebuild.
    overlay_ = std::make_unique<EditorOverlayPainter>(std::move(overlay));
}

// While a rotate drag runs, the hint shows the angle so far: a rotation_ of pi/4 reads 45.0 and
// the degree sign. The new text may be wider or narrower, so the hint is placed again.
void MappingCanvas::refreshRotateHint() {
    if (!rotateHint_->isVisibleTo(this)) return;
    const auto l10n = AppLocalizations::of(this);
    rotateHintText_->setText(target_ == DragTarget::rotate
                                 ? QString::number(rotation_ * 180 / std::numbers::pi, 'f', 1) + QChar(0x00B0)
                                 : l10n->rotateHint());
    placeOverlays();
}

void MappingCanvas::placeOverlays() {
    // A canvas 400 wide leaves 376 between the two gaps of 12.
    const int available = std::max(width() - 2 * static_cast<int>(barGap), 0);
    // A widget may not take less than its layout's minimum: it is placed by the size it took.
    const auto placeAtBottom = [this](QWidget* widget, const QSize& size) {
        widget->resize(size);
        widget->move((width() - widget->width()) / 2, height() - static_cast<int>(barGap) - widget->height());
    };
    if (window()) transformBar_->setWindowWidth(window()->width());
    // isHidden() looks at the widget's own flag, unlike isVisible(), so the bars are also placed
    // while the window is not shown yet.
    if (!transformBar_->isHidden()) {
        placeAtBottom(transformBar_, transformBar_->sizeFor(available));
        transformBar_->raise();
    }
    if (!draftBar_->isHidden()) {
        draftBar_->setAvailableWidth(width());
        placeAtBottom(draftBar_, draftBar_->sizeFor(width()));
    }
    if (!rotateHint_->isHidden()) {
        // The label's font may come from the style sheet, which is applied on polishing; measured
        // earlier, the text could get the wrong width.
        rotateHintText_->ensurePolished();
        const QMargins margins = rotateHint_->layout()->contentsMargins();
        // The width that holds the text on one line: margins, icon, spacing and text, with 4
        // pixels to spare.
        const int natural = margins.left() + margins.right() + rotateHintIcon_->sizeHint().width() +
                            rotateHint_->layout()->spacing() +
                            rotateHintText_->fontMetrics().horizontalAdvance(rotateHintText_->text()) + 4;
        // When the hint is cut to the available width its text wraps, so the height is asked for
        // at that very width.
        const int hintWidth = std::min(natural, available);
        placeAtBottom(rotateHint_, QSize(hintWidth, rotateHint_->layout()->totalHeightForWidth(hintWidth)));
    }
}

void MappingCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout holds the OpenGL view, so its size has to follow the canvas by hand.
    if (glView_) glView_->setGeometry(rect());
    frameStale_ = true;
    placeOverlays();
}

QImage MappingCanvas::grabFramebuffer() {
    if (glView_) return glView_->grabFramebuffer();
    drawFrame();
    // The copy shares its pixels with frame_ until the ratio is set, which detaches it; the kept
    // frame's own ratio stays as it was.
    QImage frame = frame_;
    frame.setDevicePixelRatio(devicePixelRatioF());
    return frame;
}

void MappingCanvas::paintEvent(QPaintEvent*) {
    if (glView_) return;
    // A bar over the canvas that repaints shows the kept picture under it.
    const QSize pixels = (QSizeF(size()) * devicePixelRatioF()).toSize();
    // The size test also catches a change of the screen's pixel ratio without a resize: 800 by 600
    // at 1.5 needs 1200 by 900 pixels.
    if (frameStale_ || frame_.size() != pixels) drawFrame();
    QPainter painter(this);
    painter.drawImage(QRectF(rect()), frame_);
}

void MappingCanvas::drawFrame() {
    const double ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // The image is reused while its size fits. A new one has undefined pixels and a reused one the
    // last picture, so paintCanvas() has to begin with its opaque fill.
    if (frame_.size() != pixels) frame_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    frameStale_ = false;
    // A zero size or a failed allocation gives a null image, on which a QPainter cannot begin.
    if (frame_.isNull()) return;
    // One device pixel an image pixel, so that the scene is drawn in bands.
    QPainter painter(&frame_);
    painter.scale(ratio, ratio);
    paintCanvas(painter);
}

void MappingCanvas::paintCanvas(QPainter& painter) {
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), QColor::fromRgba(background));
    const CanvasGeometry view = geometry();
    const QSizeF box = view.canvasSize();
    const ScenePtr editorScene = container_.read(editorSceneProvider);
    const ScenePtr resolved = container_.read(editorResolvedProvider);
    const OutputMode mode = container_.read(outputModeProvider);
    const ViewSettings settings = container_.read(viewSettingsProvider);
    const VideoPlayers players = pool_->players();
    // The players are fetched once per paint, and the ticker gets the same set before and after it
    // as the renderers do in between.
    ticker_.aboutToPaint(players);
    painter.setTransform(view.view().toTransform());
    painter.translate(view.canvasOrigin());

    // Declared outside the try, so that the ticker is told of a failed paint too, with whatever
    // had been read by then.
    std::vector<QString> videos;
    bool animating = false;
    try {
        if (mode == OutputMode::normal) {
            const bool hasReference = editorScene->outputs.front()->reference.has_value();
            if (hasReference)
                reference_->paint(painter, box);
            else if (settings.checker)
                CheckerPainter::paint(painter, box);
            // A photo or a checker has just been painted underneath, the photo winning when both
            // are set; an opaque scene would hide it.
            const bool transparent = hasReference || settings.checker || container_.read(liveReferenceProvider);
            // Keeps any clip, transform or pen that the scene's painting sets from reaching the
            // grid and the overlay.
            painter.save();
            scene_.paint(painter, box, *resolved, players, transparent);
            painter.restore();
            videos = scene_.videosShown();
            animating = scene_.isAnimating();
            if (settings.grid) GridPainter(editorScene->resolution()).paint(painter, box);
            if (overlay_) overlay_->paint(painter, box);
        } else {
            // These modes get no grid, reference or editor overlay.
            preview_.paint(painter, box, mode, resolved, players, blackoutCaption_);
            videos = preview_.videosShown();
            animating = preview_.isAnimating();
        }
    } catch (const std::exception& error) {
        // A paint event must not end in an exception; the frame keeps what was drawn.
        qWarning().noquote() << "[editor] tela de mapeamento não desenhada:" << error.what();
    }
    const double zoom = view.zoom();
    // Dividing by the zoom cancels the view's scale: at zoom 4 the pen is 0.25 wide. A zero,
    // negative or non-finite zoom falls back to 1.
    painter.setPen(QPen(QColor::fromRgba(border), zoom > 0 && std::isfinite(zoom) ? 1 / zoom : 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(QPointF(0, 0), box));
    ticker_.painted(animating, videos, players);
}

// The flags tell "leave it alone" apart from "set it to nothing", as an empty selection is a value
// of its own. The focus is set last, so it stands whatever the change of selection does to it.
void MappingCanvas::applyEffect(const SelectionEffect& effect) {
    if (effect.changesSelection) container_.notifier(selectionProvider).select(effect.selection);
    if (effect.changesFocus) container_.notifier(focusedVertexProvider).set(effect.focus);
}

}  // namespace brivon
