#pragma once

#include "state/Provider.h"

#include <QMatrix4x4>
#include <QObject>

#include <memory>

namespace brivon {

// The canvas's view matrix (pan and zoom), replaced by the canvas gestures and the zoom menu.
class CanvasTransform : public QObject {
    Q_OBJECT
public:
    const QMatrix4x4& matrix() const { return matrix_; }
    void setMatrix(const QMatrix4x4& matrix);

signals:
    void changed();

private:
    QMatrix4x4 matrix_;
};

// The zoom factor of a view matrix: the length of its transformed x axis.
double canvasZoomOf(const QMatrix4x4& matrix);

// Starts with the identity.
extern const state::Provider<std::shared_ptr<CanvasTransform>> canvasTransformProvider;

}  // namespace brivon
