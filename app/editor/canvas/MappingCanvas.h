#pragma once

#include "CanvasGeometry.h"
#include "CanvasPicker.h"
#include "DragTarget.h"
#include "EditorOverlayPainter.h"
#include "GestureRecognizer.h"
#include "ModePreview.h"
#include "model/QuadMapping.h"
#include "model/Scene.h"
#include "render/FrameTicker.h"
#include "render/SceneRenderer.h"
#include "state/Subscription.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QMatrix4x4>
#include <QWidget>
#include <QRectF>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPaintEvent;
class QNativeGestureEvent;
class QTouchEvent;

namespace brivon {

class CanvasGlView;
class DraftBar;
class ReferenceLayer;
class RenderContext;
class TransformBar;
class VideoPool;

namespace state {
class Container;
}

// The interactive picture of the edited output: under the view's pan and zoom, the checker or
// the reference photo, the scene as shown at the playhead (or the mode preview in blackout and
// test pattern), the grid and the editor overlay, all painted with one painter; over it the
// rotate hint, the draft bar and the transform bar. Presses pick with a box of ±24 screen
// pixels: the selected layer's handles, vertices, mesh points and edge midpoints first, then
// the top-most layer; a press on empty canvas pans the view. A drag edits what it picked under
// one history key, so one drag is one undo step; two fingers pinch the selected layer or zoom
// the view. The drawing tools add shapes, pen outlines, masks and texts.
// With a graphics card the picture is drawn on OpenGL; otherwise (software OpenGL, or none) it
// is drawn by the raster engine in bands on every core and kept until something it shows
// changes, which costs a fraction of what a software OpenGL widget does in a window.
class MappingCanvas : public QWidget {
    Q_OBJECT

public:
    enum class Drawing { automatic, openGl, raster };

    static constexpr double barGap = 12;
    static constexpr double minZoom = 0.1;
    static constexpr double maxZoom = 10;
    static constexpr QRgb background = 0xFF09090B;
    static constexpr QRgb border = 0xFF41434C;
    // The side of the square a tap of the shape tool drops, normalised.
    static constexpr double droppedShape = 0.4;
    // A rubber band narrower or lower than this drops the tapped square instead.
    static constexpr double minBand = 0.02;

    // `automatic`: OpenGL when the display draws it on a graphics card, raster otherwise.
    explicit MappingCanvas(state::Container& container, QWidget* parent = nullptr,
                           Drawing drawing = Drawing::automatic);
    ~MappingCanvas() override;

    bool drawsWithOpenGl() const { return glView_ != nullptr; }
    // The picture the canvas shows, drawn afresh, in device pixels.
    QImage grabFramebuffer();

    // Where the output lies in the view now.
    CanvasGeometry geometry() const;
    DragTarget target() const { return target_; }
    // The rotation of the running rotate drag so far, radians.
    double rotation() const { return rotation_; }
    int dragIndex() const { return dragIndex_; }
    const std::optional<QString>& dragId() const { return dragId_; }

    DraftBar* draftBar() const { return draftBar_; }
    TransformBar* transformBar() const { return transformBar_; }
    QWidget* rotateHint() const { return rotateHint_; }
    const EditorOverlayPainter* overlay() const { return overlay_.get(); }

    // The draft bar's actions: a drawing of three points or more becomes the pen's layer or the
    // selected layer's mask, and the draft is cleared and the select tool comes back; a shorter
    // one stays. Cancel clears the draft and comes back to select.
    void finishDraft();
    void cancelDraft();

    // The text tool's prompt open over the page, from this canvas or one it replaced.
    QDialog* textPrompt();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // What the canvas reads of the holders at each use.
    struct Selected {
        // In the scene resolved at the playhead, on the edited output.
        QuadMappingPtr resolved;
        // In the edited output's scene, as stored.
        QuadMappingPtr onOutput;
        // In the whole edited scene, as stored.
        QuadMappingPtr base;
    };
    Selected selected() const;
    std::shared_ptr<const SurfaceMap> surfaceMapOf(const QuadMappingPtr& resolved) const;
    CanvasPicker picker() const;
    bool normalMode() const;

