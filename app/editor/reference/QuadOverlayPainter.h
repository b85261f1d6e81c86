#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSizeF>

#include <array>

class QPainter;

namespace brivon {

// A photo stretched over a box of its aspect ratio, with the outline of a quad (points
// normalised to the photo) and, when asked, the corners numbered 1 to 4 in the quad's order.
class QuadOverlayPainter {
public:
    static constexpr double outlineWidth = 1.5;
    static constexpr double cornerSquare = 10;
    static constexpr int labelPixelSize = 12;

    QuadOverlayPainter(QImage image, const std::array<QPointF, 4>& quad, bool cornerLabels, QColor colour)
        : image_(std::move(image)), quad_(quad), cornerLabels_(cornerLabels), colour_(std::move(colour)) {}

    void paint(QPainter& painter, const QSizeF& size) const;
    bool shouldRepaint(const QuadOverlayPainter& previous) const;

private:
    QImage image_;
    std::array<QPointF, 4> quad_;
    bool cornerLabels_;
    QColor colour_;
};

}  // namespace brivon
