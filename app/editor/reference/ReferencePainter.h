#pragma once

#include "model/ReferencePhoto.h"

#include <QImage>
#include <QSizeF>

class QPainter;

namespace brivon {

// Draws a reference picture (the still photo or a live frame) so that its calibration quad
// fills the box, at the photo's opacity; the rest of the picture is clipped away. Draws nothing
// for a quad that has no usable inverse (three corners on one line).
class ReferencePainter {
public:
    ReferencePainter(QImage image, ReferencePhoto photo, quint64 repaintKey = 0)
        : image_(std::move(image)), photo_(std::move(photo)), repaintKey_(repaintKey) {}

    // False when nothing could be drawn.
    bool paint(QPainter& painter, const QSizeF& box) const;
    bool shouldRepaint(const ReferencePainter& previous) const;

private:
    QImage image_;
    ReferencePhoto photo_;
    quint64 repaintKey_;
};

}  // namespace brivon