    void refresh();
    // Asks for a new picture.
    void redraw();
    void paintCanvas(QPainter& painter);
    void drawFrame();
    void rebuildOverlay();
    void placeOverlays();
    void refreshRotateHint();
    QMatrix4x4 viewMatrix() const;
    void setViewMatrix(const QMatrix4x4& matrix);
    void applyEffect(const SelectionEffect& effect);

    // Gestures.
    void onScaleStart(const QPointF& focal, int pointers);
    void onScaleUpdate(const GestureRecognizer::ScaleUpdate& update);
    void onScaleEnd();
    void onTapUp(const QPointF& position, CanvasTool tool);
    void onDoubleTapDown(const QPointF& position);
    void onLongPressStart(const QPointF& position);
    void onSecondaryTap(const QPointF& local, const QPointF& global);
    void startPinch(const QPointF& p);
    void startSelect(const QPointF& p);
    void startRotateTool(const QPointF& p);
    void startPen(const QPointF& p);
    void startMask(const QPointF& p);
    void trackUse();

    // One-pointer drag steps: d the step in pixels, dN the same in normalised units, c the
    // current point.
    struct Step {
        QPointF d;
        QPointF dN;
        QPointF c;
    };
    void updatePinch(const GestureRecognizer::ScaleUpdate& update);
    void updateViewZoom(const GestureRecognizer::ScaleUpdate& update);
    void dragVertex(const Step& step);
    void dragEdge(const Step& step);
    void dragHandle(const Step& step);
    void dragRotate(const Step& step);
    void dragDraw(const Step& step);
    void dragMaskPoint(const Step& step);
    void dragRubber(const Step& step);

    // Drawing tools.
    void tapPen(const QPointF& p);
    void tapMask(const QPointF& p);
    static QRectF droppedShapeAt(const QPointF& centre);
    void createShape(const QRectF& rect);
    void setMaskVertex(const QuadMapping& layer, int i, const Vertex& point);
    void createText(const QPointF& p);
    void insertMaskPoint(const QPointF& p);
    void scheduleGestureTimer();
    bool touchEvent(QTouchEvent* event);
    bool nativeGestureEvent(QNativeGestureEvent* event);

    state::Container& container_;
    std::shared_ptr<RenderContext> context_;
    std::shared_ptr<VideoPool> pool_;
    SceneRenderer scene_;
    ModePreview preview_;
    FrameTicker ticker_;
    // The resolved scene of the last refresh, or one with the same values.
    ScenePtr shownResolved_;
    ReferenceLayer* reference_;
    std::unique_ptr<EditorOverlayPainter> overlay_;
    // The OpenGL picture, or the raster one and whether it shows what is current.
    CanvasGlView* glView_ = nullptr;
    QImage frame_;
    bool frameStale_ = true;

    DraftBar* draftBar_;
    TransformBar* transformBar_;
    QWidget* rotateHint_;
    QLabel* rotateHintIcon_;
    QLabel* rotateHintText_;
    QString blackoutCaption_;

    QElapsedTimer clock_;
    GestureRecognizer gestures_;
    // The tool the recognizer's taps belong to: the one taken in by the last refresh.
    CanvasTool tapTool_ = CanvasTool::select;
    QTimer gestureTimer_;

    // State of the running gesture.
    DragTarget target_ = DragTarget::none;
    int dragIndex_ = -1;
    std::optional<QString> dragId_;
    qint64 gestureStartMs_ = 0;
    QPointF startFocal_;
    QPointF lastFocal_;
    QPointF startPoint_;
    QMatrix4x4 startMatrix_;
    QPointF pivot_;
    double rotation_ = 0;
    ShapePtr pinchShape_;
    QPointF pinchAnchor_;
    ShapePtr startShape_;
    std::optional<QRectF> rubber_;

    std::vector<state::Subscription> subscriptions_;
    std::vector<QMetaObject::Connection> connections_;
};

}  // namespace brivon
