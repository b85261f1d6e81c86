#pragma once

#include "RulerPainter.h"

#include <QPixmap>
#include <QWidget>

namespace brivon {

class CanvasGeometry;

// The top or left ruler of the canvas area, 22 pixels thick. Its picture is kept until its
// input, its size or its pixel ratio changes.
class Ruler : public QWidget {
    Q_OBJECT

public:
    explicit Ruler(bool horizontal, QWidget* parent = nullptr);

    void setInput(double outputExtent, double canvasExtent, const QMatrix4x4& matrix);
    const RulerPainter::Input& input() const { return input_; }

    // The ruler matrix of a canvas view: the view's zoom, and the output's origin in the
    // coordinates of a ruler whose origin lies at `rulerOrigin` in the canvas view's pixels.
    static QMatrix4x4 matrixFor(const CanvasGeometry& geometry, const QPointF& rulerOrigin);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    RulerPainter::Input input_;
    QPixmap picture_;
};

}  // namespace brivon
