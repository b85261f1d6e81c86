#pragma once

#include <QSizeF>

#include <vector>

class QPainter;

namespace brivon {

// Lines over the canvas box every nice step of output pixels, one spacing for both directions
// taken from the output's width; none on the output's edges. Drawn only: nothing snaps to it.
class GridPainter {
public:
    explicit GridPainter(const QSizeF& resolution) : resolution_(resolution) {}

    // The spacing in output pixels.
    double spacing() const;
    // Output pixel positions of the vertical and the horizontal lines.
    std::vector<double> verticalLines() const;
    std::vector<double> horizontalLines() const;

    // `size` is the canvas box; lines are 1 canvas unit wide, so they thicken with the zoom.
    void paint(QPainter& painter, const QSizeF& size) const;
    bool shouldRepaint(const GridPainter& previous) const { return resolution_ != previous.resolution_; }

private:
    QSizeF resolution_;
};

}  // namespace brivon
